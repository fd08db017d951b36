/*
 * Writes a 700 ms tone in a different encoding for each data row, loads it through AudioPlayer and
 * times its playback against the clock. The setup fails unless the shared engine is a live one
 * with an output device, because an offline engine renders on demand and has no pace to measure. A
 * row goes from load to duration check to play to EndOfMedia, and the timing is judged by the
 * duration the player reports, not by the nominal 700 ms.
 */
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUrl>

#include "EncodedAudio.h"
#include "TestMain.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"

// Each kind of file on the test command's null sink: it plays for its length in real time, resampled
// to the device's rate, and ends where it should.
class TestAudioFormatsRealtime : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsForItsLength_data();
    void playsForItsLength();

private:
    QTemporaryDir m_dir;
};

void TestAudioFormatsRealtime::initTestCase()
{
    QVERIFY(m_dir.isValid());
    AudioEngine *engine = AudioEngine::instance();
    QVERIFY(engine && !engine->isOffline());
    QTRY_VERIFY_WITH_TIMEOUT(engine->hasOutputDevice(), 5000);
}

void TestAudioFormatsRealtime::playsForItsLength_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("toleranceMs"); // of the duration the decoder reports
    QTest::newRow("wav 44.1 kHz mono") << "wav" << 44100 << 1 << 1;
    QTest::newRow("aiff 96 kHz stereo") << "aiff" << 96000 << 2 << 1;
    QTest::newRow("flac 22.05 kHz 5.1") << "flac" << 22050 << 6 << 1;
    QTest::newRow("mp3 44.1 kHz stereo") << "mp3" << 44100 << 2 << 5;
    QTest::newRow("ogg vorbis 32 kHz stereo") << "ogg" << 32000 << 2 << 5;
    QTest::newRow("opus 48 kHz mono") << "opus" << 48000 << 1 << 5;
    QTest::newRow("m4a 44.1 kHz stereo") << "m4a" << 44100 << 2 << 50;
}

void TestAudioFormatsRealtime::playsForItsLength()
{
    QFETCH(QString, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, toleranceMs);
    kvdtest::EncodedTone tone;
    tone.format = format;
    tone.sampleRate = rate;
    tone.channels = channels;
    tone.durationMs = 700;
    QString error;
    // The row's tag names the file, with spaces turned into underscores, as in wav_44.1_kHz_mono,
    // so the rows don't overwrite each other in the shared folder.
    const QString path = kvdtest::writeEncodedTone(
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))),
        tone, &error);
    QVERIFY2(!path.isEmpty(), qPrintable(error));

    AudioPlayer player;
    player.setSource(QUrl::fromLocalFile(path));
    // Loading is asynchronous, so the duration is read only once this status is reached.
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::LoadedMedia, 10000);
    QVERIFY2(std::abs(player.duration() - tone.durationMs) <= toleranceMs, qPrintable(QString::number(player.duration())));
    QElapsedTimer clock;
    clock.start();
    player.play();
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::EndOfMedia, 5000);
    // Read once so that both bounds judge the same figure. For a duration of 700 ms they accept
    // 660 ms up to just under 2700 ms. The status is polled, which can only lengthen the measured
    // time.
    const qint64 took = clock.elapsed();
    // Never early: the device took every frame at its own rate (the upper end only catches a hang).
    QVERIFY2(took >= player.duration() - 40, qPrintable(QString::number(took)));
    QVERIFY2(took < player.duration() + 2000, qPrintable(QString::number(took)));
    QCOMPARE(player.position(), player.duration());
}

KAVADECK_TEST_MAIN(TestAudioFormatsRealtime)
#include "tst_audioformatsrealtime.moc"
