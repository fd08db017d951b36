#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

#include "PrivateSoundServer.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"

// The sound server dies under playing pads (killed, as when it crashes or the desktop restarts it) and
// a new one comes up on the same socket: the program lives, the pads play on silently in real time, and
// sound comes back through the new server.
class TestAudioServerLoss : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void voicesOutliveTheServerAndSoundAgain();
    void anIdleOutputOutlivesTheServer();

private:
    QTemporaryDir m_dir;
    std::unique_ptr<kvdtest::PrivateSoundServer> m_server;
};

void TestAudioServerLoss::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QSKIP("pulseaudio and parec are needed");
    m_server = std::make_unique<kvdtest::PrivateSoundServer>(m_dir.filePath(QStringLiteral("server")));
    QVERIFY(m_server->start());
    // Before the engine exists, so it is the server it connects to.
    qputenv("PULSE_SERVER", m_server->address().toLocal8Bit());
    QTRY_VERIFY_WITH_TIMEOUT(AudioEngine::instance()->hasOutputDevice(), 10000);
}

void TestAudioServerLoss::cleanupTestCase()
{
    // The engine ends while its server still runs, as in the program, which never takes its server down
    // as it quits. Left to the end of the process, it closed its stream in the very moment the test's
    // server was killed: a race with Qt's PulseAudio layer, the likely cause of a hang once seen at exit.
    AudioEngine::destroy();
    m_server.reset();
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
        kvdtest::MonitorListener monitor(m_server->address(), QStringLiteral("kvd_private"));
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
    kvdtest::MonitorListener monitor(m_server->address(), QStringLiteral("kvd_private"));
    QTRY_VERIFY_WITH_TIMEOUT(monitor.heardSound(), 5000);
    // Resumed from where each pad had come to, not from its start.
    QVERIFY(players.front()->position() > lostAt + 1000);
    for (auto &player : players)
        QCOMPARE(player->playbackState(), QMediaPlayer::PlayingState);
    for (auto &player : players)
        player->stop();
    QTRY_COMPARE_WITH_TIMEOUT(engine->liveVoices(), 0, 5000);
}

// The server dies while nothing plays, the output's stream put away: the next pad plays on silently
// in real time, and is heard once a new server is up.
void TestAudioServerLoss::anIdleOutputOutlivesTheServer()
{
    AudioEngine *engine = AudioEngine::instance();
    const QString shortPath = m_dir.filePath(QStringLiteral("short.wav"));
    const QString longPath = m_dir.filePath(QStringLiteral("long.wav"));
    QVERIFY(kvdtest::writeWav(shortPath, kvdtest::sine(330, 300, 0.2, 2, 48000)));
    QVERIFY(kvdtest::writeWav(longPath, kvdtest::sine(440, 20000, 0.2, 2, 48000)));
    AudioPlayer shortPad;
    AudioPlayer longPad;
    shortPad.setSource(QUrl::fromLocalFile(shortPath));
    longPad.setSource(QUrl::fromLocalFile(longPath));
    QTRY_COMPARE_WITH_TIMEOUT(shortPad.mediaStatus(), QMediaPlayer::LoadedMedia, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(longPad.mediaStatus(), QMediaPlayer::LoadedMedia, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->hasOutputDevice(), 15000);
    shortPad.play();
    QTRY_COMPARE_WITH_TIMEOUT(shortPad.mediaStatus(), QMediaPlayer::EndOfMedia, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->isOutputParked(), 10000);

    m_server->kill();
    longPad.play();
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(longPad.position() >= 1000, 5000);
    QVERIFY2(clock.elapsed() >= 800, qPrintable(QString::number(clock.elapsed())));
    QTRY_VERIFY_WITH_TIMEOUT(!engine->hasOutputDevice(), 5000);
    QCOMPARE(longPad.playbackState(), QMediaPlayer::PlayingState);

    const int openings = engine->outputOpenings();
    QVERIFY(m_server->start());
    QTRY_VERIFY_WITH_TIMEOUT(engine->outputOpenings() > openings, 15000);
    kvdtest::MonitorListener monitor(m_server->address(), QStringLiteral("kvd_private"));
    QTRY_VERIFY_WITH_TIMEOUT(monitor.heardSound(), 5000);
    QCOMPARE(longPad.playbackState(), QMediaPlayer::PlayingState);
    longPad.stop();
    QTRY_COMPARE_WITH_TIMEOUT(engine->liveVoices(), 0, 5000);
}

KAVADECK_TEST_MAIN(TestAudioServerLoss)
#include "tst_audioserverloss.moc"
