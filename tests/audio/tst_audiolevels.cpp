/*
 * Renders short WAV files through an offline AudioEngine and compares the output with values
 * computed from the same samples. A case usually writes a file, loads it into an AudioPlayer, sets
 * gain, fade, trim or queue, and then pulls frames with render, so time advances by the frames
 * asked for and frame positions can be checked exactly. All cases share one engine, so its output
 * gain and limiter state would carry over if cleanup did not reset them. The last case feeds
 * AudioLevelSum directly and needs no player.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <limits>

#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioLevels.h"
#include "audio/AudioLimiter.h"
#include "audio/AudioPlayer.h"

using kvdtest::AudioData;

Q_DECLARE_METATYPE(QMediaPlayer::PlaybackState)
Q_DECLARE_METATYPE(QMediaPlayer::MediaStatus)

namespace {

// Times turn into frames at 48 per millisecond: the 100 ms head is 4800 frames, the 250 ms limit
// 12000, and one block 480.
constexpr int Rate = 48000;
constexpr int HeadMs = 100;  // a file longer than WholeMs is streamed past its first 100 ms
constexpr int WholeMs = 250;
constexpr double HalfPi = 1.57079632679489661923;
constexpr int Block = Rate / 100; // what the offline engine mixes at a time

// Frame i holds a value of its own on each side, so a wrong frame shows.
AudioData numbered(int frames)
{
    AudioData data;
    data.sampleRate = Rate;
    data.channels = 2;
    data.samples.resize(frames * 2);
    for (int i = 0; i < frames; ++i) {
        // Runs from 0.00008 at frame 0 to 0.4 at frame 4999, then repeats. It is never zero, so a
        // dropped frame can't pass for a right one, and it stays low enough for the limiter to
        // leave it alone.
        data.samples[2 * i] = 0.4f * float((i % 5000) + 1) / 5000.0f;
        // The mirrored sign makes swapped sides visible.
        data.samples[2 * i + 1] = -data.samples[2 * i];
    }
    return data;
}

// Takes interleaved stereo and looks at both sides together. A range past the end of the buffer is
// cut short, and an empty one gives 0.
float peakOf(const QVector<float> &samples, int fromFrame, int toFrame)
{
    float peak = 0.0f;
    for (int i = fromFrame * 2; i < toFrame * 2 && i < samples.size(); ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    return peak;
}

// Empty when frames [from, to) of `out` are all zero.
QString silent(const QVector<float> &out, int from, int to)
{
    // The comparison is exact, with no tolerance for a faint tail. An empty range passes, which
    // the back-to-back case relies on when its gap is 0 frames. Frames beyond the buffer are not
    // looked at.
    for (int i = from * 2; i < to * 2 && i < out.size(); ++i) {
        if (out[i] != 0.0f)
            return QStringLiteral("frame %1 is %2, expected silence").arg(i / 2).arg(out[i]);
    }
    return QString();
}

} // namespace

// Levels, fades, trims, crossfades and the output stage of the mixer, rendered offline sample by sample.
class TestAudioLevels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void gainScalesTheVoice_data();
    void gainScalesTheVoice();
    void gainChangedWhilePlayingMovesSmoothly();
    void fadeInFollowsTheSineCurve();
    void fadeOutFollowsTheCurveAndStops();
    void secondStopDuringAFadeCuts();
    void trimPlaysExactlyItsPart_data();
    void trimPlaysExactlyItsPart();
    void crossfadeOverlapsWithBothCurves();
    void stepsFollowWithAGapOrBackToBack_data();
    void stepsFollowWithAGapOrBackToBack();
    void queuedStepTakenBackNeverSounds();
    void outputGainScalesTheMix();
    void limiterKeepsFivePadsBelowFullScale();
    void limiterIsTransparentBelowItsThreshold();
    void stereoMeteringMatchesThePlainSums_data();
    void stereoMeteringMatchesThePlainSums();

private:
    QString file(const QString &name, const AudioData &data);
    bool load(AudioPlayer &player, const QString &path);

    QTemporaryDir m_dir;
    // Created once in initTestCase and used by all cases, so whatever a case changes on it must be
    // undone in cleanup.
    AudioEngine *m_engine = nullptr;
};

void TestAudioLevels::initTestCase()
{
    // QSignalSpy keeps signal arguments as QVariant, so the enums have to be known to the
    // meta-type system before a spy records them.
    qRegisterMetaType<QMediaPlayer::PlaybackState>();
    qRegisterMetaType<QMediaPlayer::MediaStatus>();
    QVERIFY(m_dir.isValid());
    // The low limits let very short files reach both ways of playing: 9600 frames (200 ms) are
    // held whole, while 20000 frames (about 417 ms) are streamed after their head.
    AudioEngine::Options options;
    options.sampleRate = Rate;
    options.headMs = HeadMs;
    options.wholeFileMs = WholeMs;
    options.readAheadMs = 200;
    options.decodeTimeoutMs = 5000;
    m_engine = AudioEngine::createOffline(options);
    QVERIFY(m_engine);
}

void TestAudioLevels::cleanup()
{
    // The gain is set before rendering because it moves to a new value over some frames. The
    // second rendered next gives it time to arrive before another case compares samples.
    m_engine->setOutputGain(1.0f);
    m_engine->render(Rate); // every voice of the last case has ended or been stopped, the limiter rests
}

QString TestAudioLevels::file(const QString &name, const AudioData &data)
{
    const QString path = m_dir.filePath(name);
    // Float32 keeps the samples exactly as generated, so the cases can compare output with `data`
    // without allowing for rounding to integers. An empty path means that the write failed.
    if (!kvdtest::writeWav(path, data, kvdtest::SampleFormat::Float32))
        return QString();
    return path;
}

bool TestAudioLevels::load(AudioPlayer &player, const QString &path)
{
    // The spy is connected before setSource so that it covers the whole load. wait runs the event
    // loop for up to 10 s, and the status check then rejects a decode that finished without
    // leaving the player ready.
    QSignalSpy finished(&player, &AudioPlayer::sourceDecodeFinished);
    player.setSource(QUrl::fromLocalFile(path));
    return finished.wait(10000) && player.mediaStatus() == QMediaPlayer::LoadedMedia;
}

void TestAudioLevels::gainScalesTheVoice_data()
{
    QTest::addColumn<double>("gainDb");
    QTest::addColumn<float>("factor");
    // The factor is 10^(gainDb / 20): -6.0206 / 20 is -0.30103, which gives 0.5, and -60 / 20 is
    // -3, which gives 0.001.
    QTest::newRow("-6.02 dB halves") << -6.0206 << 0.5f;
    // The 4800 frames peak at 0.384, so doubling reaches 0.768, still under the limiter's ceiling
    // of about 0.891. A louder signal here would measure the limiter as well as the gain.
    QTest::newRow("+6.02 dB doubles") << 6.0206 << 2.0f;
    QTest::newRow("-60 dB, a thousandth") << -60.0 << 0.001f;
}

void TestAudioLevels::gainScalesTheVoice()
{
    QFETCH(double, gainDb);
    QFETCH(float, factor);
    const AudioData data = numbered(4800);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("gain.wav"), data)));
    // Set before play, so frame 0 must already be at the new level. A change during playback
    // glides instead, which the next case covers.
    player.setGainDb(gainDb);
    player.play();
    const QVector<float> out = m_engine->render(4800);
    for (int i = 0; i < 4800 * 2; ++i) {
        const float expected = data.samples[i] * factor;
        QVERIFY2(std::fabs(out[i] - expected) <= 1e-4f * std::max(1.0f, factor),
                 qPrintable(QStringLiteral("sample %1: %2, expected %3").arg(i).arg(out[i]).arg(expected)));
    }
}

void TestAudioLevels::gainChangedWhilePlayingMovesSmoothly()
{
    const AudioData data = kvdtest::stereoConstant(0.5f, 0.5f, 1000, Rate);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("gain-live.wav"), data)));
    player.play();
    // Two blocks bring the voice to its steady level first, so the movement measured below comes
    // from the gain change alone.
    QVector<float> out = m_engine->render(Block * 2);
    QCOMPARE(out.last(), 0.5f);
    player.setGainDb(-6.0206);
    out = m_engine->render(Block * 4);
    // No jump: from one frame to the next the level moves by a small step only, and it gets there.
    float largestStep = 0.0f;
    // Compares neighbouring frames on the left side. The level has 0.25 to travel and may move by
    // less than 0.0025 per frame, so the glide must take more than 100 frames. It has four blocks,
    // 1920 frames, to arrive.
    for (int i = 1; i < Block * 4; ++i)
        largestStep = std::max(largestStep, std::fabs(out[2 * i] - out[2 * (i - 1)]));
    QVERIFY2(largestStep < 0.25f / 100, qPrintable(QString::number(largestStep)));
    // Covers the seam between the two renders, which the loop above can't see: the first frame
    // after the change must still be close to the old level.
    QVERIFY(std::fabs(out[0] - 0.5f) < 0.01f);
    QVERIFY(std::fabs(out.last() - 0.25f) < 1e-4f);
}

void TestAudioLevels::fadeInFollowsTheSineCurve()
{
    const AudioData data = kvdtest::stereoConstant(0.5f, -0.5f, 1000, Rate);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("fade-in.wav"), data)));
    player.setFadeInMs(250);
    player.play();
    const QVector<float> out = m_engine->render(Rate / 2);
    const int n = Rate / 4;
    // A step of 97 shares no factor with the 480-frame block, so the checked frames fall at
    // varying places within the blocks. Halfway, near k = 6000 of 12000, the expected value is 0.5
    // * sin(45°), about 0.354.
    for (int k = 0; k < n; k += 97) {
        const float expected = 0.5f * float(std::sin(HalfPi * k / n));
        QVERIFY2(std::fabs(out[2 * k] - expected) < 1e-5f, qPrintable(QStringLiteral("frame %1").arg(k)));
        QVERIFY(std::fabs(out[2 * k + 1] + expected) < 1e-5f);
    }
    // The first frame after the fade is already at full level, so the curve has to end at frame
    // 12000.
    QCOMPARE(out[2 * n], 0.5f);
    QCOMPARE(out[2 * (Rate / 2 - 1)], 0.5f);
}

void TestAudioLevels::fadeOutFollowsTheCurveAndStops()
{
    const AudioData data = kvdtest::stereoConstant(0.5f, -0.5f, 2000, Rate);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("fade-out.wav"), data)));
    QSignalSpy fading(&player, &AudioPlayer::fadingChanged);
    QSignalSpy states(&player, &AudioPlayer::playbackStateChanged);
    player.play();
    // Plays 250 ms at full level first. The fade then starts with the next rendered frame, which
    // is why k = 0 below is frame 0 of the new buffer and expects cos(0) * 0.5 = 0.5.
    m_engine->render(Rate / 4);
    player.fadeOut(500);
    QVERIFY(player.isFading());
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState); // it sounds on while it fades
    const int n = Rate / 2;
    const QVector<float> out = m_engine->render(Rate);
    for (int k = 0; k < n; k += 101) {
        const float expected = 0.5f * float(std::cos(HalfPi * k / n));
        QVERIFY2(std::fabs(out[2 * k] - expected) < 1e-5f,
                 qPrintable(QStringLiteral("frame %1: %2, expected %3").arg(k).arg(out[2 * k]).arg(expected)));
    }
    // Two frames before the end the curve is at about 0.000065, small but not zero, so a fade that
    // stopped early would fail here.
    QVERIFY(out[2 * (n - 2)] > 0.0f);
    const QString tail = silent(out, n + 1, Rate); // silent at 500 ms, well within one block
    QVERIFY2(tail.isEmpty(), qPrintable(tail));
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia); // a stop, not the end of the file
    QVERIFY(!player.isFading());
    // One change when the fade begins and one when it ends.
    QCOMPARE(fading.size(), 2);
    QCOMPARE(states.size(), 2); // playing, stopped
}

void TestAudioLevels::secondStopDuringAFadeCuts()
{
    const AudioData data = kvdtest::stereoConstant(0.5f, 0.5f, 3000, Rate);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("fade-cut.wav"), data)));
    player.play();
    m_engine->render(Block);
    player.fadeOut(1000);
    QVector<float> out = m_engine->render(Rate / 4);
    // A quarter of the way through the fade the level is 0.5 * cos(22.5°), about 0.46.
    QVERIFY(out.last() > 0.3f && out.last() < 0.5f); // well into the fade
    // During a running fade the same call stops at once instead of starting another. The state is
    // checked before anything is rendered, so the stop can't depend on the mixer's next block.
    player.fadeOut(1000);
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(!player.isFading());
    out = m_engine->render(Rate / 4);
    const QString wrong = silent(out, 0, Rate / 4);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestAudioLevels::trimPlaysExactlyItsPart_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("startMs");
    QTest::addColumn<int>("endMs");
    QTest::addColumn<int>("loops");
    // 50 to 150 ms are file frames 2400 to 7199, so a pass is 4800 frames long.
    QTest::newRow("held whole, once") << 9600 << 50 << 150 << 1;
    QTest::newRow("held whole, looping") << 9600 << 50 << 150 << 3;
    // The start at frame 1920 lies inside the 4800 kept frames, but the end at 28800 does not, so
    // playback has to cross from the head into the stream without losing or repeating a frame.
    QTest::newRow("streamed, start within the kept head") << 96000 << 40 << 600 << 1;
    // The start at frame 48000 is far past the kept head, so going back for another pass can't be
    // served from it.
    QTest::newRow("streamed, looping beyond the kept head") << 96000 << 1000 << 1500 << 3;
    QTest::newRow("end 0 is the file's end") << 9600 << 100 << 0 << 2;
}

void TestAudioLevels::trimPlaysExactlyItsPart()
{
    QFETCH(int, frames);
    QFETCH(int, startMs);
    QFETCH(int, endMs);
    QFETCH(int, loops);
    const AudioData data = numbered(frames);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("trim-%1.wav").arg(frames), data)));
    player.setTrim(startMs, endMs);
    player.setLoops(loops);
    player.play();
    const int start = startMs * Rate / 1000;
    // For the last row the start is frame 4800 and the end is the file's 9600, which makes two
    // passes of 4800 frames.
    const int end = endMs > 0 ? endMs * Rate / 1000 : frames;
    const int length = end - start;
    // The extra 100 ms shows whether anything sounds after the last pass.
    const QVector<float> out = m_engine->render(length * loops + Rate / 10);
    for (int pass = 0; pass < loops; ++pass) {
        for (int k = 0; k < length; ++k) {
            // Passes are expected to join with no gap: frame 0 of the second pass directly follows
            // the last frame of the first. The comparison below is exact, since at unity gain the
            // samples should come through unchanged.
            const int at = pass * length + k;
            const float expected = data.samples[2 * (start + k)];
            if (out[2 * at] != expected || out[2 * at + 1] != -expected)
                QFAIL(qPrintable(QStringLiteral("pass %1 frame %2: %3, expected file frame %4 (%5)")
                                     .arg(pass).arg(k).arg(out[2 * at]).arg(start + k).arg(expected)));
        }
    }
    const QString tail = silent(out, length * loops, length * loops + Rate / 10);
    QVERIFY2(tail.isEmpty(), qPrintable(tail));
    QCOMPARE(player.mediaStatus(), QMediaPlayer::EndOfMedia);
}

void TestAudioLevels::crossfadeOverlapsWithBothCurves()
{
    // The step before on the left, the next one on the right: each curve can be read on its own side.
    const AudioData before = kvdtest::stereoConstant(0.5f, 0.0f, 1500, Rate);
    const AudioData next = kvdtest::stereoConstant(0.0f, 0.5f, 2000, Rate);
    AudioPlayer first, second;
    QVERIFY(load(first, file(QStringLiteral("xfade-a.wav"), before)));
    QVERIFY(load(second, file(QStringLiteral("xfade-b.wav"), next)));
    QSignalSpy started(&second, &AudioPlayer::startedFromQueue);
    first.play();
    // A negative offset overlaps: the second player starts 1000 ms before the first one's end, at
    // frame 72000 - 48000 = 24000. Until then it counts as queued, but its playback state stays
    // stopped.
    QVERIFY(second.queueAfter(&first, -1000));
    QVERIFY(second.isQueued());
    QCOMPARE(second.playbackState(), QMediaPlayer::StoppedState);
    const QVector<float> out = m_engine->render(Rate * 3);
    const int overlapStart = Rate / 2; // the last second of 1.5 s
    const int n = Rate;
    for (int i = 0; i < overlapStart; i += 53) {
        QCOMPARE(out[2 * i], 0.5f);
        QCOMPARE(out[2 * i + 1], 0.0f);
    }
    // Halfway through, near k = 24000, both sides should be at about 0.354, the left falling and
    // the right rising.
    for (int k = 0; k < n; k += 89) {
        const int at = overlapStart + k;
        const float down = 0.5f * float(std::cos(HalfPi * k / n));
        const float up = 0.5f * float(std::sin(HalfPi * k / n));
        QVERIFY2(std::fabs(out[2 * at] - down) < 1e-5f && std::fabs(out[2 * at + 1] - up) < 1e-5f,
                 qPrintable(QStringLiteral("overlap frame %1: %2 / %3, expected %4 / %5")
                                .arg(k).arg(out[2 * at]).arg(out[2 * at + 1]).arg(down).arg(up)));
        // Equal power: the two together keep the level.
        QVERIFY(std::fabs(down * down + up * up - 0.25f) < 1e-5f);
    }
    // After the overlap: only the next step, at its full level, for the rest of its two seconds.
    QCOMPARE(out[2 * (overlapStart + n)], 0.0f);
    QCOMPARE(out[2 * (overlapStart + n) + 1], 0.5f);
    // The second file starts at frame 24000 and lasts 96000 frames, so it last sounds at frame
    // 119999, and frame 120000 must be silent. The overlap takes nothing from its length.
    QCOMPARE(out[2 * (overlapStart + 2 * Rate - 1) + 1], 0.5f);
    QCOMPARE(out[2 * (overlapStart + 2 * Rate) + 1], 0.0f);
    QCOMPARE(started.size(), 1);
    QCOMPARE(first.mediaStatus(), QMediaPlayer::EndOfMedia);
    QCOMPARE(second.mediaStatus(), QMediaPlayer::EndOfMedia);
}

void TestAudioLevels::stepsFollowWithAGapOrBackToBack_data()
{
    QTest::addColumn<int>("offsetMs");
    QTest::newRow("+500 ms leaves 500 ms of silence") << 500;
    QTest::newRow("0 plays back to back") << 0;
}

void TestAudioLevels::stepsFollowWithAGapOrBackToBack()
{
    QFETCH(int, offsetMs);
    const int framesA = 7200;  // 150 ms, no block boundary at its end
    const int framesB = 20000; // streamed past its kept head
    const AudioData a = numbered(framesA);
    AudioData b = numbered(framesB);
    // The left side of `b` becomes negative where that of `a` is positive, so a frame from the
    // wrong file fails the comparison.
    for (float &sample : b.samples)
        sample = -sample; // told apart from the first
    AudioPlayer first, second;
    QVERIFY(load(first, file(QStringLiteral("gap-a.wav"), a)));
    QVERIFY(load(second, file(QStringLiteral("gap-b.wav"), b)));
    first.play();
    // The first player is already one block in when the second is queued, so the start has to be
    // worked out from a leader under way.
    m_engine->render(Block);
    QVERIFY(second.queueAfter(&first, offsetMs));
    const QVector<float> out = m_engine->render(framesA + framesB + Rate);
    const int gap = offsetMs * Rate / 1000;
    for (int i = Block; i < framesA; ++i)
        QCOMPARE(out[2 * (i - Block)], a.samples[2 * i]);
    // Frame 0 of `out` is frame 480 of the first file, so that file ends at 7200 - 480 = 6720.
    // With the 500 ms gap of 24000 frames the next file starts at 30720, without it at 6720.
    const int firstEnd = framesA - Block;
    const QString wrong = silent(out, firstEnd, firstEnd + gap);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    for (int k = 0; k < framesB; ++k) {
        if (out[2 * (firstEnd + gap + k)] != b.samples[2 * k])
            QFAIL(qPrintable(QStringLiteral("next step's frame %1: %2, expected %3")
                                 .arg(k).arg(out[2 * (firstEnd + gap + k)]).arg(b.samples[2 * k])));
    }
    QCOMPARE(second.playbackState(), QMediaPlayer::StoppedState);
    QCOMPARE(second.mediaStatus(), QMediaPlayer::EndOfMedia);
}

void TestAudioLevels::queuedStepTakenBackNeverSounds()
{
    const AudioData a = kvdtest::stereoConstant(0.5f, 0.0f, 200, Rate);
    const AudioData b = kvdtest::stereoConstant(0.0f, 0.5f, 200, Rate);
    AudioPlayer first, second;
    QVERIFY(load(first, file(QStringLiteral("back-a.wav"), a)));
    QVERIFY(load(second, file(QStringLiteral("back-b.wav"), b)));
    first.play();
    // Left alone, this would start at 100 ms. It is taken back after 10 ms, before any of it was
    // due to sound.
    QVERIFY(second.queueAfter(&first, -100));
    m_engine->render(Block);
    second.stop();
    QVERIFY(!second.isQueued());
    QVector<float> out = m_engine->render(Rate);
    // The first player still sounds at its own level after its follower is withdrawn.
    QCOMPARE(peakOf(out, 0, Rate), 0.5f);
    for (int i = 0; i < Rate; ++i)
        QCOMPARE(out[2 * i + 1], 0.0f);
    // And a step whose leader fades out by hand does not start either.
    first.play();
    QVERIFY(second.queueAfter(&first, 0));
    m_engine->render(Block);
    // Ending a player by a fade counts as a stop, not as reaching the end of its file, so it must
    // not set off the player queued behind it.
    first.fadeOut(50);
    out = m_engine->render(Rate);
    for (int i = 0; i < Rate; ++i)
        QCOMPARE(out[2 * i + 1], 0.0f);
    second.stop();
}

void TestAudioLevels::outputGainScalesTheMix()
{
    const AudioData data = numbered(4800);
    AudioPlayer player;
    QVERIFY(load(player, file(QStringLiteral("output.wav"), data)));
    // This is a linear factor on the whole mix, unlike setGainDb, which takes decibels for one
    // player. The player keeps its default gain, so the halving below comes from here alone.
    m_engine->setOutputGain(0.5f);
    m_engine->render(Block); // the level has moved there before the voice starts
    player.play();
    const QVector<float> out = m_engine->render(4800);
    for (int i = 0; i < 4800 * 2; ++i)
        QVERIFY(std::fabs(out[i] - data.samples[i] * 0.5f) < 1e-6f);
}

void TestAudioLevels::limiterKeepsFivePadsBelowFullScale()
{
    // Five full-scale squares in step add up to 5.0, while the ceiling of -1 dB is about 0.891, so
    // the limiter has to turn the mix down to under a fifth.
    const AudioData square = kvdtest::square(441, 500, 1.0, 2, Rate);
    const QString path = file(QStringLiteral("square.wav"), square);
    AudioPlayer players[5];
    // All players are loaded before any is started, because load runs the event loop. The play
    // calls then follow with no render between them, so all five begin on the same frame and their
    // waves add up.
    for (AudioPlayer &player : players)
        QVERIFY(load(player, path));
    for (AudioPlayer &player : players)
        player.play();
    const QVector<float> out = m_engine->render(Rate / 2);
    const float ceiling = std::pow(10.0f, -1.0f / 20.0f);
    QVERIFY2(peakOf(out, 0, Rate / 2) <= ceiling + 1e-6f, qPrintable(QString::number(peakOf(out, 0, Rate / 2))));
    // Loud, not squashed to nothing: most samples sit right at the ceiling.
    int atCeiling = 0;
    // Counts samples above about 0.882 on both sides. Of the 48000 rendered, more than 43200 have
    // to be there, so a limiter that meets the ceiling by turning the mix down too far fails.
    for (float sample : out)
        atCeiling += std::fabs(sample) > ceiling * 0.99f ? 1 : 0;
    QVERIFY(atCeiling > out.size() * 9 / 10);
}

void TestAudioLevels::limiterIsTransparentBelowItsThreshold()
{
    // Five pads of a -6 dBFS tone: two would already reach full scale.
    const AudioData tone = kvdtest::sine(440, 300, 0.5, 2, Rate);
    const QString path = file(QStringLiteral("tone.wav"), tone);
    AudioPlayer players[5];
    for (AudioPlayer &player : players)
        QVERIFY(load(player, path));
    for (AudioPlayer &player : players)
        player.play();
    QVector<float> out = m_engine->render(tone.frames());
    QVERIFY(peakOf(out, 0, tone.frames()) <= std::pow(10.0f, -1.0f / 20.0f) + 1e-6f);
    m_engine->render(Rate); // the limiter lets go
    // One of them alone, below -1 dBFS: bit for bit what the file holds.
    players[0].play();
    // The player had reached its end and plays again from the first frame. At a peak of 0.5 the
    // file needs no limiting, so the samples match only if the gain has fully recovered from the
    // five pads.
    out = m_engine->render(tone.frames());
    for (int i = 0; i < tone.frames() * 2; ++i)
        QCOMPARE(out[i], tone.samples[i]);

    // The limiter alone: a burst, then quiet audio that comes back to unity.
    AudioLimiter limiter(Rate);
    QVector<float> frames(Rate * 2, 0.2f);
    // These are interleaved samples, so 200 of them are the first 100 frames on both sides.
    for (int i = 0; i < 200; ++i)
        frames[i] = 3.0f;
    // Works in place and counts frames, not samples: the buffer holds Rate * 2 floats for Rate
    // frames.
    limiter.process(frames.data(), Rate);
    QVERIFY(peakOf(frames, 0, Rate) <= limiter.threshold() + 1e-6f);
    // Compared exactly: the gain has to arrive at 1 and not merely come close, or quiet audio
    // would stay slightly altered after a burst.
    QVERIFY(limiter.gain() == 1.0f);
    QCOMPARE(frames.last(), 0.2f);
}

void TestAudioLevels::stereoMeteringMatchesThePlainSums_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("special");      // frame that gets `value`, -1 for none
    QTest::addColumn<int>("channel");      // 0 left, 1 right
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("piece");        // frames handed over at a time

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // On the left sin(0) is 0, so the floor applies and the level is -100 dB. On the right the
    // sample is -0.2, about -14 dB.
    QTest::newRow("one frame") << 1 << -1 << 0 << 0.0f << 1;
    // With 481 frames the last one has no partner if frames are taken in pairs, and it holds the
    // peak, so skipping it would change the result.
    QTest::newRow("odd length, loudest last") << 481 << 480 << 1 << 0.9f << 481;
    QTest::newRow("left clips on a pair's second frame") << 480 << 7 << 0 << -1.0f << 480;
    QTest::newRow("right clips on a pair's first frame") << 480 << 6 << 1 << 1.5f << 480;
    // 480 frames in pieces of 37 make twelve full pieces and one of 36. Frame 101 falls in the
    // third, and its clip has to survive the pieces added after it.
    QTest::newRow("left clips, odd pieces") << 480 << 101 << 0 << 1.0f << 37;
    // A comparison with NaN is false, so this sample changes neither the peak nor the clip flag,
    // but it turns the sum of squares into NaN.
    QTest::newRow("not a number on the right") << 480 << 3 << 1 << nan << 480;
    // The largest float below 1, which must not count as a clip.
    QTest::newRow("just below full scale") << 96 << 50 << 0 << 0.99999994f << 96;
}

void TestAudioLevels::stereoMeteringMatchesThePlainSums()
{
    QFETCH(int, frames);
    QFETCH(int, special);
    QFETCH(int, channel);
    QFETCH(float, value);
    QFETCH(int, piece);
    QVector<float> samples(frames * 2);
    for (int i = 0; i < frames; ++i) {
        samples[2 * i] = 0.3f * float(std::sin(i * 0.05));
        samples[2 * i + 1] = -0.2f * float(std::cos(i * 0.031));
    }
    if (special >= 0)
        samples[2 * special + channel] = value;

    // Each side's squares summed in double frame by frame, the peak kept by `a > peak`.
    float peak[2] = {0.0f, 0.0f};
    double squares[2] = {0.0, 0.0};
    bool clip[2] = {false, false};
    for (int i = 0; i < frames; ++i) {
        for (int s = 0; s < 2; ++s) {
            const float x = samples[2 * i + s];
            const float a = std::fabs(x);
            if (a > peak[s])
                peak[s] = a;
            clip[s] = clip[s] || a >= 1.0f;
            squares[s] += double(x) * x;
        }
    }
    float expectedDb[2];
    for (int s = 0; s < 2; ++s) {
        const float rms = float(std::sqrt(squares[s] / frames));
        // The order of the arguments matters: std::max returns its first argument when a
        // comparison with NaN fails, so a NaN in `rms` passes through both calls and the expected
        // level is NaN. Otherwise the peak decides, as the rms can't exceed it beyond rounding,
        // and the floor of 0.00001 keeps log10 away from zero.
        expectedDb[s] = 20.0f * std::log10(std::max(std::max(rms, peak[s]), 0.00001f));
    }

    AudioLevelSum sum;
    // The sum carries over from one add to the next, so the size of the pieces must not affect the
    // levels. The last piece is cut to the frames left, and `done * 2` turns frames into a sample
    // offset.
    for (int done = 0; done < frames; done += piece)
        sum.add(samples.constData() + done * 2, std::min(piece, frames - done), 2);
    BufferLevels levels;
    QVERIFY(sum.result(&levels));
    QCOMPARE(levels.leftDb, expectedDb[0]);
    QCOMPARE(levels.rightDb, expectedDb[1]);
    QCOMPARE(levels.leftClip, clip[0]);
    QCOMPARE(levels.rightClip, clip[1]);
}

KAVADECK_TEST_MAIN(TestAudioLevels)
#include "tst_audiolevels.moc"
