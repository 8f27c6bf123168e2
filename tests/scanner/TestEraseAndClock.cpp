/*
 * Clicks the main window's buttons against a simulated scanner and checks what was logged, which
 * library calls were made in which order, the bytes sent and the response the form keeps. A test
 * sets the simulated results first, then clicks, then reads the recorded calls. The set-time
 * dialog is modal, so its tests hand over an answer that runs while the click is still in
 * progress. Time comes from w.now, which a test can move, even with the dialog open. The last
 * three tests build the dialog by itself, without window or scanner.
 */
#include "ModalAnswer.h"
#include "WindowUnderTest.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QTableView>

// Erase, Get Time, Set Time and the set-time dialog.
class TestEraseAndClock : public QObject
{
    Q_OBJECT
  private slots:
    void eraseLogsTwoLines_data();
    void eraseLogsTwoLines();
    void getTimeLine_data();
    void getTimeLine();
    void getTimeOfFailedReadShowsWhy();
    void setTimeSendsPlainBytes_data();
    void setTimeSendsPlainBytes();
    void setTimeNotAcceptedOnlyBeeps_data();
    void setTimeNotAcceptedOnlyBeeps();
    void eachShowingStartsAtNow();
    void timeRunsUntilEdited_data();
    void timeRunsUntilEdited();
    void dialogDefinition();
    void enterPressesOk_data();
    void enterPressesOk();
    void weekdayHeadingsFit();

  private:
    // Shows the dialog through Set Time and answers it with answer.
    static void setTime(WindowUnderTest& w, const std::function<void(TdlgTime&)>& answer)
    {
        // Must be in place before the click, which does not return until the dialog is closed. For
        // the same reason answer has to end the dialog by some means.
        ModalAnswer modal([&w, answer](QWidget* shown) {
            QCOMPARE(shown, &w.dlgTime);
            answer(w.dlgTime);
        });
        w.click("btnSetTime");
        // Fails the test if the dialog did not open, in which case the checks inside the answer
        // would not have run at all.
        QVERIFY(modal.answered());
    }
    static QPushButton* button(TdlgTime& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }
    // A real click, so the test covers the button's connection as well as the dialog's result.
    static void pressOk(TdlgTime& dialog) { QTest::mouseClick(button(dialog, "OKBtn"), Qt::LeftButton); }
};

void TestEraseAndClock::eraseLogsTwoLines_data()
{
    QTest::addColumn<int>("result");
    QTest::newRow("success") << 0;
    QTest::newRow("failure") << -1;
}

void TestEraseAndClock::eraseLogsTwoLines()
{
    QFETCH(int, result);
    WindowUnderTest w;
    w.openPort();
    // Ordinal 1 is the erase, the last call in the list expected below.
    w.scanner.setResult(1, result);
    w.click("btnClear");
    // The scanner holds nothing, so the read that proves what is stored is the only call before the erase.
    QCOMPARE(w.log(), (QStringList{"Reading the scanner to make sure the barcode table holds its barcodes",
                                   "Attempting Clear Cmd", QString("Clear Response %1").arg(result)}));
    // Nothing follows the erase, whether it returned 0 or -1.
    QCOMPARE(w.scanner.ordinals(), (Ordinals{20, 7, 14, 1}));
    QCOMPARE(w.form.lastResponse, result);
    QCOMPARE(QString(w.form.messageText.data()), QString("Clear Response %1").arg(result));
}

void TestEraseAndClock::getTimeLine_data()
{
    QTest::addColumn<Bytes>("clock"); // seconds, minutes, hours, day, month, year
    QTest::addColumn<QString>("line");
    // Hour 14 becomes 14 - 12 = 2 PM. Minutes, seconds and year are padded to two digits, and the
    // month goes before the day: day 3, month 7 reads 7/3.
    QTest::newRow("afternoon") << Bytes{9, 5, 14, 3, 7, 7} << "Get Time Response 2:05:09 PM 7/3/07";
    QTest::newRow("hour 0") << Bytes{0, 5, 0, 1, 1, 0} << "Get Time Response 12:05:00 AM 1/1/00";
    QTest::newRow("hour 11") << Bytes{59, 59, 11, 31, 12, 99} << "Get Time Response 11:59:59 AM 12/31/99";
    QTest::newRow("hour 12") << Bytes{0, 0, 12, 15, 6, 10} << "Get Time Response 12:00:00 PM 6/15/10";
    QTest::newRow("hour 13") << Bytes{1, 2, 13, 3, 4, 5} << "Get Time Response 1:02:01 PM 4/3/05";
    QTest::newRow("hour 23") << Bytes{1, 2, 23, 3, 4, 5} << "Get Time Response 11:02:01 PM 4/3/05";
    // Hours above 12 have 12 taken off with no upper limit: 24 gives 12 PM, and 255 in the next
    // row gives 243 PM.
    QTest::newRow("hour 24, no range test") << Bytes{1, 2, 24, 3, 4, 5} << "Get Time Response 12:02:01 PM 4/3/05";
    QTest::newRow("bytes 255, no range test")
        << Bytes{255, 255, 255, 255, 255, 255} << "Get Time Response 243:255:255 PM 255/255/255";
    // Each byte is within its own range here; the date is invalid because April has 30 days.
    QTest::newRow("31 April, no range test") << Bytes{0, 0, 9, 31, 4, 26} << "Get Time Response 9:00:00 AM 4/31/26";
}

void TestEraseAndClock::getTimeLine()
{
    QFETCH(Bytes, clock);
    QFETCH(QString, line);
    WindowUnderTest w;
    w.openPort();
    std::copy(clock.begin(), clock.end(), w.scanner.clock.begin());
    // Gives the finish call a result of its own. lastResponse must still be 0, the result of the
    // read, and not 99.
    w.scanner.setResult(19, 99);
    w.click("btnGetTime");
    // A clock that holds no real time is said beside the line, which shows the bytes as they came.
    QStringList expected{line};
    // The row's name decides whether the second line is expected, so a new row with an impossible
    // time needs "no range test" in its name.
    if (QByteArray(QTest::currentDataTag()).contains("no range test"))
        expected << "    the scanner's clock holds no valid time; set it with Set Time";
    QCOMPARE(w.log(), expected);
    QCOMPARE(QString(w.form.messageText.data()), line);
    QCOMPARE(w.scanner.ordinals(), (Ordinals{16, 19}));
    QCOMPARE(w.form.lastResponse, 0);
}

// A read that failed has no time to show: the line gives the result and the library's reason
// (read before the finish call replaces it), never a time made up from the empty buffer.
void TestEraseAndClock::getTimeOfFailedReadShowsWhy()
{
    WindowUnderTest w;
    w.openPort();
    // The simulated read leaves the buffer unfilled, as a failed one would.
    w.scanner.fillClock = false;
    w.scanner.setResult(16, -8);
    w.scanner.lastError = "the scanner did not answer";
    // Changes the error text during the finish call. If the form asked for the reason after that
    // call, the log would show this text instead.
    w.scanner.onCall = [&](const ScannerCall& call) {
        if (call.ordinal == 19)
            w.scanner.lastError = "the finish call's own news";
    };
    w.click("btnGetTime");
    QCOMPARE(w.log(), (QStringList{"Get Time Response -8", "    the scanner did not answer"}));
    QCOMPARE(QString(w.form.messageText.data()), QString("Get Time Response -8"));
    // The finish call is made even though the read failed.
    QCOMPARE(w.scanner.ordinals(), (Ordinals{16, 19}));
    QCOMPARE(w.form.lastResponse, -8);
}

void TestEraseAndClock::setTimeSendsPlainBytes_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::addColumn<Bytes>("sent");
    // The bytes go out as seconds, minutes, hours, day, month and year less 2000, in plain binary:
    // day 25 is the byte 25, and 2007 is 7.
    QTest::newRow("Christmas 2007") << QDate(2007, 12, 25) << QTime(9, 5, 3) << Bytes{3, 5, 9, 25, 12, 7};
    QTest::newRow("afternoon") << QDate(2021, 3, 4) << QTime(15, 15, 0) << Bytes{0, 15, 15, 4, 3, 21};
    QTest::newRow("year 2000") << QDate(2000, 1, 1) << QTime(0, 0, 59) << Bytes{59, 0, 0, 1, 1, 0};
    QTest::newRow("last moment of 2099") << QDate(2099, 12, 31) << QTime(23, 59, 59) << Bytes{59, 59, 23, 31, 12, 99};
}

void TestEraseAndClock::setTimeSendsPlainBytes()
{
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    QFETCH(Bytes, sent);
    WindowUnderTest w;
    w.openPort();
    // A failing result shows that the response is logged and kept as it came, that the finish call
    // still follows, and that no beep is given; the beep belongs to a dialog that was not
    // accepted.
    w.scanner.setResult(29, -2);
    QStringList logAtFinish;
    // Takes a copy of the log at the moment of the finish call; the finished log could not show
    // which came first.
    w.scanner.onCall = [&](const ScannerCall& call) {
        if (call.ordinal == 19)
            logAtFinish = w.log();
    };
    setTime(w, [&](TdlgTime& dialog) {
        dialog.setDate(date);
        dialog.setTime(time);
        pressOk(dialog);
    });
    QCOMPARE(w.scanner.ordinals(), (Ordinals{29, 19}));
    QCOMPARE(w.scanner.calls[0].input, sent);
    QCOMPARE(w.log(), QStringList{"Set Time Response -2"});
    QCOMPARE(logAtFinish, QStringList{"Set Time Response -2"}); // logged before the finish call
    QCOMPARE(w.form.lastResponse, -2);
    QCOMPARE(w.desktop.beepCount(), 0);
}

void TestEraseAndClock::setTimeNotAcceptedOnlyBeeps_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestEraseAndClock::setTimeNotAcceptedOnlyBeeps()
{
    QFETCH(QString, how);
    WindowUnderTest w;
    w.openPort();
    // A value no call here returns, so the check at the end shows that the form left the response
    // alone.
    w.form.lastResponse = 42;
    setTime(w, [&](TdlgTime& dialog) {
        if (how == "cancel")
            QTest::mouseClick(button(dialog, "CancelBtn"), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            dialog.close();
    });
    // Cancel, Escape and the close box all end in the same result, so the form need not tell them
    // apart.
    QCOMPARE(w.dlgTime.result(), int(TdlgTime::CancelResult));
    QCOMPARE(w.desktop.beepCount(), 1);
    QVERIFY(w.scanner.calls.empty());
    QCOMPARE(w.log(), QStringList{});
    QCOMPARE(w.form.lastResponse, 42);
}

// The dialog once kept the time the program started, so OK set the scanner minutes or hours
// slow; each showing now starts at the current date and time, which the user may change.
void TestEraseAndClock::eachShowingStartsAtNow()
{
    WindowUnderTest w;
    w.openPort();
    QDateTime offered;
    setTime(w, [&](TdlgTime& dialog) {
        offered = QDateTime(dialog.date(), dialog.time());
        // Changes made before Cancel must not come back at the next showing, which has to offer
        // w.now again.
        dialog.setDate(QDate(2010, 6, 7));
        dialog.setTime(QTime(8, 9, 10));
        QTest::mouseClick(button(dialog, "CancelBtn"), Qt::LeftButton);
    });
    // The moment a new WindowUnderTest starts with.
    QCOMPARE(offered, QDateTime(QDate(2026, 12, 18), QTime(10, 20, 30)));

    w.now = QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5)); // the dialog waited hidden meanwhile
    setTime(w, [&](TdlgTime& dialog) {
        offered = QDateTime(dialog.date(), dialog.time());
        pressOk(dialog);
    });
    QCOMPARE(offered, w.now);
    // Index 0, because the cancelled showing sent nothing. 3:04:05 on 2 January 2027 goes out as
    // 5, 4, 3, 2, 1, 27.
    QCOMPARE(w.scanner.callsOf(29).at(0).input, (Bytes{5, 4, 3, 2, 1, 27}));

    setTime(w, [&](TdlgTime& dialog) {
        dialog.setTime(QTime(23, 0, 0));
        pressOk(dialog);
    });
    // Changing the time alone keeps the offered date: 2, 1, 27 are still the day, month and year.
    QCOMPARE(w.scanner.callsOf(29).at(1).input, (Bytes{0, 0, 23, 2, 1, 27}));
}

// Opened at one moment and confirmed ten seconds later, the dialog sends the later moment,
// shown running meanwhile; once the user changes the time, it stays what the user chose.
void TestEraseAndClock::timeRunsUntilEdited_data()
{
    QTest::addColumn<bool>("edit");
    QTest::newRow("left as offered") << false;
    QTest::newRow("time changed") << true;
}

void TestEraseAndClock::timeRunsUntilEdited()
{
    QFETCH(bool, edit);
    WindowUnderTest w;
    w.openPort();
    const QDateTime opened = w.now;
    QTime shownLater;
    setTime(w, [&](TdlgTime& dialog) {
        // Setting the time stands for the user's edit and must stop the running clock.
        if (edit)
            dialog.setTime(QTime(8, 0, 0));
        w.now = opened.addSecs(10);
        // Lets the event loop run, so the dialog can pick up the moved time by itself.
        QTest::qWait(300);
        shownLater = dialog.time();
        // Moved once more with no wait before the press. The display may still show 10:20:40, but
        // OK must send 10:20:41, so the time is taken at the press.
        w.now = opened.addSecs(11);
        pressOk(dialog);
    });
    if (edit) {
        QCOMPARE(shownLater, QTime(8, 0, 0));
        QCOMPARE(w.scanner.callsOf(29).at(0).input, (Bytes{0, 0, 8, 18, 12, 26}));
    } else {
        QCOMPARE(shownLater, opened.addSecs(10).time());
        QCOMPARE(w.scanner.callsOf(29).at(0).input, (Bytes{41, 20, 10, 18, 12, 26})); // 10:20:41, the press
    }
}

void TestEraseAndClock::dialogDefinition()
{
    const QDateTime now(QDate(2007, 12, 25), QTime(9, 5, 3));
    // The second argument is the dialog's clock. It refers to now, which therefore has to outlive
    // the dialog.
    TdlgTime dialog(nullptr, [&] { return now; });
    const auto geometry = [&](const char* name) { return dialog.findChild<QWidget*>(name)->geometry(); };
    QCOMPARE(dialog.windowTitle(), QString("Set 1504 Time"));
    QCOMPARE(dialog.size(), QSize(229, 271));
    // Equal limits mean the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(geometry("Bevel1"), QRect(8, 8, 209, 209));
    QCOMPARE(geometry("Calendar"), QRect(19, 21, 191, 154));
    QCOMPARE(geometry("pckTime"), QRect(19, 181, 191, 21));
    QCOMPARE(geometry("OKBtn"), QRect(37, 232, 75, 25));
    QCOMPARE(geometry("CancelBtn"), QRect(117, 232, 75, 25));
    QCOMPARE(button(dialog, "OKBtn")->text(), QString("OK"));
    QCOMPARE(button(dialog, "CancelBtn")->text(), QString("Cancel"));
    QVERIFY(button(dialog, "OKBtn")->isDefault());
    QCOMPARE(dialog.date(), now.date());
    QCOMPARE(dialog.time(), now.time());
    // Tab goes from OK straight to Cancel.
    QCOMPARE(button(dialog, "OKBtn")->nextInFocusChain(), button(dialog, "CancelBtn"));
}

// Return presses OK wherever the focus is, the calendar (which takes Return for itself) and
// the time picker included; the first focus is on OK.
void TestEraseAndClock::enterPressesOk_data()
{
    QTest::addColumn<QString>("focus");
    QTest::newRow("as the dialog opens") << "";
    QTest::newRow("calendar") << "Calendar";
    QTest::newRow("time picker") << "pckTime";
}

void TestEraseAndClock::enterPressesOk()
{
    QFETCH(QString, focus);
    TdlgTime dialog;
    QWidget* focused = nullptr;
    // Created before exec(), which blocks until the dialog closes.
    ModalAnswer enter([&](QWidget* modal) {
        if (!focus.isEmpty()) {
            auto* target = modal->findChild<QWidget*>(focus);
            // A compound widget may pass its focus on to another. In the calendar the day grid
            // takes it, so that view is preferred where there is one.
            QWidget* inner = target->focusProxy() ? target->focusProxy() : target;
            if (auto* days = target->findChild<QAbstractItemView*>())
                inner = days;
            inner->setFocus();
        }
        focused = QApplication::focusWidget();
        // Sent to the widget that has the focus, as a real key press would be, so one that keeps
        // Return for itself would show up here.
        QTest::keyClick(focused ? focused : modal, Qt::Key_Return);
        if (modal->isVisible())
            modal->close(); // so a fault fails the test instead of hanging it
    });
    QCOMPARE(dialog.exec(), int(TdlgTime::OkResult));
    if (focus.isEmpty())
        QCOMPARE(focused, button(dialog, "OKBtn"));
    else
        QVERIFY2(dialog.findChild<QWidget*>(focus)->isAncestorOf(focused), qPrintable(focused->objectName()));
}

// The seven weekday headings fit their columns instead of showing "...".
void TestEraseAndClock::weekdayHeadingsFit()
{
    TdlgTime dialog;
    auto* days = dialog.findChild<QCalendarWidget*>("Calendar")->findChild<QTableView*>();
    QVERIFY(days);
    dialog.show();
    // The column widths are measured below, so the dialog has to be on screen and laid out first.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QAbstractItemModel* model = days->model();
    // The space the style keeps free on either side of an item's text; it is taken off twice
    // below.
    const int margin = days->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    int headings = 0;
    for (int column = 0; column < model->columnCount(); ++column) {
        // The headings are ordinary cells in the model's first row, not a header view.
        const QModelIndex heading = model->index(0, column);
        const QString text = heading.data().toString();
        if (text.isEmpty())
            continue;
        ++headings;
        // A font given by the model for this heading takes precedence over the view's, since a
        // bold one would need more room.
        const QFont font =
            heading.data(Qt::FontRole).isValid() ? heading.data(Qt::FontRole).value<QFont>() : days->font();
        QVERIFY2(QFontMetrics(font).horizontalAdvance(text) <= days->visualRect(heading).width() - 2 * margin,
                 qPrintable(text));
    }
    // Proves that the loop measured real headings; with none found, the width check would not have
    // run.
    QCOMPARE(headings, 7);
}

QTEST_MAIN(TestEraseAndClock)
#include "TestEraseAndClock.moc"
