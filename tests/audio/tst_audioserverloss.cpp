#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdlib>
#include <memory>
#include <vector>

#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"

namespace {

// A PulseAudio server of this test's own (the suite's tests run in parallel on the test command's
// server, which must not die under them), with a null sink kept awake as in the test command.
class PrivateSoundServer
{
public:
    explicit PrivateSoundServer(const QString &folder)
        : m_folder(folder)
    {
        QDir().mkpath(m_folder + QStringLiteral("/pulse"));
        QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    ~PrivateSoundServer() { kill(); }

    QString socket() const { return m_folder + QStringLiteral("/pulse/native"); }
    QString address() const { return QStringLiteral("unix:") + socket(); }

    bool start()
    {
        kill();
        QFile::remove(socket());
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_folder);
        environment.remove(QStringLiteral("PULSE_SERVER"));
        m_process->setProcessEnvironment(environment);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->setStandardOutputFile(QProcess::nullDevice());
        m_process->start(QStringLiteral("pulseaudio"), {
            QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
            QStringLiteral("--disallow-exit=yes"), QStringLiteral("--use-pid-file=no"),
            QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"), QStringLiteral("-n"),
            QStringLiteral("--log-target=file:") + m_folder + QStringLiteral("/pulse.log"),
            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + socket(),
            QStringLiteral("--load=module-null-sink sink_name=kvd_private rate=48000"),
            QStringLiteral("--load=module-null-source source_name=kvd_private_silence rate=48000"),
            QStringLiteral("--load=module-loopback source=kvd_private_silence sink=kvd_private latency_msec=20 "
                           "source_dont_move=true sink_dont_move=true"),
        });
        if (!m_process->waitForStarted(5000))
            return false;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 10000) {
            if (pactl({QStringLiteral("info")}) && pactl({QStringLiteral("set-default-sink"), QStringLiteral("kvd_private")}))
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    // As a crash does: no goodbye to the clients.
    void kill()
    {
        if (!m_process)
            return;
        m_process->kill();
        m_process->waitForFinished(5000);
        m_process.reset();
    }

    bool pactl(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), address());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral("pactl"), arguments);
        return process.waitForFinished(5000) && process.exitStatus() == QProcess::NormalExit
               && process.exitCode() == 0;
    }

private:
    QString m_folder;
    std::unique_ptr<QProcess> m_process;
};

// Records the private sink's monitor.
class MonitorListener
{
public:
    explicit MonitorListener(const QString &serverAddress)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_SERVER"), serverAddress);
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral("parec"), {QStringLiteral("--device=kvd_private.monitor"),
                                                  QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                                                  QStringLiteral("--channels=2"), QStringLiteral("--raw"),
                                                  QStringLiteral("--latency-msec=20")});
    }
    ~MonitorListener()
    {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
    // Whether anything above silence has come through since this listener started.
    bool heardSound()
    {
        const QByteArray bytes = m_process.readAllStandardOutput();
        const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
        for (qsizetype i = 0; i < bytes.size() / 2 && !m_heard; ++i)
            m_heard = std::abs(samples[i]) > 1000;
        return m_heard;
    }

private:
    QProcess m_process;
    bool m_heard = false;
};

} // namespace

// The sound server dies under playing pads (killed, as when it crashes or the desktop restarts it) and
// a new one comes up on the same socket: the program lives, the pads play on silently in real time, and
// sound comes back through the new server.
class TestAudioServerLoss : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void voicesOutliveTheServerAndSoundAgain();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PrivateSoundServer> m_server;
};

void TestAudioServerLoss::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QSKIP("pulseaudio and parec are needed");
    m_server = std::make_unique<PrivateSoundServer>(m_dir.filePath(QStringLiteral("server")));
    QVERIFY(m_server->start());
    // Before the engine exists, so it is the server it connects to.
    qputenv("PULSE_SERVER", m_server->address().toLocal8Bit());
    QTRY_VERIFY_WITH_TIMEOUT(AudioEngine::instance()->hasOutputDevice(), 10000);
}

void TestAudioServerLoss::voicesOutliveTheServerAndSoundAgain()
{
    AudioEngine *engine = AudioEngine::instance();
    std::vector<std::unique_ptr<AudioPlayer>> players;
    for (int i = 0; i < 4; ++i) {
        const QString path = m_dir.filePath(QStringLiteral("pad-%1.wav").arg(i));
        QVERIFY(kvdtest::writeWav(path, kvdtest::sine(220 + 110 * i, 20000, 0.2, 2, 48000)));
        auto player = std::make_unique<AudioPlayer>();
        player->setSource(QUrl::fromLocalFile(path));
        players.push_back(std::move(player));
    }
    for (auto &player : players)
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::LoadedMedia, 10000);
    for (auto &player : players)
        player->play();
    {
        MonitorListener monitor(m_server->address());
        QTRY_VERIFY_WITH_TIMEOUT(monitor.heardSound(), 5000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(players.front()->position() >= 500, 5000);

    m_server->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!engine->hasOutputDevice(), 5000);
    // With no server the pads go on in real time, silently.
    const qint64 lostAt = players.front()->position();
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(players.front()->position() >= lostAt + 1000, 5000);
    QVERIFY2(clock.elapsed() >= 800, qPrintable(QString::number(clock.elapsed())));
    for (auto &player : players)
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);

    const int openings = engine->outputOpenings();
    QVERIFY(m_server->start());
    QTRY_VERIFY_WITH_TIMEOUT(engine->outputOpenings() > openings, 15000);
    QVERIFY(engine->hasOutputDevice());
    MonitorListener monitor(m_server->address());
    QTRY_VERIFY_WITH_TIMEOUT(monitor.heardSound(), 5000);
    // Resumed from where each pad had come to, not from its start.
    QVERIFY(players.front()->position() > lostAt + 1000);
    for (auto &player : players)
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    for (auto &player : players)
        player->stop();
    QTRY_COMPARE_WITH_TIMEOUT(engine->liveVoices(), 0, 5000);
}

KAVADECK_TEST_MAIN(TestAudioServerLoss)
#include "tst_audioserverloss.moc"
