/*
 * Feeds generated audio to measureBuffer() and checks the level and clip flag of each side, then
 * checks the two smoothing functions with plain numbers. The audio helpers give float samples,
 * which floatBuffer() wraps in the buffer type that the measuring takes. The smoothing functions
 * keep no state here: the previous value goes in as the first argument and the result is passed
 * back in for the next step.
 */
#include <QAudioBuffer>
#include <QAudioFormat>

#include "TestMain.h"
#include "WavWriter.h"
#include "pads/LevelMeter.h"

// What a pad measures of each buffer it plays, and how the meter and glow values are smoothed.
class TestLevelMeter : public QObject
{
    Q_OBJECT
private slots:
    void measuresBuffers_data();
    void measuresBuffers();
    void buffersThatAreNotMeasured_data();
    void buffersThatAreNotMeasured();
    void releaseAfterBurst();
    void glowFollowsTheAverage();
};

namespace {

// The QByteArray constructor copies the samples, so the buffer does not depend on the lifetime of
// data.
QAudioBuffer floatBuffer(const kvdtest::AudioData &data)
{
    QAudioFormat format;
    format.setSampleRate(data.sampleRate);
    format.setChannelCount(data.channels);
    format.setSampleFormat(QAudioFormat::Float);
    const QByteArray bytes(reinterpret_cast<const char *>(data.samples.constData()),
                           data.samples.size() * qsizetype(sizeof(float)));
    return QAudioBuffer(bytes, format);
}

} // namespace

void TestLevelMeter::measuresBuffers_data()
{
    QTest::addColumn<kvdtest::AudioData>("data");
    QTest::addColumn<float>("leftDb");
    QTest::addColumn<float>("rightDb");
    QTest::addColumn<bool>("leftClip");
    QTest::addColumn<bool>("rightClip");

    QTest::newRow("full-scale square: 0 dB, clip on both sides")
        << kvdtest::square(441, 20, 1.0) << 0.0f << 0.0f << true << true;
    QTest::newRow("silence: the -100 dB floor") << kvdtest::silence(20) << -100.0f << -100.0f << false << false;
    // A constant has RMS = peak; left and right are kept apart.
    QTest::newRow("channels kept apart") << kvdtest::stereoConstant(0.5f, -0.25f, 20) << -6.0206f << -12.0412f
                                         << false << false;
    QTest::newRow("mono drives both sides") << kvdtest::stereoConstant(0.5f, 0.5f, 20) << -6.0206f << -6.0206f
                                            << false << false;
    // A single channel has to be reported on both sides, not leave the right one at the floor.
    QTest::newRow("mono file, one channel") << kvdtest::square(100, 20, 0.5, 1) << -6.0206f << -6.0206f << false
                                            << false;
    // A sine's peak is above its RMS: the peak counts.
    QTest::newRow("sine: its peak") << kvdtest::sine(1000, 20, 0.5) << -6.0206f << -6.0206f << false << false;
    // The right side is exactly 1.0 and is expected to clip, so the limit itself counts as
    // clipping.
    QTest::newRow("above full scale: positive dB and clip")
        << kvdtest::stereoConstant(2.0f, 1.0f, 20) << 6.0206f << 0.0f << true << true;
}

void TestLevelMeter::measuresBuffers()
{
    QFETCH(kvdtest::AudioData, data);
    QFETCH(float, leftDb);
    QFETCH(float, rightDb);
    QFETCH(bool, leftClip);
    QFETCH(bool, rightClip);

    BufferLevels levels;
    QVERIFY(measureBuffer(floatBuffer(data), &levels));
    QVERIFY2(qAbs(levels.leftDb - leftDb) < 0.01f, qPrintable(QString::number(levels.leftDb)));
    QVERIFY2(qAbs(levels.rightDb - rightDb) < 0.01f, qPrintable(QString::number(levels.rightDb)));
    QCOMPARE(levels.leftClip, leftClip);
    QCOMPARE(levels.rightClip, rightClip);
}

// Each buffer has one reason to be turned down, so a failing row points at the check concerned.
void TestLevelMeter::buffersThatAreNotMeasured_data()
{
    QTest::addColumn<QAudioBuffer>("buffer");

    QAudioFormat int16;
    int16.setSampleRate(48000);
    int16.setChannelCount(2);
    int16.setSampleFormat(QAudioFormat::Int16);
    // 4800 bytes are 1200 whole stereo frames at a valid rate; only the sample format is at fault.
    QTest::newRow("16-bit integer samples") << QAudioBuffer(QByteArray(4800, '\x7f'), int16);

    QAudioFormat noRate;
    noRate.setChannelCount(2);
    noRate.setSampleFormat(QAudioFormat::Float);
    // The rate is never set and stays 0, while the 800 bytes would make 100 whole frames.
    QTest::newRow("no sample rate") << QAudioBuffer(QByteArray(800, '\0'), noRate);

    QAudioFormat stereo;
    stereo.setSampleRate(48000);
    stereo.setChannelCount(2);
    stereo.setSampleFormat(QAudioFormat::Float);
    // A stereo float frame takes 8 bytes, so 4 bytes hold only half of one.
    QTest::newRow("less than one frame") << QAudioBuffer(QByteArray(4, '\0'), stereo);
    QTest::newRow("empty buffer") << QAudioBuffer();
}

void TestLevelMeter::buffersThatAreNotMeasured()
{
    QFETCH(QAudioBuffer, buffer);
    BufferLevels levels;
    // The preset differs from what silence would give, so a write before the refusal is noticed.
    levels.leftDb = 1.5f; // must stay as it was
    QVERIFY(!measureBuffer(buffer, &levels));
    QCOMPARE(levels.leftDb, 1.5f);
}

void TestLevelMeter::releaseAfterBurst()
{
    // A louder buffer is taken at once.
    float level = smoothLevelDb(-70.0f, 0.0f);
    // Compared exactly: a rise is taken over whole, with no smoothing left in it.
    QCOMPARE(level, 0.0f);
    // Then each quieter buffer moves 12 % of the distance towards the new level.
    float expected = 0.0f;
    // The values run -4.8, -9.02, -12.74, -16.01 and -18.89, each step being 12 % of what is left
    // to -40.
    for (int i = 0; i < 5; ++i) {
        level = smoothLevelDb(level, -40.0f);
        expected = expected + 0.12f * (-40.0f - expected);
        QVERIFY2(qAbs(level - expected) < 1e-4f, qPrintable(QString::number(level)));
    }
    // A bound that does not lean on the loop's own formula: 1 - 0.88^5 is about 0.47, and 0.47 of
    // -40 is about -18.9.
    QVERIFY(level < -17.0f && level > -19.0f); // about 47 % of the way after five buffers
    // Silence afterwards keeps falling but a louder buffer jumps straight up again.
    QCOMPARE(smoothLevelDb(level, -3.0f), -3.0f);
}

void TestLevelMeter::glowFollowsTheAverage()
{
    QCOMPARE(smoothGlowDb(-60.0f, -10.0f), -10.0f);
    // The glow falls by 10 % of the distance: -10 + 0.1 * (-60 + 10) = -15. That is slower than
    // the 12 % of the level.
    QVERIFY(qAbs(smoothGlowDb(-10.0f, -60.0f) - (-15.0f)) < 1e-4f);
    QCOMPARE(smoothGlowDb(-20.0f, -20.0f), -20.0f);
}

KAVADECK_TEST_MAIN(TestLevelMeter)
#include "tst_levelmeter.moc"
