/*
 * Checks what the Help menu and the about window's link ask of the desktop: the service, the
 * target and the parameter text. Most tests read these from a recording double, while one runs the
 * real desktop layer with neither agent nor help file present. The help file is looked up in the
 * current directory, so two tests switch that directory and put it back before their closing
 * checks. Tests that open a modal box arm a ModalAnswer first, since the triggering call returns
 * only once the box is closed.
 */
#include "ModalAnswer.h"
#include "WindowUnderTest.h"
#include "about/HelpLocation.h"
#include "about/Settings.h"
#include "about/Tabout.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace
{
// Global because a Qt message handler is a plain function pointer and cannot capture a local list.
QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (!text.contains("propagateSizeHints")) // the offscreen platform's note as a box shows
        g_messages << text;
}

// Everything the tool shows of its own: the log and the status bar.
QStringList visibleState(WindowUnderTest& w)
{
    // The log lines come first and the texts of panels 0 to 4 after them, so two snapshots can be
    // compared as one list.
    QStringList state = w.log();
    for (int panel = 0; panel < 5; ++panel)
        state << w.form.statusPanel(panel);
    return state;
}

struct HelpWindow : WindowUnderTest {
    // Fires the action without opening its menu. For an action that runs a modal box, this returns
    // only after the box has closed.
    void trigger(const char* menuItem) { child<QAction>(menuItem)->trigger(); }
};
} // namespace

class TestHelpCommands : public QObject
{
    Q_OBJECT
  private slots:
    void launchesPassExactArguments_data();
    void launchesPassExactArguments();
    void productCodeIsABracedUpperCaseGuid();
    void parameterTextBecomesTwoArguments();
    void bareHelpNameIsAFileInTheCurrentDirectory();
    void missingAgentOrHelpFileLeavesToolAsItWas();
    void contentsOpensTheCompiledHelpOnlyWithAViewer_data();
    void contentsOpensTheCompiledHelpOnlyWithAViewer();
    void aboutShowsTheBoxModally();
};

void TestHelpCommands::launchesPassExactArguments_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("parameterText");
    const QString code = QString::fromUtf8(settings::updateProductCode);
    QTest::newRow("Contents") << "Contents1"
                              << "openDocument" << htmlHelpIndex() << QString();
    // The product code follows "/au" without a space, and the one space before "/AppMenu" is where
    // the text later splits.
    QTest::newRow("Check for updates") << "Checkforupdates1"
                                       << "startProgram" << QString::fromUtf8(settings::updateAgentPath)
                                       << "/au" + code + " /AppMenu";
    // An empty menu item tells the test to call the link's handler directly.
    QTest::newRow("link") << ""
                          << "openDocument" << QString::fromUtf8(settings::productWebAddress) << QString();
}

void TestHelpCommands::launchesPassExactArguments()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, service);
    QFETCH(QString, target);
    QFETCH(QString, parameterText);
    HelpWindow w;
    // If the row count arrived after the snapshot, the comparison at the end would fail for a
    // reason unrelated to the launch.
    QCoreApplication::processEvents(); // the row count settles in
    const QStringList before = visibleState(w);

    if (menuItem.isEmpty())
        w.about.Label2Click();
    else
        w.trigger(qPrintable(menuItem));

    QCOMPARE(w.desktop.calls.size(), 1u);
    QCOMPARE(w.desktop.calls.front().service, service);
    QCOMPARE(w.desktop.calls.front().target, target);
    QCOMPARE(w.desktop.calls.front().parameterText, parameterText);
    QCOMPARE(visibleState(w), before);
    QVERIFY(w.about.isHidden());
}

void TestHelpCommands::productCodeIsABracedUpperCaseGuid()
{
    const QString code = QString::fromUtf8(settings::updateProductCode);
    // 32 digits, 4 hyphens and 2 braces make 38.
    QCOMPARE(code.size(), 38);
    QVERIFY2(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$")
                 .match(code)
                 .hasMatch(),
             qPrintable(code));
#ifdef SCANLET_DEFAULT_AGENT_PATH
    QCOMPARE(QString::fromUtf8(settings::updateAgentPath),
             QStringLiteral(R"(C:\Program Files\Common Files\InstallShield\UpdateService\agent.exe)"));
#endif
    const QUrl address(QString::fromUtf8(settings::productWebAddress));
    // An address without a scheme, such as "help/index.html", counts as relative and fails here.
    QVERIFY(address.isValid() && !address.isRelative());
}

void TestHelpCommands::parameterTextBecomesTwoArguments()
{
    HelpWindow w;
    w.trigger("Checkforupdates1");
    QCOMPARE(w.desktop.calls.size(), 1u);
    const QString code = QString::fromUtf8(settings::updateProductCode);
    // The parameter text is one string; it must split at its space into exactly two arguments,
    // with the code still joined to "/au".
    QCOMPARE(Desktop::argumentsOf(w.desktop.calls.front().parameterText), QStringList({"/au" + code, "/AppMenu"}));
}

void TestHelpCommands::bareHelpNameIsAFileInTheCurrentDirectory()
{
    // A name without a scheme becomes a file URL under the directory that is current at the time
    // of the call, while the web address must come through unchanged.
    QCOMPARE(Desktop::urlOf("scanlet.chm"), QUrl::fromLocalFile(QDir::current().absoluteFilePath("scanlet.chm")));
    const QString address = QString::fromUtf8(settings::productWebAddress);
    QCOMPARE(Desktop::urlOf(address), QUrl(address));
}

// The real desktop layer: the agent is not there and the help file is not in the current folder.
void TestHelpCommands::missingAgentOrHelpFileLeavesToolAsItWas()
{
    // A precondition, since this test uses the real Desktop and an agent found at that path could
    // be started.
    QVERIFY2(!QFile::exists(QString::fromUtf8(settings::updateAgentPath)), "the update agent exists here");
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(empty.path());
    TempBarcodeStore store;
    Desktop desktop;
    RecordingScanner scanner;
    TMainForm form(scanner.library(), desktop);
    const QString logBefore = form.findChild<QPlainTextEdit*>("Memo1")->toPlainText();
    const QString panelBefore = form.statusPanel(2);

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    bool threw = false;
    // Without the agent, a box says where updates come from (the package manager), and no more.
    QString said;
    ModalAnswer answer([&](QWidget* modal) {
        // Any other kind of modal window is closed as well, but leaves the text empty, so the
        // check on its wording fails.
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            said = box->text();
        modal->close();
    });
    // Catching everything makes sure the message handler and the directory are put back before the
    // test ends.
    try {
        desktop.openDocument("scanlet.chm");
        form.Checkforupdates1Click();
    } catch (...) {
        threw = true;
    }
    // Both process-wide changes are undone before the first check below, because a failing QVERIFY
    // returns from the function at once.
    qInstallMessageHandler(previous);
    QDir::setCurrent(oldDir);

    QVERIFY(!threw);
    QVERIFY(answer.answered());
    // The box must name both the package manager and the path at which the agent was expected.
    QVERIFY2(said.contains("package manager") && said.contains(QString::fromUtf8(settings::updateAgentPath)),
             qPrintable(said));
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
    QCOMPARE(form.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), logBefore);
    QCOMPARE(form.statusPanel(2), panelBefore);
    QVERIFY(!QApplication::activeModalWidget());
}

// Debian has no viewer for compiled help by default; opening scanlet.chm then did nothing.
void TestHelpCommands::contentsOpensTheCompiledHelpOnlyWithAViewer_data()
{
    QTest::addColumn<bool>("fileHere");
    QTest::addColumn<bool>("viewer");
    QTest::addColumn<bool>("compiled");
    // The four rows cover each pairing; the compiled help is expected only when both the file and
    // a viewer are there.
    QTest::newRow("file and viewer") << true << true << true;
    QTest::newRow("file, no viewer") << true << false << false;
    QTest::newRow("viewer, no file") << false << true << false;
    QTest::newRow("neither") << false << false << false;
}

void TestHelpCommands::contentsOpensTheCompiledHelpOnlyWithAViewer()
{
    QFETCH(bool, fileHere);
    QFETCH(bool, viewer);
    QFETCH(bool, compiled);
    QTemporaryDir folder;
    // Opening for writing creates an empty file, which is enough because only its presence matters
    // here.
    if (fileHere)
        QFile(folder.filePath("scanlet.chm")).open(QIODevice::WriteOnly);
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(folder.path());
    HelpWindow w;
    w.desktop.viewerExists = viewer;
    w.trigger("Contents1");
    // Restored before the checks, so a failing one cannot leave later tests in a folder that is
    // about to be removed.
    QDir::setCurrent(oldDir);
    QCOMPARE(w.desktop.calls.size(), 1u);
    QCOMPARE(w.desktop.calls.front().service, QString("openDocument"));
    QCOMPARE(w.desktop.calls.front().target, compiled ? QString("scanlet.chm") : htmlHelpIndex());
    // Checked in all four rows: the fallback page has to exist where the tests run.
    QVERIFY(QFile::exists(htmlHelpIndex()));
}

void TestHelpCommands::aboutShowsTheBoxModally()
{
    HelpWindow w;
    QWidget* shown = nullptr;
    ModalAnswer answer([&](QWidget* modal) {
        shown = modal;
        QTest::keyClick(modal, Qt::Key_Return);
    });
    w.trigger("About1");
    QVERIFY(answer.answered());
    // It must be the window's own about box, not a second one made for the occasion.
    QCOMPARE(shown, &w.about);
    QVERIFY(w.about.isHidden());
    QVERIFY(w.desktop.calls.empty());
}

// The class with Q_OBJECT is declared in this source, so its generated meta-object code has to be
// included below it.
QTEST_MAIN(TestHelpCommands)
#include "TestHelpCommands.moc"
