/*
 * Checks at three levels how starts that share one data folder find each other. Spellings of a
 * path are fed to serverNameFor, a raw local socket talks to a SingleInstance in this process, and
 * real child processes meet in a sandboxed folder. That last test works out the socket name
 * itself, so it can tell from outside when a child listens, and reads the shared log to learn what
 * a handed-over command line led to.
 */
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include "Sandbox.h"
#include "TestMain.h"
#include "control/SingleInstance.h"

// One program per data folder: the name of the folder's socket, the messages the first program takes,
// and the real program started twice, killed, and started again.
class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void nameFollowsTheFolder_data();
    void nameFollowsTheFolder();
    void firstTakesOnlyWellFormedCommandLines_data();
    void firstTakesOnlyWellFormedCommandLines();
    void secondStartHandsOverAndCrashBlocksNothing();

private:
    static bool connectable(const QString &name);
};

void TestSingleInstance::nameFollowsTheFolder_data()
{
    QTest::addColumn<QString>("other");
    QTest::addColumn<bool>("same");
    QTest::newRow("same folder") << "Kavadeck" << true;
    QTest::newRow("trailing slash") << "Kavadeck/" << true;
    QTest::newRow("through ..") << "x/../Kavadeck" << true;
    QTest::newRow("another folder") << "Kavadeck2" << false;
}

void TestSingleInstance::nameFollowsTheFolder()
{
    QFETCH(QString, other);
    QFETCH(bool, same);
    QTemporaryDir root;
    QDir(root.path()).mkpath(QStringLiteral("Kavadeck"));
    // x has to exist, or x/../Kavadeck would lead nowhere on file systems that walk each part of a
    // path.
    QDir(root.path()).mkpath(QStringLiteral("x"));
    const QString a = SingleInstance::serverNameFor(root.filePath(QStringLiteral("Kavadeck")));
    const QString b = SingleInstance::serverNameFor(root.path() + QLatin1Char('/') + other);
    QCOMPARE(a == b, same);
    QVERIFY(a.startsWith(QStringLiteral("kavadeck-")));
    QVERIFY(!a.contains(QLatin1Char('/')));
}

void TestSingleInstance::firstTakesOnlyWellFormedCommandLines_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QStringList>("received"); // empty: refused
    QTest::newRow("command line") << QByteArray("[\"kavadeck\",\"--project\",\"Show\"]\n")
                                  << QStringList{"kavadeck", "--project", "Show"};
    QTest::newRow("not JSON") << QByteArray("hello there\n") << QStringList();
    QTest::newRow("not an array") << QByteArray("{\"a\":1}\n") << QStringList();
    QTest::newRow("numbers in the array") << QByteArray("[\"kavadeck\",5]\n") << QStringList();
    // The length is given because the data starts with a zero byte; without it the QByteArray
    // would end there and be empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01\n", 5) << QStringList();
}

void TestSingleInstance::firstTakesOnlyWellFormedCommandLines()
{
    QFETCH(QByteArray, message);
    QFETCH(QStringList, received);
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    QCOMPARE(first.start({QStringLiteral("kavadeck")}), SingleInstance::Role::First);
    QSignalSpy spy(&first, &SingleInstance::commandLineReceived);

    QLocalSocket socket;
    // This can succeed before the other end has accepted: the answer comes later, while
    // QTRY_VERIFY below runs the event loop of this thread.
    socket.connectToServer(first.serverName());
    QVERIFY(socket.waitForConnected(2000));
    socket.write(message);
    // The first program answers a good message and closes; a bad one it drops.
    QTRY_VERIFY(socket.state() == QLocalSocket::UnconnectedState);
    if (received.isEmpty()) {
        QCOMPARE(spy.count(), 0);
        QVERIFY(!socket.readAll().startsWith("ok"));
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toStringList(), received);
        QCOMPARE(socket.readAll(), QByteArray("ok\n"));
    }
}

bool TestSingleInstance::connectable(const QString &name)
{
    // A socket file left by a killed process does not count, since nobody listens on it and the
    // connection fails. Nothing is sent, so QTRY_VERIFY can repeat the attempt until a program
    // listens.
    QLocalSocket socket;
    socket.connectToServer(name);
    const bool connected = socket.waitForConnected(200);
    socket.abort();
    return connected;
}

void TestSingleInstance::secondStartHandsOverAndCrashBlocksNothing()
{
    kvdtest::Sandbox sandbox;
    QDir().mkpath(sandbox.dataFolder());
    const QString name = SingleInstance::serverNameFor(sandbox.dataFolder());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), sandbox.appData());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const auto program = [&](const QStringList &arguments) {
        // Owned by the test object: a failed check returns early, and QProcess kills a child that
        // still runs when it is deleted.
        auto *process = new QProcess(this);
        process->setProcessEnvironment(environment);
        process->setProgram(QStringLiteral(KAVADECK_BINARY));
        process->setArguments(arguments);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start();
        return process;
    };
    const QString logPath = sandbox.dataFolder() + QStringLiteral("/Kavadeck.log");
    const auto logHas = [&](const QString &text) {
        // Opened afresh on each call, and a log that does not exist yet counts as false, so
        // callers can poll.
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) && QString::fromUtf8(log.readAll()).contains(text);
    };

    QProcess *first = program({});
    QVERIFY(first->waitForStarted(5000));
    // waitForStarted only says that the process runs. The second start must wait until the socket
    // accepts, or there would be nobody to hand over to.
    QTRY_VERIFY_WITH_TIMEOUT(connectable(name), 15000);

    // A second start hands its project over and ends; the first opens it (here: says it is missing).
    QProcess *second = program({QStringLiteral("--project"), QStringLiteral("Handed over")});
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(logHas(QStringLiteral("Project not found \"Handed over\"")), 10000);
    QCOMPARE(first->state(), QProcess::Running);

    // The first dies without cleaning up: its lock file and socket stay behind.
    first->kill();
    QVERIFY(first->waitForFinished(5000));
    QVERIFY(QFile::exists(sandbox.dataFolder() + QStringLiteral("/.kavadeck.lock")));

    // The next start takes the folder over and is the one a later start hands over to.
    QProcess *third = program({});
    QVERIFY(third->waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(connectable(name), 15000);
    // Another project name than before, because the log may still hold the line about the first
    // one; only this handover can write "After the crash".
    QProcess *fourth = program({QStringLiteral("--project"), QStringLiteral("After the crash")});
    QVERIFY(fourth->waitForFinished(15000));
    QCOMPARE(fourth->exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(logHas(QStringLiteral("Project not found \"After the crash\"")), 10000);
    QCOMPARE(third->state(), QProcess::Running);

    // Ended and waited for here, so that no child still uses the sandbox when it goes out of
    // scope.
    third->kill();
    third->waitForFinished(5000);
}

KAVADECK_TEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
