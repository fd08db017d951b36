#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>

#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioLoudness.h"
#include "audio/AudioLoudnessMeter.h"
#include "audio/AudioPlayer.h"

// Loudness after EBU R128 as the load pass measures it, and the normalisation gain taken from it.
class TestAudioLoudness : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void measuresTones_data();
    void measuresTones();
    void silenceHasNoLoudness();
    void normalizationGain_data();
    void normalizationGain();
    void loadMeasuresTheFile_data();
    void loadMeasuresTheFile();
    void loudnessWaitsWhilePlaying_data();
    void loudnessWaitsWhilePlaying();
    void normalizationAddsToTheGain();

private:
    QTemporaryDir m_dir;
};

namespace {

constexpr int Rate = 48000;

double dbToAmplitude(double db)
{
    return std::pow(10.0, db / 20.0);
}

AudioLoudness measure(const kvdtest::AudioData &data)
{
    AudioLoudnessMeter meter(data.sampleRate, data.channels);
    // In pieces, as a decoder hands them over.
    const int piece = 4410;
    for (int at = 0; at < data.frames(); at += piece)
        meter.add(data.samples.constData() + qsizetype(at) * data.channels, std::min(piece, data.frames() - at));
    return meter.result();
}

AudioLoudness loudness(double integrated, double truePeak)
{
    AudioLoudness l;
    l.measured = true;
    l.integratedLufs = integrated;
    l.truePeakDbtp = truePeak;
    return l;
}

} // namespace

void TestAudioLoudness::initTestCase()
{
    QVERIFY(m_dir.isValid());
    AudioEngine::Options options;
    options.sampleRate = Rate;
    QVERIFY(AudioEngine::createOffline(options));
}

void TestAudioLoudness::measuresTones_data()
{
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("levelDbfs");
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("lufs");
    QTest::addColumn<double>("truePeak");
    // EBU Tech 3341, case 1 and 2: a 1 kHz stereo sine at -23 and -33 dBFS on both channels.
    QTest::newRow("1 kHz stereo at -23 dBFS") << 1000.0 << -23.0 << 2 << -23.0 << -23.0;
    QTest::newRow("1 kHz stereo at -33 dBFS") << 1000.0 << -33.0 << 2 << -33.0 << -33.0;
    // 6 dB hotter is 6 LU louder; one channel alone is 3 LU quieter than both.
    QTest::newRow("1 kHz stereo at -17 dBFS") << 1000.0 << -17.0 << 2 << -17.0 << -17.0;
    QTest::newRow("1 kHz mono at -20 dBFS") << 1000.0 << -20.0 << 1 << -23.0 << -20.0;
    // A sine at a quarter of the rate sampled at 45 degrees: its samples miss the crest by 3 dB,
    // the true peak does not.
    QTest::newRow("12 kHz at -6 dBFS, peaks between samples") << 12000.0 << -6.0 << 2 << qQNaN() << -6.0;
}

void TestAudioLoudness::measuresTones()
{
    QFETCH(double, frequency);
    QFETCH(double, levelDbfs);
    QFETCH(int, channels);
    QFETCH(double, lufs);
    QFETCH(double, truePeak);
    kvdtest::AudioData tone;
    tone.sampleRate = Rate;
    tone.channels = channels;
    const int frames = Rate * 20;
    tone.samples.resize(qsizetype(frames) * channels);
    const double amplitude = dbToAmplitude(levelDbfs);
    const double phase = frequency == 12000.0 ? M_PI / 4 : 0.0;
    for (int i = 0; i < frames; ++i) {
        const float v = float(amplitude * std::sin(2 * M_PI * frequency * i / Rate + phase));
        for (int c = 0; c < channels; ++c)
            tone.samples[qsizetype(i) * channels + c] = v;
    }
    const AudioLoudness measured = measure(tone);
    QVERIFY(measured.measured);
    if (!qIsNaN(lufs))
        QVERIFY2(std::fabs(measured.integratedLufs - lufs) <= 0.1, qPrintable(measured.describe()));
    QVERIFY2(std::fabs(measured.truePeakDbtp - truePeak) <= 0.2, qPrintable(measured.describe()));
    QVERIFY2(measured.rangeLu < 0.1, qPrintable(measured.describe())); // a steady tone has no range
}

void TestAudioLoudness::silenceHasNoLoudness()
{
    const AudioLoudness silent = measure(kvdtest::silence(3000));
    QVERIFY(silent.measured);
    QVERIFY(silent.isSilent());
    QCOMPARE(normalizationGainDb(silent, -23.0), 0.0);
    QVERIFY(!AudioLoudness().measured);
    QCOMPARE(normalizationGainDb(AudioLoudness(), -23.0), 0.0);
    QVERIFY(AudioLoudness().describe().isEmpty());
}

void TestAudioLoudness::normalizationGain_data()
{
    QTest::addColumn<double>("integrated");
    QTest::addColumn<double>("truePeak");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("gain");
    QTest::newRow("at the target: nothing") << -23.0 << -20.0 << -23.0 << 0.0;
    QTest::newRow("6 dB hotter: -6 dB") << -17.0 << -14.0 << -23.0 << -6.0;
    QTest::newRow("hotter with peaks above the ceiling: all the way down") << -10.0 << 0.5 << -23.0 << -13.0;
    QTest::newRow("quieter with headroom: raised to the target") << -30.0 << -12.0 << -23.0 << 7.0;
    QTest::newRow("quieter, raised until the true peak is at -1 dBTP") << -20.0 << -4.0 << -14.0 << 3.0;
    QTest::newRow("quieter, peaks already at the ceiling: left alone") << -30.0 << -1.0 << -16.0 << 0.0;
    QTest::newRow("quieter, peaks above the ceiling: not lowered") << -30.0 << 0.3 << -16.0 << 0.0;
}

void TestAudioLoudness::normalizationGain()
{
    QFETCH(double, integrated);
    QFETCH(double, truePeak);
    QFETCH(double, target);
    QFETCH(double, gain);
    QCOMPARE(normalizationGainDb(loudness(integrated, truePeak), target), gain);
}

void TestAudioLoudness::loadMeasuresTheFile_data()
{
    QTest::addColumn<bool>("inLoadPass");
    QTest::newRow("a target is on: in the load pass") << true;
    QTest::newRow("no target: in a pass of its own, later") << false;
}

void TestAudioLoudness::loadMeasuresTheFile()
{
    // A stereo -23 dBFS tone long enough to be streamed: its loudness comes with the finished clip when
    // a normalisation target needs it, or from a later pass of its own, told once.
    QFETCH(bool, inLoadPass);
    AudioEngine::setLoudnessInLoadPass(inLoadPass);
    kvdtest::AudioData tone = kvdtest::sine(1000.0, 6000, dbToAmplitude(-23.0));
    const QString path = m_dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(kvdtest::writeWav(path, tone, kvdtest::SampleFormat::Float32));
    AudioPlayer player;
    QVERIFY(!player.loudness().measured);
    QSignalSpy finished(&player, &AudioPlayer::sourceDecodeFinished);
    QSignalSpy later(&player, &AudioPlayer::loudnessMeasured);
    player.setSource(QUrl::fromLocalFile(path));
    QVERIFY(finished.wait(10000));
    if (inLoadPass) {
        QVERIFY(player.loudness().measured);
        QCOMPARE(later.size(), 1);
    } else {
        QVERIFY(later.wait(10000));
    }
    const AudioLoudness measured = player.loudness();
    QVERIFY(measured.measured);
    QVERIFY2(std::fabs(measured.integratedLufs + 23.0) <= 0.1, qPrintable(measured.describe()));
    QVERIFY2(std::fabs(measured.truePeakDbtp + 23.0) <= 0.2, qPrintable(measured.describe()));
    QVERIFY(QTest::qWaitFor([] { return AudioEngine::instance()->pendingMeasures() == 0; }, 10000));
    QCOMPARE(later.size(), 1);

    // Another source forgets it until that one is measured.
    player.setSource(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.wav"))));
    QVERIFY(!player.loudness().measured);
    AudioEngine::setLoudnessInLoadPass(false);
}

void TestAudioLoudness::loudnessWaitsWhilePlaying_data()
{
    QTest::addColumn<bool>("inLoadPass");
    QTest::newRow("measured with the load") << true;
    QTest::newRow("measured by a later pass") << false;
}

void TestAudioLoudness::loudnessWaitsWhilePlaying()
{
    // Pressed before its loudness is known, a pad plays on with the gain it started with: the figure
    // is told once it stops (a normalisation gain derived from it applies from the next start).
    QFETCH(bool, inLoadPass);
    AudioEngine::setLoudnessInLoadPass(inLoadPass);
    const QString path = m_dir.filePath(QStringLiteral("pressed.wav"));
    QVERIFY(kvdtest::writeWav(path, kvdtest::sine(1000.0, 6000, dbToAmplitude(-20.0))));
    AudioPlayer player;
    QSignalSpy later(&player, &AudioPlayer::loudnessMeasured);
    player.setSource(QUrl::fromLocalFile(path));
    player.play(); // before its start is decoded: it sounds once it is
    QTRY_COMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    QTRY_VERIFY_WITH_TIMEOUT(player.loudness().measured, 10000);
    QVERIFY(QTest::qWaitFor([] { return AudioEngine::instance()->pendingMeasures() == 0; }, 10000));
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    QCOMPARE(later.size(), 0);
    player.stop();
    QCOMPARE(later.size(), 1);
    QVERIFY2(std::fabs(player.loudness().integratedLufs + 20.0) <= 0.1, qPrintable(player.loudness().describe()));
    AudioEngine::setLoudnessInLoadPass(false);
}

void TestAudioLoudness::normalizationAddsToTheGain()
{
    const kvdtest::AudioData level = kvdtest::stereoConstant(0.5f, -0.25f, 200);
    const QString path = m_dir.filePath(QStringLiteral("level.wav"));
    QVERIFY(kvdtest::writeWav(path, level, kvdtest::SampleFormat::Float32));
    AudioPlayer player;
    QSignalSpy finished(&player, &AudioPlayer::sourceDecodeFinished);
    player.setSource(QUrl::fromLocalFile(path));
    QVERIFY(finished.wait(10000));
    AudioEngine *engine = AudioEngine::instance();

    // -6.02 dB of normalisation on top of +6.02 dB of gain: the file as it is; the normalisation
    // alone halves it.
    const double half = 20.0 * std::log10(0.5);
    player.setGainDb(-half);
    player.setNormalizationDb(half);
    player.play();
    QVector<float> out = engine->render(4800);
    QVERIFY(std::fabs(out[4000 * 2] - 0.5f) < 1e-4f);
    QVERIFY(std::fabs(out[4000 * 2 + 1] + 0.25f) < 1e-4f);
    player.stop();
    player.setGainDb(0.0);
    player.play();
    out = engine->render(4800);
    QVERIFY(std::fabs(out[4000 * 2] - 0.25f) < 1e-4f);
    // Changed while it sounds, it moves there.
    player.setNormalizationDb(0.0);
    out = engine->render(4800);
    QVERIFY(std::fabs(out[4000 * 2] - 0.5f) < 1e-4f);
    player.stop();
    engine->render(480);
}

KAVADECK_TEST_MAIN(TestAudioLoudness)
#include "tst_audioloudness.moc"
