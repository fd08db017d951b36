/*
 * Checks the command-line parser by table, and then the opening of a project by name in a real
 * main window. The parser rows need no window: each gives an argument list with the expected
 * outcome and, for a run, the project and ports. The start test writes two projects into a
 * sandbox, asks for one by name and compares the places that must agree: the return value, the
 * current project, the selector, the event log and the warnings shown.
 */
#include <QComboBox>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "app/MainWindow.h"
#include "control/CommandLine.h"
#include "log/EventLog.h"

// Lets addColumn and QFETCH carry the enum in a QVariant.
Q_DECLARE_METATYPE(CommandLine::Outcome)

// What the command line asks for, and the project it opens at start.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs a slot once per row of the slot with the same name plus _data.
    void parse_data();
    void parse();
    void helpNamesEveryOption();
    void projectOpensAtStart_data();
    void projectOpensAtStart();
};

void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Outcome>("outcome");
    QTest::addColumn<QString>("project");
    QTest::addColumn<int>("remotePort");
    QTest::addColumn<int>("oscPort");
    using O = CommandLine::Outcome;
    // The first element is the program name, not an argument; an option left out shows as an empty
    // project or port 0.
    QTest::newRow("nothing") << QStringList{"kavadeck"} << O::Run << "" << 0 << 0;
    QTest::newRow("help") << QStringList{"kavadeck", "--help"} << O::Help << "" << 0 << 0;
    QTest::newRow("short help") << QStringList{"kavadeck", "-h"} << O::Help << "" << 0 << 0;
    QTest::newRow("version") << QStringList{"kavadeck", "--version"} << O::Version << "" << 0 << 0;
    QTest::newRow("project") << QStringList{"kavadeck", "--project", "Show"} << O::Run << "Show" << 0 << 0;
    QTest::newRow("project with =") << QStringList{"kavadeck", "--project=Late Show.kvd"} << O::Run << "Late Show.kvd" << 0 << 0;
    QTest::newRow("all ports") << QStringList{"kavadeck", "--remote-port", "8123", "--osc-port", "9001"} << O::Run << "" << 8123 << 9001;
    QTest::newRow("highest port") << QStringList{"kavadeck", "--osc-port", "65535"} << O::Run << "" << 0 << 65535;
    // 0 is what a port left out gives, so typing it is an error; 65535 above is the highest
    // accepted, 65536 below is one too many.
    QTest::newRow("port 0") << QStringList{"kavadeck", "--osc-port", "0"} << O::Error << "" << 0 << 0;
    QTest::newRow("port too big") << QStringList{"kavadeck", "--remote-port", "65536"} << O::Error << "" << 0 << 0;
    QTest::newRow("port negative") << QStringList{"kavadeck", "--remote-port", "-5"} << O::Error << "" << 0 << 0;
    QTest::newRow("port not a number") << QStringList{"kavadeck", "--osc-port", "90x"} << O::Error << "" << 0 << 0;
    QTest::newRow("port without value") << QStringList{"kavadeck", "--osc-port"} << O::Error << "" << 0 << 0;
    QTest::newRow("empty project") << QStringList{"kavadeck", "--project", "  "} << O::Error << "" << 0 << 0;
    QTest::newRow("unknown option") << QStringList{"kavadeck", "--frobnicate"} << O::Error << "" << 0 << 0;
    QTest::newRow("stray argument") << QStringList{"kavadeck", "show.kvd"} << O::Error << "" << 0 << 0;
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Outcome, outcome);
    const CommandLine::Options options = CommandLine::parse(arguments);
    QCOMPARE(options.outcome, outcome);
    QCOMPARE(options.errorText.isEmpty(), outcome != CommandLine::Outcome::Error);
    // Project and ports matter only for a run; in the other rows these columns are not compared.
    if (outcome != CommandLine::Outcome::Run)
        return;
    QTEST(options.project, "project");
    QTEST(options.remotePort, "remotePort");
    QTEST(options.oscPort, "oscPort");
}

void TestCommandLine::helpNamesEveryOption()
{
    const QString help = CommandLine::helpText();
    for (const char *option : {"--help", "--version", "--project <NAME>", "--remote-port <N>", "--osc-port <N>"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    QVERIFY(CommandLine::versionText().contains(QStringLiteral(KAVADECK_VERSION)));
}

void TestCommandLine::projectOpensAtStart_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("opens");
    QTest::newRow("base name") << "Late Show" << true;
    QTest::newRow("file name") << "Late Show.kvd" << true;
    QTest::newRow("unknown") << "Nope" << false;
    // This path leads back to the existing file, yet must be refused: only a name inside the
    // folder is taken.
    QTest::newRow("path outside the folder") << "../presets/Late Show" << false;
}

void TestCommandLine::projectOpensAtStart()
{
    QFETCH(QString, given);
    QFETCH(bool, opens);
    kvdtest::Sandbox sandbox;
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/A first.kvd"),
                      "<?xml version=\"1.0\"?><Preset Name=\"A first\"><Board Name=\"one\" Rows=\"1\" Columns=\"1\"/></Preset>");
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/Late Show.kvd"),
                      "<?xml version=\"1.0\"?><Preset Name=\"Late Show\"><Board Name=\"late\" Rows=\"2\" Columns=\"2\"/></Preset>");
    kvdtest::PromptRecorder prompts;
    // Sandbox, recorder, window: this order puts the project files in place before the window is
    // built, and destroys the window first.
    MainWindow window;
    QCOMPARE(window.openProjectByName(given), opens);
    QCOMPARE(window.currentProjectName(), opens ? QStringLiteral("Late Show.kvd") : QString());
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    // A failed opening leaves the selector on "A first.kvd" although no project is current, so the
    // two are checked apart.
    QCOMPARE(selector->currentText(), opens ? QStringLiteral("Late Show.kvd") : QStringLiteral("A first.kvd"));

    QFile log(logFilePath());
    const QString logText = log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    // The log names the request exactly as given, "Nope" for instance, and only when nothing
    // opened.
    QCOMPARE(logText.contains(QStringLiteral("Project not found \"%1\"").arg(given)), !opens);
    int warnings = 0;
    // Other kinds of prompt are passed over; a failure must warn exactly once.
    for (const Prompts::Request &request : prompts.requests())
        warnings += request.kind == Prompts::Kind::Warning ? 1 : 0;
    QCOMPARE(warnings, opens ? 0 : 1);
}

KAVADECK_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
