/*
 * Drives AudioPlayer objects through the shared AudioEngine instance with the event loop running,
 * so the waits depend on wall-clock time and not on rendered blocks. initTestCase creates the
 * engine and settles whether a device is expected; the cases after it rely on that. Most cases
 * write a tone into the temporary directory, wait for LoadedMedia, play, then check status,
 * playback state and position. The failure cases wait for an error instead, and the last one looks
 * at the thread and plays nothing.
 */
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

#include "TestMain.h"
#include "ThreadSlices.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioThreadSlice.h"

// QSignalSpy stores signal arguments as QVariant, so this enum has to be known to the meta-type
// system before a spy can record it.
Q_DECLARE_METATYPE(QMediaPlayer::MediaStatus)

// The engine on the real default output (the test command's null sink, or no sound server at all
// when KAVADECK_EXPECT_NO_DEVICE is set): files play to their end in real time, and bad files fail fast.
class TestAudioOutput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void shortFilePlaysToItsEndInItsLength();
    void manyVoicesAtOnceAllEnd();
    void positionsAdvanceWhilePlaying();
    void undecodableFilesFailQuickly_data();
    void undecodableFilesFailQuickly();
    void theThreadThatDrivesTheEngineTakesLongTurns();

private:
    QString sine(const QString &name, int ms);
    QTemporaryDir m_dir;
};

void TestAudioOutput::initTestCase()
{
    qRegisterMetaType<QMediaPlayer::MediaStatus>();
    QVERIFY(m_dir.isValid());
    AudioEngine *engine = AudioEngine::instance();
    QVERIFY(engine);
    QVERIFY(!engine->isOffline());
    if (qEnvironmentVariableIsSet("KAVADECK_EXPECT_NO_DEVICE"))
        QVERIFY(!engine->hasOutputDevice());
    else
        QTRY_VERIFY_WITH_TIMEOUT(engine->hasOutputDevice(), 5000);
}

// An empty string means that the write failed: QVERIFY returns without a value, so it cannot be
// used in a function that returns a QString.
QString TestAudioOutput::sine(const QString &name, int ms)
{
    const QString path = m_dir.filePath(name);
    if (!kvdtest::writeWav(path, kvdtest::sine(440, ms, 0.3, 2, 44100)))
        return QString();
    return path;
}

void TestAudioOutput::shortFilePlaysToItsEndInItsLength()
{
    AudioPlayer player;
    QSignalSpy statuses(&player, &AudioPlayer::mediaStatusChanged);
    player.setSource(QUrl::fromLocalFile(sine(QStringLiteral("short.wav"), 400)));
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::LoadedMedia, 5000);
    QCOMPARE(player.duration(), qint64(400));
    // Started before play(), so the measured time includes any start-up delay; the lower bound of
    // 360 leaves 40 ms of tolerance on a 400 ms file.
    QElapsedTimer clock;
    clock.start();
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::EndOfMedia, 5000);
    const qint64 took = clock.elapsed();
    // It really played in real time: never ended early (the upper end only catches a hang).
    QVERIFY2(took >= 360, qPrintable(QString::number(took)));
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(player.position(), qint64(400));
}

void TestAudioOutput::manyVoicesAtOnceAllEnd()
{
    std::vector<std::unique_ptr<AudioPlayer>> players;
    std::vector<std::unique_ptr<QSignalSpy>> ends;
    for (int i = 0; i < 32; ++i) {
        auto player = std::make_unique<AudioPlayer>();
        // Lengths run from 200 ms to 510 ms in steps of 10, so the voices end one after another
        // while others still sound.
        player->setSource(QUrl::fromLocalFile(sine(QStringLiteral("voice-%1.wav").arg(i), 200 + 10 * i)));
        players.push_back(std::move(player));
    }
    // All are loaded before any starts; otherwise the short ones could end before the last begins,
    // and the voices would not overlap.
    for (auto &player : players)
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::LoadedMedia, 10000);
    for (auto &player : players)
        player->play();
    for (auto &player : players) {
        QTRY_COMPARE_WITH_TIMEOUT(player->mediaStatus(), QMediaPlayer::EndOfMedia, 10000);
        QCOMPARE(player->playbackState(), QMediaPlayer::StoppedState);
    }
    // The players are still alive here, so the count must drop because playback ended, not because
    // they were destroyed.
    QCOMPARE(AudioEngine::instance()->liveVoices(), 0);
}

void TestAudioOutput::positionsAdvanceWhilePlaying()
{
    AudioPlayer player;
    player.setSource(QUrl::fromLocalFile(sine(QStringLiteral("long.wav"), 5000))); // streamed past its start
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::LoadedMedia, 5000);
    // Attached after loading, so only reports from playback onwards are counted.
    QSignalSpy positions(&player, &AudioPlayer::positionChanged);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 1500, 5000);
    player.pause();
    const qint64 pausedAt = player.position();
    QVERIFY(positions.size() >= 10);
    // Starting at -1 lets a first report of 0 pass; after that a repeated position fails as well
    // as a backward one.
    qint64 previous = -1;
    for (const auto &report : positions) {
        QVERIFY(report.at(0).toLongLong() > previous);
        previous = report.at(0).toLongLong();
    }
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= pausedAt + 300, 5000);
    player.stop();
    // An explicit stop rewinds to 0, whereas running to the end leaves the position at the
    // duration.
    QCOMPARE(player.position(), qint64(0));
}

void TestAudioOutput::undecodableFilesFailQuickly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("junk");
    QTest::newRow("missing") << QStringLiteral("missing.mp3") << false;
    QTest::newRow("not audio") << QStringLiteral("text.mp3") << true;
}

void TestAudioOutput::undecodableFilesFailQuickly()
{
    QFETCH(QString, name);
    QFETCH(bool, junk);
    const QString path = m_dir.filePath(name);
    if (junk)
        QVERIFY(kvdtest::writeJunk(path));
    AudioPlayer player;
    QSignalSpy errors(&player, &AudioPlayer::errorOccurred);
    player.setSource(QUrl::fromLocalFile(path));
    player.play();
    // wait() only counts signals emitted while it runs, so the error must arrive through the event
    // loop, not from inside setSource() or play().
    QVERIFY(errors.wait(5000));
    QCOMPARE(player.mediaStatus(), QMediaPlayer::InvalidMedia);
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(player.error() != QMediaPlayer::NoError);
}

void TestAudioOutput::theThreadThatDrivesTheEngineTakesLongTurns()
{
    // The GUI thread draws many pads in one go: a sound-server thread woken on its core must not wait
    // for it, so it asks for a longer slice than theirs once it has made the engine.
    if (!kvdtest::kernelKeepsThreadSlices())
        QSKIP("no time slice of each thread's own on this system");
    // On Linux the process id is also the main thread's id, so this reads the slice of the thread
    // that created the engine in initTestCase.
    QCOMPARE(kvdtest::threadSliceNs(QString::number(QCoreApplication::applicationPid())),
             AudioThreadSlice::LongSliceNs);
}

KAVADECK_TEST_MAIN(TestAudioOutput)
#include "tst_audiooutput.moc"
