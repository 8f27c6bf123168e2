/*
 * Runs the about window against a recording double of the desktop, so following the link is noted
 * as a call that the tests can read. Most checks read the child widgets by object name. Those on
 * position, focus and clicks first show the window and wait until it is exposed. The modal test
 * arms its callback before exec() blocks, and compares what the callback recorded after exec() has
 * returned.
 */
#include "ModalAnswer.h"
#include "RecordingDesktop.h"
#include "about/Settings.h"
#include "about/Tabout.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace
{
// Gives null when no label has that object name, and callers use the result at once, so the names
// passed must match those the box sets.
QLabel* label(const Tabout& about, const char* name)
{
    return about.findChild<QLabel*>(QString::fromLatin1(name));
}

// Each word of a wrapping label takes one line at most, however the label is laid out.
bool wordsUnbroken(const QLabel* label)
{
    const int lineHeight = label->fontMetrics().height();
    for (const QString& word : label->text().split(' ', Qt::SkipEmptyParts)) {
        // The word alone is given the same font and width. If it is too wide it wraps, and its
        // height jumps: with a 13-pixel line the limit is 14, while two lines need about 26.
        QLabel alone(word);
        alone.setFont(label->font());
        alone.setWordWrap(true);
        if (alone.heightForWidth(label->width()) > lineHeight + 1)
            return false;
    }
    return true;
}
} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot it is named after.
class TestAboutBox : public QObject
{
    Q_OBJECT
  private slots:
    void showsItsDesign();
    void labelsShowTheirWholeTextWithoutOverlap();
    void wideEnoughForItsTitle();
    void closesAndShowsTheSameWindowAgain_data();
    void closesAndShowsTheSameWindowAgain();
    void linkOpensTheAddressItShowsAndTheBoxStays();
};

void TestAboutBox::showsItsDesign()
{
    RecordingDesktop desktop;
    Tabout about(desktop);
    QCOMPARE(about.objectName(), QStringLiteral("about"));
    QCOMPARE(about.windowTitle(), QStringLiteral("About Scanlet"));
    QCOMPARE(about.font().pixelSize(), 11);
    QVERIFY(about.isHidden());
    QCOMPARE(label(about, "ProductName")->text(), QStringLiteral("Scanlet"));
    QCOMPARE(label(about, "Version")->text(), QStringLiteral("Version 1.1"));
    QVERIFY(label(about, "ProgramIcon")->hasScaledContents());

    const QLabel* link = label(about, "Label2");
    QCOMPARE(link->text(), QString::fromUtf8(settings::productWebAddress));
    QVERIFY(link->font().underline());
    QCOMPARE(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

    const auto* ok = about.findChild<QPushButton*>(QStringLiteral("OKButton"));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    QVERIFY(ok->isDefault());

    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    const QPoint screenCentre = about.screen()->availableGeometry().center();
    // Integer centres round, so one pixel off in x and one in y, a length of 2, still passes.
    QVERIFY((about.frameGeometry().center() - screenCentre).manhattanLength() <= 2);
    QCOMPARE(about.focusWidget(), ok);

    QVERIFY2(!label(about, "ProgramIcon")->pixmap().isNull(), "the logo did not load");
}

void TestAboutBox::labelsShowTheirWholeTextWithoutOverlap()
{
    RecordingDesktop desktop;
    Tabout about(desktop);
    const QWidget* panel = about.findChild<QWidget*>(QStringLiteral("Panel1"));
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    // The search goes through nested children too, so a label added anywhere inside the panel
    // changes this count.
    QCOMPARE(labels.size(), 7);
    for (const QLabel* a : labels) {
        QVERIFY2(panel->contentsRect().contains(a->geometry()), qPrintable(a->objectName() + " leaves the panel"));
        // A label without text, such as a picture, skips the text checks but must still stay
        // inside the panel and clear of the others.
        if (!a->text().isEmpty()) {
            if (a->wordWrap())
                QVERIFY2(wordsUnbroken(a), qPrintable(a->objectName() + " breaks a word"));
            else
                QVERIFY2(a->width() >= a->fontMetrics().horizontalAdvance(a->text()),
                         qPrintable(a->objectName() + " cuts its text"));
            QVERIFY2(a->height() >= a->heightForWidth(a->width()) || !a->wordWrap(),
                     qPrintable(a->objectName() + " cuts its lines"));
        }
        for (const QLabel* b : labels)
            QVERIFY2(a == b || !a->geometry().intersects(b->geometry()),
                     qPrintable(a->objectName() + " overlaps " + b->objectName()));
    }
}

// At 202 pixels the window manager cut "About Scanlet" short beside its buttons.
void TestAboutBox::wideEnoughForItsTitle()
{
    RecordingDesktop desktop;
    Tabout about(desktop);
    // The bold application font serves as an estimate of the title bar's font.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int title = QFontMetrics(titleFont).horizontalAdvance(about.windowTitle());
    // At least 150 pixels must remain beside the title: a title of 90 needs a box 240 wide.
    QVERIFY2(about.width() - title >= 150, qPrintable(QString("%1 for a title of %2").arg(about.width()).arg(title)));
    const auto* panel = about.findChild<QWidget*>(QStringLiteral("Panel1"));
    const auto* ok = about.findChild<QWidget*>(QStringLiteral("OKButton"));
    QVERIFY(std::abs(panel->geometry().center().x() - about.rect().center().x()) <= 1);
    // Measured from the panel, so it holds wherever the panel is centred. The panel is 169 high
    // and the button starts at 172, which leaves a gap of 3.
    QCOMPARE(ok->pos() - panel->pos(), QPoint(55, 172)); // as designed, relative to the panel
    QCOMPARE(panel->size(), QSize(177, 169));
}

void TestAboutBox::closesAndShowsTheSameWindowAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::newRow("Enter") << "Return" << 1;
    QTest::newRow("keypad Enter") << "Enter" << 1;
    // Closing a QDialog by its window button rejects it, so the result differs from the 1 that
    // both Enter keys give.
    QTest::newRow("close box") << "close" << int(QDialog::Rejected);
}

void TestAboutBox::closesAndShowsTheSameWindowAgain()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    RecordingDesktop desktop;
    Tabout about(desktop);
    const QString address = label(about, "Label2")->text();

    // The second round shows that closing only hid the box, and that it can run again with its
    // text intact.
    for (int round = 0; round < 2; ++round) {
        QWidget* shown = nullptr;
        bool stayedOnEscape = false;
        bool closed = false;
        // Runs inside exec()'s event loop. It only records what it saw, because a failing QVERIFY
        // in a lambda would leave the lambda and not the test.
        ModalAnswer answer([&](QWidget* modal) {
            shown = modal;
            // A QDialog normally rejects on Escape; this box has to stay open.
            QTest::keyClick(modal, Qt::Key_Escape);
            stayedOnEscape = modal->isVisible();
            if (how == "close")
                modal->close();
            else
                QTest::keyClick(modal->focusWidget() ? modal->focusWidget() : modal,
                                how == "Return" ? Qt::Key_Return : Qt::Key_Enter);
            closed = !modal->isVisible();
            if (!closed)
                modal->close(); // so a fault fails the test instead of hanging it
        });
        const int returned = about.exec();
        QVERIFY(answer.answered());
        QCOMPARE(shown, &about);
        QVERIFY(closed);
        QCOMPARE(returned, result);
        QVERIFY(stayedOnEscape);
        QVERIFY(about.isHidden());
        QCOMPARE(label(about, "Label2")->text(), address);
    }
    QVERIFY(desktop.calls.empty());
}

void TestAboutBox::linkOpensTheAddressItShowsAndTheBoxStays()
{
    RecordingDesktop desktop;
    Tabout about(desktop);
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    QLabel* link = label(about, "Label2");
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(desktop.calls.size(), 1u);
    QCOMPARE(desktop.calls.front().service, QStringLiteral("openDocument"));
    // Compared with the text on the label, so what the user reads and what is opened cannot drift
    // apart.
    QCOMPARE(desktop.calls.front().target, link->text());
    QVERIFY(about.isVisible());
    // A click on another label must add no call, so the count stays at 1.
    QTest::mouseClick(label(about, "Version"), Qt::LeftButton);
    QCOMPARE(desktop.calls.size(), 1u);
}

// With SCANLET_SCREENSHOT=file.png on a real display (Xvfb), saves the screen showing the box.
QTEST_MAIN(TestAboutBox)
#include "TestAboutBox.moc"
