/*
 * Checks the audio mixer without a sound card or real time: each test writes a clip to a temporary
 * WAV file, lets an AudioPlayer decode it, and has the offline engine render an exact number of
 * frames. render() returns interleaved stereo floats, which are compared with the clip expanded by
 * stereo(). initTestCase() has to run first, since it creates the single engine that the tests
 * share. Decoding is waited for through signals, while playback moves on only as frames are
 * rendered, so positions, states and tap deliveries can be checked at chosen frames.
 */
#include <QAudioBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioLevels.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioTap.h"

using kvdtest::AudioData;

// Lets the arguments recorded by QSignalSpy be read back as these enums with value<>().
Q_DECLARE_METATYPE(QMediaPlayer::PlaybackState)
Q_DECLARE_METATYPE(QMediaPlayer::MediaStatus)

namespace {

// At this rate one millisecond is exactly 48 frames, so whole millisecond positions turn into
// frame numbers without rounding.
constexpr int Rate = 48000;
// Small limits so that a one-second file is already streamed past its kept start.
constexpr int HeadMs = 100;
// 250 ms is 12000 frames. The frame counts in the test rows are picked around this: 9000 and fewer
// are held whole, 13000 and more are streamed after the first 100 ms, which is 4800 frames.
constexpr int WholeMs = 250;

// Gives a clip the layout that render() returns, two floats per frame, so that both can be
// compared index by index. A mono sample goes to both sides: frame 5 of a mono clip gives
// samples[5] twice, while frame 5 of a stereo clip gives samples[10] and samples[11].
QVector<float> stereo(const AudioData &data)
{
    QVector<float> out;
    out.reserve(data.frames() * 2);
    for (int i = 0; i < data.frames(); ++i) {
        out.append(data.samples[i * data.channels]);
        out.append(data.samples[i * data.channels + (data.channels > 1 ? 1 : 0)]);
    }
    return out;
}

// Empty when `frames` frames of `actual` from `at` equal `expected` from `from` within `tolerance`.
QString mismatch(const QVector<float> &actual, int at, const QVector<float> &expected, int from, int frames,
                 float tolerance)
{
    // `at`, `from` and `frames` count frames but the vectors hold two samples per frame, hence the
    // doubling. With at = 3000 and i = 5 the sample compared is actual[6005], reported as frame
    // 3002, channel 1.
    for (int i = 0; i < frames * 2; ++i) {
        const int a = at * 2 + i;
        const int e = from * 2 + i;
        // Too few samples is a mismatch as well, so a render or a tap that delivers less than
        // expected can't pass.
        if (a >= actual.size() || e >= expected.size())
            return QStringLiteral("ran out of samples at frame %1").arg(i / 2);
        // With a tolerance of 0 the samples have to be equal, which the tests on float files rely
        // on.
        if (std::fabs(actual[a] - expected[e]) > tolerance)
            return QStringLiteral("frame %1 channel %2: %3, expected %4")
                .arg(at + i / 2).arg(i % 2).arg(actual[a]).arg(expected[e]);
    }
    return QString();
}

// Returns an empty string when the given frames are all exactly zero. Unlike mismatch() it stops
// quietly at the end of `actual`, so callers must have rendered at least at + frames frames for
// the whole range to be checked.
QString silent(const QVector<float> &actual, int at, int frames)
{
    for (int i = at * 2; i < (at + frames) * 2 && i < actual.size(); ++i) {
        if (actual[i] != 0.0f)
            return QStringLiteral("frame %1 is %2, expected silence").arg(i / 2).arg(actual[i]);
    }
    return QString();
}

// Frame i of a clip used where two voices must be told apart: a slow ramp unlike ramp()'s.
AudioData steps(int frames, float scale)
{
    // The left side climbs from -0.5 to just under 0.5 times `scale` over 4000 frames and then
    // starts again. With scale 0.8 frame 0 is -0.4, frame 2000 is 0 and frame 3999 is about 0.4.
    // The right side is the negative of the left, so swapped channels show up.
    AudioData data;
    data.sampleRate = Rate;
    data.channels = 2;
    data.samples.resize(frames * 2);
    for (int i = 0; i < frames; ++i) {
        data.samples[2 * i] = scale * float((i % 4000) - 2000) / 4000.0f;
        data.samples[2 * i + 1] = -data.samples[2 * i];
    }
    return data;
}

} // namespace

// The mixer rendered offline: what each player plays, sample by sample.
class TestAudioEngine : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this once before the other slots.
    void initTestCase();

    // Qt Test pairs a slot with the one of the same name plus _data and runs it once for each row
    // that one adds, so the two names have to be changed together.
    void voiceRendersSampleExact_data();
    void voiceRendersSampleExact();
    void twoVoicesSum();
    void loops_data();
    void loops();
    void loopSwitchedOffFinishesThePass();
    void loopSwitchedOnNearTheEndWraps();
    void endOfMediaAfterTheLastSample();
    void stopThenPlayStartsFromZero();
    void pauseThenPlayContinues();
    void setPosition_data();
    void setPosition();
    void positionsAreReportedWhilePlaying();
    void tapDeliversTheVoiceOwnSamples();
    void tapDeliversLevelsMeasuredInTheMixer_data();
    void tapDeliversLevelsMeasuredInTheMixer();
    void exchangeKeepsBothVoicesGoing_data();
    void exchangeKeepsBothVoicesGoing();
    void loadPassDeliversTheWholeFileOnce();
    void undecodableSourcesAreInvalid_data();
    void undecodableSourcesAreInvalid();
    void playBeforeLoadedStartsWhenReady();

private:
    // Float32 is the default because those samples reach the mixer unrounded and can be compared
    // exactly.
    QString file(const QString &name, const AudioData &data,
                 kvdtest::SampleFormat format = kvdtest::SampleFormat::Float32);
    // Returns true only when the player has decoded the file and reports LoadedMedia.
    bool load(AudioPlayer &player, const QString &path);

    QTemporaryDir m_dir;
    // Shared by the tests, so a voice still playing would be mixed into the next test's output.
    // The players are therefore locals of each test and are gone before the next one renders.
    AudioEngine *m_engine = nullptr;
};

void TestAudioEngine::initTestCase()
{
    // Registered before any spy is made, so that the spies can record signals carrying these
    // types.
    qRegisterMetaType<QMediaPlayer::PlaybackState>();
    qRegisterMetaType<QMediaPlayer::MediaStatus>();
    QVERIFY(m_dir.isValid());
    // Small limits keep the clips short while still taking both paths, held whole and streamed.
    // 200 ms of read-ahead is 9600 frames.
    AudioEngine::Options options;
    options.sampleRate = Rate;
    options.headMs = HeadMs;
    options.wholeFileMs = WholeMs;
    options.readAheadMs = 200;
    options.decodeTimeoutMs = 5000;
    m_engine = AudioEngine::createOffline(options);
    QVERIFY(m_engine);
    // The players are not given an engine by the tests, so the offline one has to be the one
    // instance() returns.
    QCOMPARE(AudioEngine::instance(), m_engine);
    QVERIFY(!AudioEngine::createOffline(options)); // one engine per process
    QCOMPARE(m_engine->format().sampleFormat(), QAudioFormat::Float);
}

QString TestAudioEngine::file(const QString &name, const AudioData &data, kvdtest::SampleFormat format)
{
    // A name used twice overwrites the earlier file. Rows that share a name therefore write the
    // same samples, or put what differs into the name.
    const QString path = m_dir.filePath(name);
    if (!kvdtest::writeWav(path, data, format))
        return QString();
    return path;
}

bool TestAudioEngine::load(AudioPlayer &player, const QString &path)
{
    // The spy exists before setSource() so that no signal can come ahead of it. wait() then runs
    // the event loop until the decoding ends or ten seconds have passed.
    QSignalSpy finished(&player, &AudioPlayer::sourceDecodeFinished);
    player.setSource(QUrl::fromLocalFile(path));
    return finished.wait(10000) && player.mediaStatus() == QMediaPlayer::LoadedMedia;
}

void TestAudioEngine::voiceRendersSampleExact_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("int16");
    // 4800 frames are 100 ms, below the 250 ms limit; the 60000 of the last row are 1250 ms, far
    // above it.
    QTest::newRow("stereo float, held whole") << 2 << 4800 << false;
    QTest::newRow("mono int16 plays on both sides") << 1 << 4800 << true;
    QTest::newRow("stereo float, streamed past its start") << 2 << 60000 << false;
}

void TestAudioEngine::voiceRendersSampleExact()
{
    QFETCH(int, channels);
    QFETCH(int, frames);
    QFETCH(bool, int16);
    AudioData data = kvdtest::ramp(frames, channels, Rate);
    if (channels == 2) {
        for (int i = 0; i < frames; ++i)
            data.samples[2 * i + 1] = -data.samples[2 * i]; // tell the channels apart
    }
    const QString path = file(QStringLiteral("exact-%1-%2-%3.wav").arg(channels).arg(frames).arg(int16), data,
                              int16 ? kvdtest::SampleFormat::Int16 : kvdtest::SampleFormat::Float32);
    AudioPlayer player;
    QVERIFY(load(player, path));
    // Whole milliseconds: 4800 frames give 100 and 60000 give 1250.
    QCOMPARE(player.duration(), qint64(frames) * 1000 / Rate);
    player.play();
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    // The 1000 frames beyond the clip show that the voice falls silent at its end and doesn't
    // repeat or leave a remainder.
    const QVector<float> out = m_engine->render(frames + 1000);
    // Writing 16-bit samples rounds them, so that row may be off by 1/16384, two steps of 1/32768.
    // Float rows must match exactly.
    const QString wrong = mismatch(out, 0, stereo(data), 0, frames, int16 ? 1.0f / 16384 : 0.0f);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    const QString tail = silent(out, frames, 1000);
    QVERIFY2(tail.isEmpty(), qPrintable(tail));
    QCOMPARE(player.mediaStatus(), QMediaPlayer::EndOfMedia);
}

void TestAudioEngine::twoVoicesSum()
{
    const AudioData a = kvdtest::stereoConstant(0.25f, -0.5f, 100, Rate);
    const AudioData b = kvdtest::ramp(2400, 2, Rate);
    AudioPlayer first, second;
    QVERIFY(load(first, file(QStringLiteral("sum-a.wav"), a)));
    QVERIFY(load(second, file(QStringLiteral("sum-b.wav"), b)));
    first.play();
    second.play();
    const QVector<float> out = m_engine->render(6000);
    const QVector<float> sa = stereo(a), sb = stereo(b);
    for (int i = 0; i < 6000 * 2; ++i) {
        // A clip counts as zero beyond its own end, so the second one drops out of the sum after
        // its 2400 frames, at i = 4800, and the other must go on undisturbed by that.
        const float expected = (i < sa.size() ? sa[i] : 0.0f) + (i < sb.size() ? sb[i] : 0.0f);
        QVERIFY2(std::fabs(out[i] - expected) < 1e-6f, qPrintable(QStringLiteral("sample %1").arg(i)));
    }
}

void TestAudioEngine::loops_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("loops");
    // Both lengths are run endless and with a fixed count, because a held clip and a streamed one
    // reach their start again in different ways.
    QTest::newRow("held whole, endless") << 3000 << int(QMediaPlayer::Infinite);
    QTest::newRow("held whole, twice") << 3000 << 2;
    QTest::newRow("streamed, endless") << 30000 << int(QMediaPlayer::Infinite);
    QTest::newRow("streamed, three times") << 30000 << 3;
}

void TestAudioEngine::loops()
{
    QFETCH(int, frames);
    QFETCH(int, loops);
    const AudioData data = steps(frames, 0.8f);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("loop-%1.wav").arg(frames), data)));
    player.setLoops(loops);
    QSignalSpy positions(&player, &AudioPlayer::positionChanged);
    player.play();
    // An endless loop has no last pass, so four are checked and the half pass rendered after them
    // must be the clip again. With a fixed count that same half pass must be silent.
    const int passes = loops == QMediaPlayer::Infinite ? 4 : loops;
    const QVector<float> out = m_engine->render(frames * passes + frames / 2);
    const QVector<float> expected = stereo(data);
    for (int pass = 0; pass < passes; ++pass) {
        // Zero tolerance from the first frame of every pass means that a single frame lost, added
        // or repeated at the seam fails the test.
        const QString wrong = mismatch(out, pass * frames, expected, 0, frames, 0.0f);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("pass %1: %2").arg(pass).arg(wrong)));
    }
    if (loops == QMediaPlayer::Infinite) {
        const QString wrong = mismatch(out, passes * frames, expected, 0, frames / 2, 0.0f);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    } else {
        const QString tail = silent(out, passes * frames, frames / 2);
        QVERIFY2(tail.isEmpty(), qPrintable(tail));
        QCOMPARE(player.mediaStatus(), QMediaPlayer::EndOfMedia);
    }
    // The position wraps back at every pass.
    int wraps = 0;
    // A report lower than the one before it marks a wrap. Two passes need at least one; the
    // endless case may show one more than passes - 1, since it is already in its fifth pass.
    for (int i = 1; i < positions.size(); ++i)
        wraps += positions.at(i).at(0).toLongLong() < positions.at(i - 1).at(0).toLongLong() ? 1 : 0;
    QVERIFY(wraps >= passes - 1);
}

void TestAudioEngine::loopSwitchedOffFinishesThePass()
{
    const int frames = 24000;
    const AudioData data = steps(frames, 0.5f);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("loop-off.wav"), data)));
    player.setLoops(QMediaPlayer::Infinite);
    player.play();
    // 30000 frames are the first pass and 6000 frames of the second. The 24000 rendered after the
    // loop is switched off are the remaining 18000 of that pass and 6000 of silence.
    QVector<float> out = m_engine->render(frames + 6000); // into the second pass
    player.setLoops(QMediaPlayer::Once);
    out += m_engine->render(frames);
    const QVector<float> expected = stereo(data);
    // Starts at the second pass, the one during which the loop was switched off: it has to play to
    // its end without a break at the switch.
    QString wrong = mismatch(out, frames, expected, 0, frames, 0.0f);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = silent(out, 2 * frames, 6000);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    QCOMPARE(player.mediaStatus(), QMediaPlayer::EndOfMedia);
}

void TestAudioEngine::loopSwitchedOnNearTheEndWraps()
{
    // Streamed, and its rest fits the stream's ring: loop goes on when the decoder is at (or past) the
    // end of the only pass it was asked for.
    const int frames = 13000;
    // 13000 frames are about 271 ms, just over the limit for being held whole. Past the kept 4800
    // frames only 8200 are left, fewer than the 9600 of read-ahead.
    const AudioData data = steps(frames, 0.5f);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("loop-on.wav"), data)));
    player.play();
    QVector<float> out = m_engine->render(frames - 500);
    player.setLoops(QMediaPlayer::Infinite);
    // The 500 frames left of the first pass plus two whole ones, so `out` holds exactly three
    // passes.
    out += m_engine->render(frames * 2 + 500);
    const QVector<float> expected = stereo(data);
    for (int pass = 0; pass < 3; ++pass) {
        const QString wrong = mismatch(out, pass * frames, expected, 0, frames, 0.0f);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("pass %1: %2").arg(pass).arg(wrong)));
    }
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
}

void TestAudioEngine::endOfMediaAfterTheLastSample()
{
    const int frames = 4321;
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("end.wav"), kvdtest::sine(440, 90, 0.5, 2, Rate))));
    QSignalSpy states(&player, &AudioPlayer::playbackStateChanged);
    QSignalSpy statuses(&player, &AudioPlayer::mediaStatusChanged);
    player.play();
    m_engine->render(frames - 1);
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    QCOMPARE(player.mediaStatus(), QMediaPlayer::BufferedMedia);
    // Emptied so that only what the last frame causes is counted: one state change and one status
    // change, not several.
    states.clear();
    statuses.clear();
    m_engine->render(1);
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(player.mediaStatus(), QMediaPlayer::EndOfMedia);
    QCOMPARE(states.size(), 1);
    QCOMPARE(statuses.size(), 1);
    // At its natural end the player stays at the full duration, whereas stop() takes the position
    // back to 0.
    QCOMPARE(player.position(), player.duration());
    // Played again after its end, it starts over.
    player.play();
    const QVector<float> again = m_engine->render(10);
    // Positions are in milliseconds and ten frames are less than one, so this tells a fresh start
    // from the duration the position stood at before.
    QVERIFY(player.position() < 10);
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    Q_UNUSED(again);
}

void TestAudioEngine::stopThenPlayStartsFromZero()
{
    const AudioData data = steps(12000, 0.6f);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("stop.wav"), data)));
    QSignalSpy stopped(&player, &AudioPlayer::playbackStateChanged);
    player.play();
    m_engine->render(3000);
    player.stop();
    QCOMPARE(player.position(), qint64(0));
    // play() has been recorded too, so it is the last entry that must be the stop.
    QCOMPARE(stopped.last().at(0).value<QMediaPlayer::PlaybackState>(), QMediaPlayer::StoppedState);
    const QString quiet = silent(m_engine->render(500), 0, 500);
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet));
    player.play();
    // Must begin with frame 0 again, not with frame 3000 where the voice was stopped.
    const QVector<float> out = m_engine->render(2000);
    const QString wrong = mismatch(out, 0, stereo(data), 0, 2000, 0.0f);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestAudioEngine::pauseThenPlayContinues()
{
    const AudioData data = steps(30000, 0.6f); // streamed: the pause holds the stream too
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("pause.wav"), data)));
    player.play();
    // 7000 frames lie beyond the kept 4800, so the pause falls in the streamed part.
    QVector<float> out = m_engine->render(7000);
    player.pause();
    QCOMPARE(player.playbackState(), QMediaPlayer::PausedState);
    // Rendered while paused and left out of `out`. The 7000 frames before it and the 23000 after
    // it must join into the unbroken clip of 30000.
    const QString quiet = silent(m_engine->render(2000), 0, 2000);
    QVERIFY2(quiet.isEmpty(), qPrintable(quiet));
    // The position stays where the pause began: 7000 frames are 145 ms after rounding down, and
    // the 2000 silent ones don't count.
    QCOMPARE(player.position(), qint64(7000) * 1000 / Rate);
    player.play();
    out += m_engine->render(23000);
    const QString wrong = mismatch(out, 0, stereo(data), 0, 30000, 0.0f);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestAudioEngine::setPosition_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("positionMs");
    QTest::addColumn<bool>("whilePlaying");
    // The kept start ends at 100 ms, so 40 ms lies inside it and 500 ms, frame 24000, has to come
    // from the decoder. The rows that seek while playing go forward to frame 28800 and back from
    // frame 1000 to 960.
    QTest::newRow("held whole, before play") << 9000 << 50 << false;
    QTest::newRow("streamed, inside the kept start") << 40000 << 40 << false;
    QTest::newRow("streamed, beyond the kept start") << 40000 << 500 << false;
    QTest::newRow("streamed, while playing") << 40000 << 600 << true;
    QTest::newRow("held whole, while playing") << 9000 << 20 << true;
}

void TestAudioEngine::setPosition()
{
    QFETCH(int, frames);
    QFETCH(int, positionMs);
    QFETCH(bool, whilePlaying);
    const AudioData data = steps(frames, 0.7f);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("seek-%1.wav").arg(frames), data)));
    if (whilePlaying) {
        player.play();
        m_engine->render(1000);
    }
    player.setPosition(positionMs);
    // The new position is reported at once, before anything is rendered from it.
    QCOMPARE(player.position(), qint64(positionMs));
    // Also called when the player is already playing, where it must not disturb the position just
    // set.
    player.play();
    // Multiplied before dividing; at 48 frames per millisecond the result is exact, so 500 ms is
    // frame 24000 and the remaining 16000 frames are compared.
    const int from = positionMs * Rate / 1000;
    const QVector<float> out = m_engine->render(frames - from);
    const QString wrong = mismatch(out, 0, stereo(data), from, frames - from, 0.0f);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestAudioEngine::positionsAreReportedWhilePlaying()
{
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("positions.wav"), kvdtest::sine(220, 2000, 0.3, 2, Rate))));
    QSignalSpy positions(&player, &AudioPlayer::positionChanged);
    player.play();
    m_engine->render(Rate); // one second
    // Allows for a report about every 50 ms, some 20 in the rendered second.
    QVERIFY(positions.size() >= 15);
    QVERIFY(positions.size() <= 25);
    qint64 previous = 0;
    for (const auto &report : positions) {
        const qint64 ms = report.at(0).toLongLong();
        // Reports must rise strictly and the first must be above 0, so a repeated position fails.
        QVERIFY(ms > previous);
        QVERIFY(ms - previous <= 70);
        previous = ms;
    }
    QVERIFY(previous >= 950);
    // position() is exact to the rendered frame even when the last report is up to 50 ms old.
    QCOMPARE(player.position(), qint64(1000));
}

void TestAudioEngine::tapDeliversTheVoiceOwnSamples()
{
    const AudioData a = steps(6000, 0.4f);
    const AudioData b = kvdtest::stereoConstant(0.1f, 0.2f, 200, Rate);
    AudioPlayer first, second;
    AudioTap tapA, tapB;
    first.setAudioBufferOutput(&tapA);
    second.setAudioBufferOutput(&tapB);
    QVERIFY(load(first, file(QStringLiteral("tap-a.wav"), a)));
    QVERIFY(load(second, file(QStringLiteral("tap-b.wav"), b)));
    QVector<float> heardA, heardB;
    // Makes a slot that appends to one given vector. The vector is captured by reference and must
    // outlive the rendering. A failing QCOMPARE leaves only the slot, before the samples are read
    // as floats, but still marks the test as failed.
    const auto collect = [](QVector<float> &into) {
        return [&into](const QAudioBuffer &buffer) {
            QCOMPARE(buffer.format().sampleFormat(), QAudioFormat::Float);
            QCOMPARE(buffer.format().channelCount(), 2);
            QCOMPARE(buffer.format().sampleRate(), Rate);
            const float *data = buffer.constData<float>();
            for (qsizetype i = 0; i < buffer.sampleCount(); ++i)
                into.append(data[i]);
        };
    };
    connect(&tapA, &AudioTap::audioBufferReceived, this, collect(heardA));
    connect(&tapB, &AudioTap::audioBufferReceived, this, collect(heardB));
    first.play();
    second.play();
    m_engine->render(12000);
    // 12000 frames were rendered but the voice has 6000: the tap gets the clip alone, without the
    // silence after it and without the other voice.
    QCOMPARE(heardA.size(), 6000 * 2);
    QCOMPARE(heardB.size(), b.frames() * 2);
    QString wrong = mismatch(heardA, 0, stereo(a), 0, 6000, 0.0f);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    wrong = mismatch(heardB, 0, stereo(b), 0, b.frames(), 0.0f);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestAudioEngine::tapDeliversLevelsMeasuredInTheMixer_data()
{
    QTest::addColumn<int>("frames");
    // 6100 frames are 12 blocks of 480 and a last one of 340; 30000 are 62 blocks and a half one.
    QTest::newRow("held whole, ends inside a block") << 6100;
    QTest::newRow("streamed past its start") << 30000;
}

void TestAudioEngine::tapDeliversLevelsMeasuredInTheMixer()
{
    QFETCH(int, frames);
    // Loud and quiet stretches and a clipped one, so every block measures differently.
    AudioData data = steps(frames, 0.9f);
    for (int i = 0; i < frames; ++i) {
        // Makes the left side quiet in every third stretch of 700 frames, first in frames 700 to
        // 1399. The clipped frames 1200 to 1209 are on the right side only, so mixed-up channels
        // would show.
        if ((i / 700) % 3 == 1)
            data.samples[2 * i] *= 0.05f;
        if (i >= 1200 && i < 1210)
            data.samples[2 * i + 1] = 1.0f;
    }
    AudioPlayer player;
    AudioTap tap;
    // Set before playback, since this test expects no sample buffer at all from the tap.
    tap.setDelivery(AudioTap::Levels);
    player.setAudioBufferOutput(&tap);
    QVERIFY(load(player, file(QStringLiteral("levels-%1.wav").arg(frames), data)));
    QList<BufferLevels> heard;
    int reports = 0;
    bool samplesSeen = false;
    connect(&tap, &AudioTap::levelsReceived, this, [&](const QList<BufferLevels> &blocks) {
        heard += blocks;
        ++reports;
    });
    connect(&tap, &AudioTap::audioBufferReceived, this, [&] { samplesSeen = true; });
    player.play();
    m_engine->render(frames + 2000);
    QVERIFY(!samplesSeen); // numbers only

    // One record per 10 ms of the voice, the last one for what was left, each what a pad would
    // measure of those samples as one buffer.
    const int block = Rate / 100;
    // Rounds up so that the unfinished last block counts: (6100 + 479) / 480 is 13.
    const int expectedBlocks = (frames + block - 1) / block;
    QCOMPARE(int(heard.size()), expectedBlocks);
    const QVector<float> samples = stereo(data);
    for (int b = 0; b < expectedBlocks; ++b) {
        BufferLevels expected;
        // 480 for each full block; for 6100 frames the last one gets 6100 - 5760 = 340.
        const int n = std::min(block, frames - b * block);
        QVERIFY(measureFloatSamples(samples.constData() + b * block * 2, n, 2, &expected));
        const BufferLevels &got = heard.at(b);
        QVERIFY2(std::fabs(got.leftDb - expected.leftDb) < 1e-4f && std::fabs(got.rightDb - expected.rightDb) < 1e-4f
                     && got.leftClip == expected.leftClip && got.rightClip == expected.rightClip,
                 qPrintable(QStringLiteral("block %1: %2/%3 dB, expected %4/%5 dB")
                                .arg(b).arg(got.leftDb).arg(got.rightDb).arg(expected.leftDb).arg(expected.rightDb)));
    }
    // The clipped frames 1200 to 1209 fall in block 2, frames 960 to 1439. The flag belongs to
    // that block alone and must be gone in the next.
    QVERIFY(heard.at(2).rightClip);
    QVERIFY(!heard.at(3).rightClip);
    // Handed over a few blocks at a time: about 30 reports a second, not one per block.
    QVERIFY2(reports <= expectedBlocks / 3 + 2, qPrintable(QString::number(reports)));
    // For 13 blocks between 2 and 6 reports are accepted, for 63 between 12 and 23.
    QVERIFY(reports >= expectedBlocks / 5);
}

void TestAudioEngine::exchangeKeepsBothVoicesGoing_data()
{
    QTest::addColumn<bool>("secondPaused");
    QTest::addColumn<int>("frames");
    // The longer clips are above the 12000-frame limit, so there the exchange has to carry a
    // running stream along. No row reaches the end of a clip, as y gets to frame 6500 at most.
    QTest::newRow("both playing, held whole") << false << 9000;
    QTest::newRow("both playing, streamed") << false << 40000;
    QTest::newRow("one paused, streamed") << true << 40000;
}

void TestAudioEngine::exchangeKeepsBothVoicesGoing()
{
    QFETCH(bool, secondPaused);
    QFETCH(int, frames);
    const AudioData x = steps(frames, 0.3f);
    const AudioData y = kvdtest::ramp(frames, 2, Rate, 0.4);
    AudioPlayer a, b;
    AudioTap tapA;
    a.setAudioBufferOutput(&tapA);
    const QString pathX = file(QStringLiteral("swap-x-%1.wav").arg(frames), x);
    const QString pathY = file(QStringLiteral("swap-y-%1.wav").arg(frames), y);
    QVERIFY(load(a, pathX));
    QVERIFY(load(b, pathY));
    // Only this player loops, so that the loop setting can be seen moving with its voice.
    a.setLoops(QMediaPlayer::Infinite);
    b.play();
    m_engine->render(1500); // y leads x by 1500 frames
    if (secondPaused)
        b.pause();
    a.play();
    QVector<float> out = m_engine->render(2000);
    QVector<float> tapped;
    // Connected after the first 2000 frames, so that `tapped` starts exactly at the exchange.
    connect(&tapA, &AudioTap::audioBufferReceived, this, [&tapped](const QAudioBuffer &buffer) {
        const float *data = buffer.constData<float>();
        for (qsizetype i = 0; i < buffer.sampleCount(); ++i)
            tapped.append(data[i]);
    });

    AudioPlayer::exchangeVoices(&a, &b);
    QCOMPARE(a.source(), QUrl::fromLocalFile(pathY));
    QCOMPARE(b.source(), QUrl::fromLocalFile(pathX));
    // Source, loop count, state and position all follow the voice to the other player.
    QCOMPARE(a.loops(), int(QMediaPlayer::Once));
    QCOMPARE(b.loops(), int(QMediaPlayer::Infinite));
    QCOMPARE(b.playbackState(), QMediaPlayer::PlayingState);
    QCOMPARE(a.playbackState(), secondPaused ? QMediaPlayer::PausedState : QMediaPlayer::PlayingState);
    QCOMPARE(b.position(), qint64(2000) * 1000 / Rate);
    // y had 1500 frames before x started and 2000 more along with it, so 3500; if it was paused it
    // still stands at 1500.
    QCOMPARE(a.position(), qint64(secondPaused ? 1500 : 3500) * 1000 / Rate);
    out += m_engine->render(3000);

    // The mix goes on as if nothing happened: x from its start, y on from 1500 frames (or silent
    // while paused).
    const QVector<float> sx = stereo(x), sy = stereo(y);
    for (int i = 0; i < 5000; ++i) {
        // -1 marks a paused y, which adds nothing to the sum. Otherwise output frame i holds y's
        // frame 1500 + i, across the exchange at i = 2000 as well.
        const int yFrame = secondPaused ? -1 : 1500 + i;
        for (int c = 0; c < 2; ++c) {
            const float expected = sx[i * 2 + c] + (yFrame >= 0 ? sy[yFrame * 2 + c] : 0.0f);
            QVERIFY2(std::fabs(out[i * 2 + c] - expected) < 1e-6f,
                     qPrintable(QStringLiteral("frame %1: %2, expected %3").arg(i).arg(out[i * 2 + c]).arg(expected)));
        }
    }
    // The first player's tap now carries y, the voice it holds after the exchange.
    if (secondPaused) {
        // A paused voice delivers nothing to its tap. Once played it must go on from frame 1500,
        // where it was paused before the exchange.
        QVERIFY(tapped.isEmpty());
        a.play();
        m_engine->render(1000);
        const QString wrong = mismatch(tapped, 0, sy, 1500, 1000, 0.0f);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    } else {
        // The tap was connected when y stood at frame 3500 and 3000 frames were rendered since.
        const QString wrong = mismatch(tapped, 0, sy, 3500, 3000, 0.0f);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    }
}

void TestAudioEngine::loadPassDeliversTheWholeFileOnce()
{
    // The pass reports the file's waveform (computed where it was decoded) and length, then its end.
    const int frames = 30000;
    AudioPlayer player;
    // All spies are made before setSource(), because LoadingMedia is expected as soon as that call
    // returns.
    QSignalSpy waveforms(&player, &AudioPlayer::sourceWaveformReady);
    QSignalSpy finished(&player, &AudioPlayer::sourceDecodeFinished);
    QSignalSpy failed(&player, &AudioPlayer::sourceDecodeFailed);
    QSignalSpy statuses(&player, &AudioPlayer::mediaStatusChanged);
    player.setSource(QUrl::fromLocalFile(file(QStringLiteral("pass.wav"), steps(frames, 0.5f))));
    QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadingMedia);
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(waveforms.size(), 1);
    const QList<float> waveform = waveforms.at(0).at(0).value<QList<float>>();
    QCOMPARE(waveform.size(), 220);
    // The waveform is scaled to its own peak: this clip reaches only 0.25, yet the highest point
    // must be 1.
    QCOMPARE(*std::max_element(waveform.cbegin(), waveform.cend()), 1.0f);
    QCOMPARE(player.analysis().waveform, waveform);
    QCOMPARE(player.analysis().frames, qint64(frames));
    QCOMPARE(statuses.first().at(0).value<QMediaPlayer::MediaStatus>(), QMediaPlayer::LoadingMedia);
    QCOMPARE(statuses.last().at(0).value<QMediaPlayer::MediaStatus>(), QMediaPlayer::LoadedMedia);
    QCOMPARE(player.duration(), qint64(frames) * 1000 / Rate);
}

void TestAudioEngine::undecodableSourcesAreInvalid_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("junk");
    QTest::addColumn<int>("error");
    QTest::newRow("missing file") << QStringLiteral("nothing-here.wav") << false << int(QMediaPlayer::ResourceError);
    QTest::newRow("not audio") << QStringLiteral("junk.wav") << true << int(QMediaPlayer::FormatError);
}

void TestAudioEngine::undecodableSourcesAreInvalid()
{
    QFETCH(QString, name);
    QFETCH(bool, junk);
    QFETCH(int, error);
    const QString path = m_dir.filePath(name);
    // Only the second row writes a file. In the first the path stays empty on disk, which must
    // give a different error code.
    if (junk)
        QVERIFY(kvdtest::writeJunk(path));
    AudioPlayer player;
    QSignalSpy errors(&player, &AudioPlayer::errorOccurred);
    QSignalSpy failed(&player, &AudioPlayer::sourceDecodeFailed);
    player.setSource(QUrl::fromLocalFile(path));
    QVERIFY(errors.wait(5000));
    QCOMPARE(player.mediaStatus(), QMediaPlayer::InvalidMedia);
    QCOMPARE(int(player.error()), error);
    QVERIFY(!player.errorString().isEmpty());
    // Both signals are expected for one failure, and the failed one exactly once.
    QCOMPARE(failed.size(), 1);
    player.play(); // nothing to play
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
}

void TestAudioEngine::playBeforeLoadedStartsWhenReady()
{
    const AudioData data = steps(6000, 0.5f);
    AudioPlayer player;
    player.setSource(QUrl::fromLocalFile(file(QStringLiteral("early.wav"), data)));
    player.play();
    // The state is already PlayingState while the file is still loading; the wish to play is kept
    // until there is something to play.
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    // Nothing is rendered until the player reports BufferedMedia, so the first frame rendered must
    // be frame 0 of the clip. The wait runs the event loop, through which the loading is reported.
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::BufferedMedia, 10000);
    const QVector<float> out = m_engine->render(6000);
    const QString wrong = mismatch(out, 0, stereo(data), 0, 6000, 0.0f);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

// The moc output is included after it because the Q_OBJECT class is defined in this .cpp and not
// in a header.
KAVADECK_TEST_MAIN(TestAudioEngine)
#include "tst_audioengine.moc"
