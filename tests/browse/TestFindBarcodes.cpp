// The Find Barcodes window: opened from the main window, its search and filters, sorting, the
// clipboard, deletion, exports and the keyboard.
#include "FindWindowDriver.h"
#include "ModalAnswer.h"
#include "WindowUnderTest.h"

#include "browse/TFindBarcodes.h"
#include "csv/CsvReader.h"
#include "dataset/QueryGrid.h"
#include "dataset/QueryModel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>

namespace
{

// Tests refer to these rows by position, so a row added or moved changes expected lists and
// counts. The repeated 4006381333931 feeds the duplicates filter, 100%_x holds both SQL LIKE
// wildcards, it's holds a quote, and x4006 has 4006 away from its start.
const QList<QStringList> sample{
    {"4006381333931", "EAN-13", "2026-12-17 09:00:00"}, {"100%_x", "Code 39", "2026-12-18 10:00:00"},
    {"4006381333931", "EAN-13", "2026-12-18 11:00:00"}, {"x4006", "Code 128", "2026-12-19 08:00:00"},
    {"it's", "Code 128", "2026-12-19 09:00:00"},
};

} // namespace

class TestFindBarcodes : public QObject
{
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void ctrlFAndTheMenuOpenOneWindow();
    void everyControlHasItsName();
    void searchAndFiltersCombine_data();
    void searchAndFiltersCombine();
    void headersSortUpThenDown();
    void ctrlCCopiesTheRowsWithHeadings();
    void deleteNamesTheCountAndDeletesTogether();
    void anEditIsPostedWhenTheRowIsLeft();
    void theExportAndTheReportHoldTheRowsShown();
    void rowsAnotherProgramAddsAppear();
    void tabGoesIntoTheGridAndOutAgain();
    void indexesComeOnlyWithConsent();
    void catalogueNamesStandBesideTheBarcodes();
    void badCheckDigitsAreFoundButNotReported();

  private:
    TFindBarcodes* open();
    QStringList shownNumbers();
    void waitForRows(int rows);
    // Owns the main window and the store. The Find window and its controls are reached as children
    // of the form, so pointers to them end with cleanup.
    std::unique_ptr<WindowUnderTest> m_w;
};

void TestFindBarcodes::init()
{
    // Qt Test calls init before each test function and each data row, so an edit, deletion or new
    // index made by one of them is not seen by the next.
    m_w = std::make_unique<WindowUnderTest>();
    // A quote is doubled for SQL, so it's goes in as it''s. The three values go to a single arg
    // call, which fills all places at once and does not search an inserted value for further %
    // marks.
    for (const QStringList& row : sample)
        m_w->store.exec(QString("INSERT INTO output VALUES ('%1', '%2', '%3')")
                            .arg(QString(row[0]).replace("'", "''"), row[1], row[2]));
}

void TestFindBarcodes::cleanup()
{
    m_w.reset();
}

TFindBarcodes* TestFindBarcodes::open()
{
    return findwindow::open(m_w->form);
}

QStringList TestFindBarcodes::shownNumbers()
{
    return findwindow::shownNumbers(m_w->form.findChild<TFindBarcodes*>());
}

// Rows are ready once the count is known, equals the expected one, and no shown number is blank,
// which keeps a test from reading rows that are counted but not yet filled. On a timeout the macro
// fails the test but returns from this helper alone, so the caller runs on.
void TestFindBarcodes::waitForRows(int rows)
{
    auto* window = m_w->form.findChild<TFindBarcodes*>();
    QTRY_VERIFY_WITH_TIMEOUT(window->model()->countKnown() && window->model()->rowCount() == rows &&
                                 !shownNumbers().contains(QString()),
                             5000);
}

void TestFindBarcodes::ctrlFAndTheMenuOpenOneWindow()
{
    TFindBarcodes* window = open();
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), "Find Barcodes");
    QVERIFY(window->isWindow() && window->isVisible());
    // Closing hides the window and keeps the object, so the pointer stays valid and the menu item
    // brings the same window back, as the single child below confirms.
    window->close();
    QAction* item = m_w->form.findChild<QAction*>("FindBarcodes1");
    QVERIFY(item);
    QCOMPARE(item->shortcut(), QKeySequence("Ctrl+F"));
    item->trigger();
    QVERIFY(window->isVisible());
    QCOMPARE(m_w->form.findChildren<TFindBarcodes*>().size(), 1);
    QTRY_COMPARE(QApplication::focusWidget(), window->findChild<QLineEdit*>("edSearch"));
    waitForRows(5);
}

void TestFindBarcodes::everyControlHasItsName()
{
    TFindBarcodes* window = open();
    QStringList names;
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (!widget->accessibleName().isEmpty())
            names << widget->accessibleName();
    for (const char* name : {"Search", "Type", "From", "To", "Duplicates only", "Matches"})
        QVERIFY2(names.contains(name), name);
    // Buttons reached with Tab need something a screen reader can say: an accessible name or,
    // failing that, their own text. Hidden buttons and other kinds of widget are passed over.
    for (QWidget* widget : window->findChildren<QWidget*>())
        if (widget->focusPolicy() & Qt::TabFocus && widget->isVisible() && qobject_cast<QAbstractButton*>(widget))
            QVERIFY2(!widget->accessibleName().isEmpty() || !static_cast<QAbstractButton*>(widget)->text().isEmpty(),
                     qPrintable(widget->objectName()));
}

void TestFindBarcodes::searchAndFiltersCombine_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("duplicates");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("contains") << "4006"
                              << ""
                              << ""
                              << "" << false << QStringList{"4006381333931", "4006381333931", "x4006"};
    // Taken as LIKE wildcards, %_ would match each row with a character in it. Only 100%_x may
    // come back, so the search has to treat both marks as text.
    QTest::newRow("literal wildcards") << "%_"
                                       << ""
                                       << ""
                                       << "" << false << QStringList{"100%_x"};
    QTest::newRow("a quote") << "'"
                             << ""
                             << ""
                             << "" << false << QStringList{"it's"};
    QTest::newRow("type") << ""
                          << "Code 128"
                          << ""
                          << "" << false << QStringList{"x4006", "it's"};
    // A bare date in To takes in the whole day. Compared as plain text, 2026-12-18 10:00:00 sorts
    // after 2026-12-18 and both rows would be lost.
    QTest::newRow("one day") << ""
                             << ""
                             << "2026-12-18"
                             << "2026-12-18" << false << QStringList{"100%_x", "4006381333931"};
    QTest::newRow("from a time") << "4006"
                                 << ""
                                 << "2026-12-18 10:30"
                                 << "" << false << QStringList{"4006381333931", "x4006"};
    QTest::newRow("duplicates") << ""
                                << ""
                                << ""
                                << "" << true << QStringList{"4006381333931", "4006381333931"};
    QTest::newRow("nothing") << "none such"
                             << ""
                             << ""
                             << "" << false << QStringList{};
}

void TestFindBarcodes::searchAndFiltersCombine()
{
    QFETCH(QString, search);
    QFETCH(QString, type);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, duplicates);
    QFETCH(QStringList, shown);
    TFindBarcodes* window = open();
    auto* types = window->findChild<QComboBox*>("cbType");
    // The types are filled in after the window opens. Choosing one before it is in the list would
    // leave the box as it was, so the count is waited for first.
    QTRY_COMPARE_WITH_TIMEOUT(types->count(), 4, 5000); // all, and the three present
    QTest::keyClicks(window->findChild<QLineEdit*>("edSearch"), search);
    if (!type.isEmpty())
        types->setCurrentText(type);
    window->findChild<QLineEdit*>("edFrom")->setText(from);
    window->findChild<QLineEdit*>("edTo")->setText(to);
    window->findChild<QCheckBox*>("cbDuplicates")->setChecked(duplicates);
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers(), shown, 5000);
    // The numbers can agree before the total is known, and edMatches is read only once, so the
    // wait for the count comes between.
    waitForRows(int(shown.size()));
    const QString matches = window->findChild<QLineEdit*>("edMatches")->text();
    QCOMPARE(matches, shown.size() == 1 ? QString("1 row") : QString("%1 rows").arg(shown.size()));
}

void TestFindBarcodes::headersSortUpThenDown()
{
    TFindBarcodes* window = open();
    waitForRows(5);
    QHeaderView* header = window->grid()->horizontalHeader();
    // Clicks five pixels inside the section's left edge, at half the header's height. The viewport
    // gets the event because that is the widget of a scroll area that handles the mouse.
    const auto click = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // Code 128 sorts before Code 39 as text, since 1 comes before 3. Rows of one type keep the
    // order they were added in, x4006 before it's; the second click reverses those ties as well.
    click(1);
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers(),
                              (QStringList{"x4006", "it's", "100%_x", "4006381333931", "4006381333931"}), 5000);
    click(1);
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers(),
                              (QStringList{"4006381333931", "4006381333931", "100%_x", "it's", "x4006"}), 5000);
    click(0);
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers(),
                              (QStringList{"100%_x", "4006381333931", "4006381333931", "it's", "x4006"}), 5000);
}

void TestFindBarcodes::ctrlCCopiesTheRowsWithHeadings()
{
    TFindBarcodes* window = open();
    waitForRows(5);
    dataset::QueryGrid* grid = window->grid();
    grid->setFocus();
    grid->selectionModel()->select(grid->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    grid->selectionModel()->select(grid->model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), "Barcode number\tBarcode type\tTimestamp\n"
                                                "100%_x\tCode 39\t2026-12-18 10:00:00\n"
                                                "x4006\tCode 128\t2026-12-19 08:00:00\n");
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    QVERIFY(grid->allSelected());
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text().count('\n'), 6);
}

void TestFindBarcodes::deleteNamesTheCountAndDeletesTogether()
{
    TFindBarcodes* window = open();
    waitForRows(5);
    dataset::QueryGrid* grid = window->grid();
    grid->setFocus();
    for (int row : {0, 2})
        grid->selectionModel()->select(grid->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QString asked;
    {
        // The answer is set up before the key press, because the box is modal and keyClick comes
        // back only after it is closed. The braces end this answer before the one that presses OK
        // is made.
        ModalAnswer cancel([&](QWidget* modal) {
            asked = qobject_cast<QMessageBox*>(modal)->text();
            testsupport::clickButton(QMessageBox::Cancel)(modal);
        });
        QTest::keyClick(grid, Qt::Key_Delete);
        QVERIFY(cancel.answered());
    }
    QCOMPARE(asked, "Delete 2 rows?");
    QCOMPARE(m_w->store.rows().size(), 5);
    ModalAnswer ok(testsupport::clickButton(QMessageBox::Ok));
    QTest::keyClick(grid, Qt::Key_Delete);
    QVERIFY(ok.answered());
    QCOMPARE(m_w->store.rows(), (QList<QStringList>{sample[1], sample[3], sample[4]}));
    waitForRows(3);
}

void TestFindBarcodes::anEditIsPostedWhenTheRowIsLeft()
{
    TFindBarcodes* window = open();
    waitForRows(5);
    dataset::QueryModel* model = window->model();
    // The change waits in the model: the store still reads Code 128 until the current row moves
    // from 4 to 3, which posts it.
    QVERIFY(model->setData(model->index(4, 1), "Code 93"));
    QCOMPARE(m_w->store.rows()[4][1], "Code 128");
    window->grid()->setCurrentIndex(window->grid()->model()->index(4, 1));
    window->grid()->setCurrentIndex(window->grid()->model()->index(3, 1));
    QCOMPARE(m_w->store.rows()[4][1], "Code 93");
    // Row 3 is current now, so Escape reaches its unposted edit: editedRow goes back to -1,
    // meaning no row is being edited, and the old type returns.
    QVERIFY(model->setData(model->index(3, 1), "Code 93"));
    QTest::keyClick(window->grid(), Qt::Key_Escape);
    QCOMPARE(model->editedRow(), -1);
    QCOMPARE(model->data(model->index(3, 1)).toString(), "Code 128");
}

void TestFindBarcodes::theExportAndTheReportHoldTheRowsShown()
{
    TFindBarcodes* window = open();
    QTest::keyClicks(window->findChild<QLineEdit*>("edSearch"), "4006");
    window->findChild<QLineEdit*>("edFrom")->setText("2026-12-18");
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers(), (QStringList{"4006381333931", "x4006"}), 5000);
    QCOMPARE(window->selectionFormula(), "{Barcode number} contains '4006' and {Timestamp} >= '2026-12-18'");
    const QByteArray text = findwindow::exportedCsv(window);
    // Three newlines are the heading and two rows. The row of the 17th also contains 4006, so its
    // absence shows that the date filter reached the export.
    QVERIFY2(text.contains("4006381333931") && text.contains("x4006") && !text.contains("2026-12-17") &&
                 text.count('\n') == 3,
             text.constData());
}

void TestFindBarcodes::rowsAnotherProgramAddsAppear()
{
    TFindBarcodes* window = open();
    QTest::keyClicks(window->findChild<QLineEdit*>("edSearch"), "new");
    // The empty result is waited for first, so that a row shown later comes from the insert made
    // through the store and not from the first search.
    waitForRows(0);
    m_w->store.exec("INSERT INTO output VALUES ('new one', 'EAN-8', '2026-12-20 00:00:00')");
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers(), QStringList{"new one"}, 5000);
}

void TestFindBarcodes::tabGoesIntoTheGridAndOutAgain()
{
    TFindBarcodes* window = open();
    waitForRows(5);
    QWidget* grid = window->grid();
    grid->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), grid);
    // Tab leaves the grid instead of stepping from cell to cell, so the keyboard is not caught in
    // it. Shift+Tab from the next control comes back, and once more reaches cbBadCheck, the
    // control before the grid.
    QTest::keyClick(grid, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != grid);
    QVERIFY(window->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), window->findChild<QCheckBox*>("cbBadCheck"));
}

// The indexes are made only after the box that names them says so and the user agrees.
void TestFindBarcodes::indexesComeOnlyWithConsent()
{
    TFindBarcodes* window = open();
    waitForRows(5);
    const auto answer = [](const QString& button, QString* text) {
        // The button name is copied into the returned handler, because the parameter may be gone
        // by the time the box appears; text is a pointer, so the string it points to must outlive
        // the handler. Buttons are found by their caption.
        return [button, text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            *text = box->text();
            for (QAbstractButton* candidate : box->buttons())
                if (candidate->text() == button)
                    candidate->click();
        };
    };
    // Counts over the window's own connection. A failed query gives -1, which no comparison here
    // can take for zero indexes.
    const auto indexes = [&] {
        QSqlQuery count(window->model()->reader().database());
        return count.exec("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'") && count.next()
                   ? count.value(0).toInt()
                   : -1;
    };
    QString asked;
    {
        // Declining must leave the database as it was: no index, a note that says they are
        // lacking, and the button still there to ask again.
        ModalAnswer notNow(answer("Not Now", &asked));
        window->indexesClick();
        QVERIFY(notNow.answered());
    }
    QVERIFY2(asked.contains("output_by_barcode_number on \"Barcode number\", about ") && asked.contains("Create them"),
             qPrintable(asked));
    QCOMPARE(indexes(), 0);
    QVERIFY(window->findChild<QLabel*>("lbNote")->text().startsWith("Without its indexes"));
    QVERIFY(window->findChild<QPushButton*>("btnIndexes")->isVisible());
    {
        ModalAnswer create(answer("Create Indexes", &asked));
        window->indexesClick();
        QVERIFY(create.answered());
    }
    QCOMPARE(indexes(), 3);
    QVERIFY(window->findChild<QLabel*>("lbNote")->text().startsWith("Created the indexes"));
    QVERIFY(!window->findChild<QPushButton*>("btnIndexes")->isVisible());
    waitForRows(5);
}

// A UPC-A listed by its EAN-13, an EAN-13 by its GTIN-14, a text as itself; the column comes
// with the catalogue and writes nothing into the barcode table.
void TestFindBarcodes::catalogueNamesStandBesideTheBarcodes()
{
    m_w->store.exec("INSERT INTO output VALUES ('036000291452', 'UPC-A', '2026-12-20 08:00:00')");
    TFindBarcodes* window = open();
    waitForRows(6);
    QCOMPARE(window->model()->columnCount(), 3);
    m_w->store.exec("CREATE TABLE catalogue (\"Barcode number\" TEXT PRIMARY KEY, \"Name\" TEXT, "
                    "\"Expected\" REAL NOT NULL, \"Location\" TEXT, \"Price\" REAL)");
    // 0036000291452 and the scanned 036000291452 both pad to 00036000291452, and 04006381333931 is
    // 4006381333931 with one zero in front. The entry with the quote has no GTIN and matches by
    // its text.
    m_w->store.exec("INSERT INTO catalogue VALUES ('0036000291452', 'Tissues', 4, NULL, NULL), "
                    "('04006381333931', 'Pens', 2, NULL, NULL), ('it''s', 'A quote', 1, NULL, NULL)");
    // Switching the filter on and off ends with the search unchanged but has the window query
    // again, and by then the catalogue table exists, so the Name column joins the three.
    auto* duplicates = window->findChild<QCheckBox*>("cbDuplicates");
    duplicates->setChecked(true);
    duplicates->setChecked(false);
    waitForRows(6);
    QAbstractItemModel* view = window->grid()->model();
    QCOMPARE(view->columnCount(), 4);
    QCOMPARE(view->headerData(3, Qt::Horizontal).toString(), "Name");
    QStringList names;
    // The lambda is run anew at each poll, so names holds the latest reading. A name not yet
    // filled in leaves an equals sign right before a comma in the joined text and keeps the poll
    // going.
    QTRY_VERIFY_WITH_TIMEOUT((names =
                                  [&] {
                                      QStringList shown;
                                      for (int row = 0; row < view->rowCount(); ++row)
                                          shown << view->index(row, 0).data().toString() + '=' +
                                                       view->index(row, 3).data().toString();
                                      return shown;
                                  }())
                                         .size() == 6 &&
                                 !names.join(',').contains("=,"),
                             5000);
    QCOMPARE(names, (QStringList{"4006381333931=Pens", "100%_x=not in the catalogue", "4006381333931=Pens",
                                 "x4006=not in the catalogue", "it's=A quote", "036000291452=Tissues"}));
    QVERIFY(!(view->flags(view->index(0, 3)) & Qt::ItemIsEditable));
    // The names sort no rows: the order before stays, and the header says so.
    QHeaderView* header = window->grid()->horizontalHeader();
    for (int section : {1, 3})
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(window->search().sortField, "Barcode type");
    QSqlQuery fields = m_w->store.exec("SELECT COUNT(*) FROM pragma_table_info('output')");
    QVERIFY(fields.next());
    QCOMPARE(fields.value(0).toInt(), 3);
}

// A mistyped EAN-13 and a UPC-A too short show; good ones and types without a check digit do not.
// The filter combines with the search, and a report or an export, which could not apply it, refuses.
void TestFindBarcodes::badCheckDigitsAreFoundButNotReported()
{
    // 4006381333932 sums to 91 where a multiple of ten is due, and 012345 has six digits where
    // UPC-A has twelve, so a wrong length counts as bad too. With the five sample rows these three
    // make eight.
    m_w->store.exec("INSERT INTO output VALUES ('4006381333932', 'EAN-13', '2026-12-20 08:00:00'), "
                    "('012345', 'UPC-A', '2026-12-20 08:01:00'), ('036000291452', 'UPC-A', '2026-12-20 08:02:00')");
    TFindBarcodes* window = open();
    waitForRows(8);
    auto* badCheck = window->findChild<QCheckBox*>("cbBadCheck");
    QCOMPARE(badCheck->accessibleName(), "Bad check digit");
    badCheck->setChecked(true);
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers(), (QStringList{"4006381333932", "012345"}), 5000);
    waitForRows(2);
    QCOMPARE(window->findChild<QLineEdit*>("edMatches")->text(), "2 rows");
    QTest::keyClicks(window->findChild<QLineEdit*>("edSearch"), "4006");
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers(), QStringList{"4006381333932"}, 5000);
    waitForRows(1);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, window->selectionFormula());
    badCheck->setChecked(false);
    // Four rows contain 4006 with the filter off: both 4006381333931, x4006 and the mistyped
    // 4006381333932.
    QTRY_COMPARE_WITH_TIMEOUT(shownNumbers().size(), 4, 5000);
    QCOMPARE(window->selectionFormula(), "{Barcode number} contains '4006'");
}

QTEST_MAIN(TestFindBarcodes)
#include "TestFindBarcodes.moc"
