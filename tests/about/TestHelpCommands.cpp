#include "ModalAnswer.h"
#include "RecordingDesktop.h"
#include "about/Settings.h"
#include "about/Tabout.h"
#include "app/TMainForm.h"

#include <QDir>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

Q_DECLARE_METATYPE(RecordingDesktop::Call)

namespace {
QStringList g_messages;

void recordMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    g_messages << text;
}

// Everything the tool shows of its own: the log and the status bar.
QString visibleState(const TMainForm& form)
{
    QString state;
    if (const QObject* memo = form.findChild<QObject*>(QStringLiteral("Memo1")))
        state += memo->property("plainText").toString();
    for (int panel = 0; panel < 5; ++panel)
        state += QLatin1Char('|') + form.statusPanel(panel);
    return state;
}

std::unique_ptr<TMainForm> makeForm(Desktop& desktop)
{
    return std::make_unique<TMainForm>(ScannerLibrary::bind(csp2ProcAddress), desktop);
}
}  // namespace

class TestHelpCommands : public QObject {
    Q_OBJECT
private slots:
    void launchesPassExactArguments_data();
    void launchesPassExactArguments();
    void productCodeIsABracedUpperCaseGuid();
    void parameterTextBecomesTwoArguments();
    void bareHelpNameIsAFileInTheCurrentDirectory();
    void missingAgentOrHelpFileLeavesToolAsItWas();
    void aboutShowsTheBoxModally();
};

void TestHelpCommands::launchesPassExactArguments_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<RecordingDesktop::Call>("expected");
    const QString agent = QString::fromUtf8(settings::updateAgentPath);
    const QString code = QString::fromUtf8(settings::updateProductCode);
    QTest::newRow("Contents") << "Contents1Click"
                              << RecordingDesktop::Call{"openDocument", "scanlet.chm", {}};
    QTest::newRow("Check for updates") << "Checkforupdates1Click"
                                       << RecordingDesktop::Call{"startProgram", agent, "/au" + code + " /AppMenu"};
    QTest::newRow("link") << "Label2Click"
                          << RecordingDesktop::Call{"openDocument", QString::fromUtf8(settings::productWebAddress), {}};
}

void TestHelpCommands::launchesPassExactArguments()
{
    QFETCH(QString, command);
    QFETCH(RecordingDesktop::Call, expected);
    RecordingDesktop desktop;
    auto form = makeForm(desktop);
    Tabout about(desktop, form.get());
    form->setDialogs(nullptr, &about);
    const QString before = visibleState(*form);

    if (command == "Contents1Click")
        form->Contents1Click();
    else if (command == "Checkforupdates1Click")
        form->Checkforupdates1Click();
    else
        about.Label2Click();

    QCOMPARE(desktop.calls.size(), 1u);
    QCOMPARE(desktop.calls.front().service, expected.service);
    QCOMPARE(desktop.calls.front().target, expected.target);
    QCOMPARE(desktop.calls.front().parameterText, expected.parameterText);
    QCOMPARE(visibleState(*form), before);
}

void TestHelpCommands::productCodeIsABracedUpperCaseGuid()
{
    const QString code = QString::fromUtf8(settings::updateProductCode);
    QCOMPARE(code.size(), 38);
    QVERIFY2(QRegularExpression("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$").match(code).hasMatch(),
             qPrintable(code));
#ifdef SCANLET_DEFAULT_AGENT_PATH
    QCOMPARE(QString::fromUtf8(settings::updateAgentPath),
             QStringLiteral(R"(C:\Program Files\Common Files\InstallShield\UpdateService\agent.exe)"));
#endif
    const QUrl address(QString::fromUtf8(settings::productWebAddress));
    QVERIFY(address.isValid() && !address.isRelative());
}

void TestHelpCommands::parameterTextBecomesTwoArguments()
{
    RecordingDesktop desktop;
    auto form = makeForm(desktop);
    form->Checkforupdates1Click();
    QCOMPARE(desktop.calls.size(), 1u);
    const QString code = QString::fromUtf8(settings::updateProductCode);
    QCOMPARE(Desktop::argumentsOf(desktop.calls.front().parameterText), QStringList({"/au" + code, "/AppMenu"}));
}

void TestHelpCommands::bareHelpNameIsAFileInTheCurrentDirectory()
{
    QCOMPARE(Desktop::urlOf("scanlet.chm"), QUrl::fromLocalFile(QDir::current().absoluteFilePath("scanlet.chm")));
    const QString address = QString::fromUtf8(settings::productWebAddress);
    QCOMPARE(Desktop::urlOf(address), QUrl(address));
}

void TestHelpCommands::missingAgentOrHelpFileLeavesToolAsItWas()
{
    QVERIFY2(!QFile::exists(QString::fromUtf8(settings::updateAgentPath)), "the update agent exists here");
    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    const QString oldDir = QDir::currentPath();
    QDir::setCurrent(empty.path());
    Desktop desktop;
    auto form = makeForm(desktop);
    const QString before = visibleState(*form);

    g_messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordMessage);
    try {
        form->Contents1Click();
        form->Checkforupdates1Click();
    } catch (...) {
        qInstallMessageHandler(previous);
        QDir::setCurrent(oldDir);
        QFAIL("a launch threw");
    }
    qInstallMessageHandler(previous);
    QDir::setCurrent(oldDir);

    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join('\n')));
    QCOMPARE(visibleState(*form), before);
}

void TestHelpCommands::aboutShowsTheBoxModally()
{
    RecordingDesktop desktop;
    auto form = makeForm(desktop);
    Tabout about(desktop, form.get());
    form->setDialogs(nullptr, &about);
    QWidget* shown = nullptr;
    ModalAnswer answer([&](QWidget* modal) {
        shown = modal;
        QTest::keyClick(modal, Qt::Key_Return);
    });
    form->About1Click();
    QVERIFY(answer.answered());
    QCOMPARE(shown, &about);
    QVERIFY(about.isHidden());
    QVERIFY(desktop.calls.empty());
}

QTEST_MAIN(TestHelpCommands)
#include "TestHelpCommands.moc"
