/*
 * Generates audio files with command-line encoders or byte by byte, loads them into AudioPlayer
 * objects and compares what the offline AudioEngine renders with the tone or samples that went in.
 * A typical case builds a file in the temporary directory, calls load() to wait for the decode to
 * end, then play() to render interleaved stereo at 48 kHz, and hands that to measure(). Others
 * compare it sample by sample with decodeAll() or with sox's own decoding. One engine, made in
 * initTestCase(), serves all cases, so that has to succeed first.
 */
#include <QAudioBuffer>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <cmath>
#include <memory>
#include <vector>

#include <unistd.h>

#include "EncodedAudio.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioFileKind.h"
#include "audio/AudioFileProblem.h"
#include "audio/AudioFrameConverter.h"
#include "audio/AudioFrameSource.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioTap.h"

// Lets the enum travel in a QVariant, which the "problem" column of problemsAreToldApart_data()
// and its QFETCH need.
Q_DECLARE_METATYPE(AudioFileProblem)

namespace {

// Which channels of a generated file carry the tone (the others are silent).
enum class Tone { All, FirstOnly, CentreOnly };

// The engine mixes at this rate and decodeAll() converts to it, so conversions between rendered
// frames and milliseconds use it: 1 ms is 48 frames.
constexpr int Rate = 48000;
constexpr double ToneHz = 1000.0;
// Half of full scale, so output that is too loud still has room to show as a higher peak instead
// of being hidden by a limit at 1.0.
constexpr double Amplitude = 0.5;

// What measure() finds in a rendering. If no frame passes the threshold, first and last stay -1
// and the amplitudes and frequency stay 0, so callers can tell silence from a wrong tone.
struct Measure {
    qint64 first = -1; // first and last frame above a threshold
    qint64 last = -1;
    double leftAmplitude = 0; // sqrt(2) x RMS over the middle half
    double rightAmplitude = 0;
    double frequency = 0; // from zero crossings of the louder side over the middle half
    float peak = 0;
};

// Takes interleaved stereo at Rate. One pass finds the peak and the sounding stretch, a second the
// power of each side, a third the pitch.
Measure measure(const QVector<float> &out)
{
    Measure m;
    const qint64 frames = out.size() / 2;
    for (qint64 i = 0; i < frames; ++i) {
        const float v = std::max(std::fabs(out[2 * i]), std::fabs(out[2 * i + 1]));
        m.peak = std::max(m.peak, v);
        // A tenth of the tone's 0.5 amplitude: low enough to catch the tone within its first few
        // frames, high enough to ignore faint residue around it. The peak above is taken from all
        // frames, whatever their level.
        if (v > 0.05f) {
            if (m.first < 0)
                m.first = i;
            m.last = i;
        }
    }
    if (m.first < 0)
        return m;
    const qint64 length = m.last - m.first + 1;
    // A quarter is cut from each end, so fades, codec edges and resampler ringing don't disturb
    // level or pitch. With first 0 and last 47999, length is 48000 and the window runs from 12000
    // up to, not including, 35999.
    const qint64 from = m.first + length / 4;
    const qint64 to = m.last - length / 4;
    double l2 = 0, r2 = 0;
    for (qint64 i = from; i < to; ++i) {
        l2 += double(out[2 * i]) * out[2 * i];
        r2 += double(out[2 * i + 1]) * out[2 * i + 1];
    }
    // At least 1, so a very short sound with an empty window gives amplitude 0 rather than a
    // division by zero.
    const double n = double(std::max<qint64>(1, to - from));
    // A sine's RMS is its peak divided by sqrt(2), so multiplying the mean square by 2 before the
    // root gives the peak back: a 0.5 tone has mean square 0.125 and yields 0.5.
    m.leftAmplitude = std::sqrt(2.0 * l2 / n);
    m.rightAmplitude = std::sqrt(2.0 * r2 / n);
    // A tone on one side leaves the other silent, and silence has no crossings to count.
    const int side = m.leftAmplitude >= m.rightAmplitude ? 0 : 1;
    // Count rising crossings between the first and the last one, for a whole number of periods.
    qint64 firstCross = -1, lastCross = -1, crossings = 0;
    for (qint64 i = from + 1; i < to; ++i) {
        // Strictly below zero, then zero or above: a sample that is exactly 0 counts once, not
        // twice.
        if (out[2 * (i - 1) + side] < 0.0f && out[2 * i + side] >= 0.0f) {
            if (firstCross < 0)
                firstCross = i;
            else
                ++crossings;
            lastCross = i;
        }
    }
    // The first crossing isn't counted, so crossings is the number of whole periods between the
    // first and the last. For 1 kHz, 499 periods span 23952 frames, and 499 * 48000 / 23952 = 1000
    // Hz. Fewer than two crossings leave the frequency at 0.
    if (crossings > 0)
        m.frequency = double(crossings) * Rate / double(lastCross - firstCross);
    return m;
}

// Threads of this process now.
int threadCount()
{
    // Linux lists one directory per live thread here, so threads started by libraries are counted
    // too.
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The file decoded in one pass, straight from its frame source on this thread, `chunk` frames a read
// at most; `overreads` counts the reads that gave more than asked or appended other than they said.
std::vector<float> decodeAll(const QString &path, qint64 chunk = 4096, int *overreads = nullptr)
{
    // Asking for Rate makes the result directly comparable with what the engine renders.
    std::unique_ptr<AudioFrameSource> source(AudioFrameSource::create(path, Rate));
    std::vector<float> frames;
    QEventLoop loop; // not QTest::qWaitFor: its 10 ms naps between turns would set the decoder's pace
    // Reads until the source has nothing more for now, since one notification may stand for more
    // than a single chunk.
    const auto drain = [&] {
        for (;;) {
            const size_t before = frames.size();
            const qint64 got = source->read(frames, chunk);
            // read() appends to the vector, two floats a frame, so the growth must be exactly
            // twice the count it returns.
            if (overreads && (got > chunk || qint64(frames.size() - before) != got * 2))
                ++*overreads;
            if (got <= 0)
                break;
        }
    };
    QObject::connect(source.get(), &AudioFrameSource::framesAvailable, drain);
    // Frames may still be waiting when the end is announced, so they are drained before the loop
    // stops.
    QObject::connect(source.get(), &AudioFrameSource::finished, &loop, [&] {
        drain();
        loop.quit();
    });
    QObject::connect(source.get(), &AudioFrameSource::failed, &loop, &QEventLoop::quit);
    // Keeps a source that signals neither an end nor a failure from hanging the test run.
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    source->start();
    loop.exec();
    // A failure or a timeout gives an empty vector rather than a partial one, so callers must
    // check for empty before trusting a comparison.
    if (!source->isFinished())
        frames.clear();
    return frames;
}

// The ratio is held at 1e-9 or more, so silence gives a finite -180 dB that can be compared for
// equality instead of minus infinity.
double dB(double ratio)
{
    return 20.0 * std::log10(std::max(ratio, 1e-9));
}

// A RIFF/WAVE file of 16-bit stereo frames put together by hand, to damage its header on purpose.
struct WavParts {
    // Goes into the header alone; the data bytes stay as they are, so header and data can be made
    // to disagree.
    int channels = 2;
    // Also sets the byte rate: 44100 * 4 = 176400 with the default.
    int blockAlign = 4;
    QByteArray fmtExtra;           // appended to the 16 bytes of the fmt chunk, counted in its size
    bool padOddFmt = false;        // the pad byte RIFF requires after a chunk of odd size
    qint64 dataSizeOverride = -1;  // what the data chunk claims, when not its real size
    QByteArray data;
};

// Builds the chunks in order and fills in each size from the real bytes, except where WavParts
// asks for a false one. The RIFF size is computed last from the real body, so it stays true even
// when the data chunk's size is overridden.
QByteArray wavBytes(const WavParts &p)
{
    QByteArray fmt(16, '\0');
    qToLittleEndian<quint16>(1, fmt.data());
    qToLittleEndian<quint16>(quint16(p.channels), fmt.data() + 2);
    qToLittleEndian<quint32>(44100, fmt.data() + 4);
    qToLittleEndian<quint32>(quint32(44100 * p.blockAlign), fmt.data() + 8);
    qToLittleEndian<quint16>(quint16(p.blockAlign), fmt.data() + 12);
    qToLittleEndian<quint16>(16, fmt.data() + 14);
    fmt += p.fmtExtra;
    QByteArray size(4, '\0');
    QByteArray body("WAVE");
    body += "fmt ";
    qToLittleEndian<quint32>(quint32(fmt.size()), size.data());
    body += size + fmt;
    // The pad byte is left out of the chunk's own size but is part of the body, so the RIFF size
    // counts it.
    if (p.padOddFmt && fmt.size() % 2)
        body += '\0';
    body += "data";
    // The same 4-byte buffer is used for each size field; it has to be filled just before it is
    // appended.
    qToLittleEndian<quint32>(quint32(p.dataSizeOverride >= 0 ? p.dataSizeOverride : p.data.size()), size.data());
    body += size + p.data;
    qToLittleEndian<quint32>(quint32(body.size()), size.data());
    return QByteArray("RIFF") + size + body;
}

// 16-bit stereo frames of the 1 kHz tone at 44.1 kHz.
QByteArray toneFrames(int frames)
{
    // Two channels of two bytes, so 4 bytes a frame. Both channels get the same sample, which
    // means a reader that slips by one channel still hears the tone, while one that slips by a
    // byte hears noise.
    QByteArray bytes(frames * 4, '\0');
    for (int i = 0; i < frames; ++i) {
        const auto v = qint16(std::lround(Amplitude * 32767 * std::sin(2 * M_PI * ToneHz * i / 44100.0)));
        qToLittleEndian<qint16>(v, bytes.data() + 4 * i);
        qToLittleEndian<qint16>(v, bytes.data() + 4 * i + 2);
    }
    return bytes;
}

} // namespace

// Every kind of file an operator drops, generated with the usual command-line encoders, loaded and
// played through the offline engine: length, pitch (a real resampler keeps 1 kHz at 1 kHz), level and
// the downmix of many channels; PCM against an independent decoder sample by sample; damaged headers;
// and what a file that gives no sound is told apart as.
class TestAudioFormats : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // QtTest runs the slots in the order declared here, and the thread count of this case depends
    // on coming before the others.
    void compressedStreamsAddNoThreads();
    void playsAtItsLengthAndPitch_data();
    void playsAtItsLengthAndPitch();
    void pcmMatchesAnIndependentDecoder_data();
    void pcmMatchesAnIndependentDecoder();
    void readsTheSameInAnyChunks_data();
    void readsTheSameInAnyChunks();
    void otherWavEncodingsPlay_data();
    void otherWavEncodingsPlay();
    void downmixFollowsBs775();
    void damagedHeadersNeverBlast_data();
    void damagedHeadersNeverBlast();
    void problemsAreToldApart_data();
    void problemsAreToldApart();
    void unreadableFileIsToldApart();
    void kindsAreNamed_data();
    void kindsAreNamed();

private:
    bool load(AudioPlayer &player, const QString &path, QString *why = nullptr);
    QVector<float> play(AudioPlayer &player, qint64 frames);

    QTemporaryDir m_dir;
    // Shared by all cases. Players aren't handed this pointer: a case starts a player and then
    // renders from here.
    AudioEngine *m_engine = nullptr;
    bool m_noAac = false; // run with GStreamer's AAC decoders switched off
};

void TestAudioFormats::initTestCase()
{
    qRegisterMetaType<AudioFileProblem>();
    QVERIFY(m_dir.isValid());
    // Being set is enough, even to an empty value.
    m_noAac = qEnvironmentVariableIsSet("KAVADECK_EXPECT_NO_AAC");
    AudioEngine::Options options;
    options.sampleRate = Rate;
    // Short enough that every file of the table is streamed past its kept start while it plays.
    options.headMs = 250;
    // The shortest row of playsAtItsLengthAndPitch() lasts 800 ms, so it is longer than this limit
    // as well as the one above.
    options.wholeFileMs = 600;
    options.readAheadMs = 300;
    // Shorter than the 15 s that load() waits, so the test's own limit is the last to run out.
    options.decodeTimeoutMs = 10000;
    m_engine = AudioEngine::createOffline(options);
    QVERIFY(m_engine);
    // A missing encoder stops the run here with its name: QtTest runs no cases once initTestCase()
    // has failed, which reads better than many unrelated failures.
    for (const char *tool : {"sox", "flac", "oggenc", "opusenc", "lame", "ffmpeg"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: scripts/test installs it").arg(QLatin1String(tool))));
    }
}

// Sets the source and turns the event loop until the decode has finished or failed. True needs
// both the finished signal and LoadedMedia. On a failure signal or a timeout, why gets the reason;
// otherwise it is left untouched.
bool TestAudioFormats::load(AudioPlayer &player, const QString &path, QString *why)
{
    // The spies exist before setSource(), so a signal sent during that call isn't missed.
    QSignalSpy finished(&player, &AudioPlayer::sourceDecodeFinished);
    QSignalSpy failed(&player, &AudioPlayer::sourceDecodeFailed);
    player.setSource(QUrl::fromLocalFile(path));
    if (!QTest::qWaitFor([&] { return finished.size() + failed.size() > 0; }, 15000)) {
        if (why)
            *why = QStringLiteral("the load did not end");
        return false;
    }
    if (why && !failed.isEmpty())
        *why = failed.first().first().toString();
    return !finished.isEmpty() && player.mediaStatus() == QMediaPlayer::LoadedMedia;
}

// The offline engine advances only by the frames asked of it, so the sound comes back as fast as
// it can be made and playback time is set by the count. The count is narrowed to int.
QVector<float> TestAudioFormats::play(AudioPlayer &player, qint64 frames)
{
    player.play();
    return m_engine->render(int(frames));
}

void TestAudioFormats::playsAtItsLengthAndPitch_data()
{
    QTest::addColumn<QString>("format"); // what the sox-made WAV becomes
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits"); // 0: 32-bit float
    QTest::addColumn<int>("tone");
    QTest::addColumn<int>("durationMs");
    QTest::addColumn<double>("left"); // expected amplitude on each side
    QTest::addColumn<double>("right");
    QTest::addColumn<int>("lengthToleranceMs");
    QTest::addColumn<double>("levelToleranceDb");

    const int all = int(Tone::All);
    const int first = int(Tone::FirstOnly);
    const int centre = int(Tone::CentreOnly);
    // The centre goes to both sides at 1/sqrt(2), so a 0.5 tone is expected at about 0.354 on
    // each.
    const double c = Amplitude * M_SQRT1_2;
    // format rate channels bits tone duration left right lengthTol levelTol
    QTest::newRow("wav 8-bit mono 8 kHz") << "wav" << 8000 << 1 << 8 << all << 1500 << Amplitude << Amplitude << 2 << 0.3;
    QTest::newRow("wav 16-bit stereo 44.1 kHz") << "wav" << 44100 << 2 << 16 << all << 2500 << Amplitude << Amplitude << 1 << 0.1;
    QTest::newRow("wav 24-bit stereo 96 kHz") << "wav" << 96000 << 2 << 24 << all << 1200 << Amplitude << Amplitude << 1 << 0.1;
    QTest::newRow("wav 32-bit int mono 22.05 kHz") << "wav" << 22050 << 1 << 32 << all << 1000 << Amplitude << Amplitude << 1 << 0.1;
    QTest::newRow("wav float stereo 192 kHz") << "wav" << 192000 << 2 << 0 << all << 800 << Amplitude << Amplitude << 1 << 0.1;
    // A tone in the front left channel alone must leave the right side silent, which shows a wrong
    // channel order or leakage between sides.
    QTest::newRow("wav 16-bit 5.1 48 kHz, front left") << "wav" << 48000 << 6 << 16 << first << 1000 << Amplitude << 0.0 << 1 << 0.1;
    QTest::newRow("wav 24-bit 7.1 44.1 kHz, centre") << "wav" << 44100 << 8 << 24 << centre << 1000 << c << c << 1 << 0.1;
    QTest::newRow("aiff 16-bit stereo 44.1 kHz") << "aiff" << 44100 << 2 << 16 << all << 1000 << Amplitude << Amplitude << 1 << 0.1;
    QTest::newRow("aiff 24-bit mono 48 kHz") << "aiff" << 48000 << 1 << 24 << all << 1000 << Amplitude << Amplitude << 1 << 0.1;
    QTest::newRow("flac 16-bit stereo 44.1 kHz") << "flac" << 44100 << 2 << 16 << all << 2000 << Amplitude << Amplitude << 1 << 0.1;
    QTest::newRow("flac 24-bit mono 96 kHz") << "flac" << 96000 << 1 << 24 << all << 1000 << Amplitude << Amplitude << 1 << 0.1;
    QTest::newRow("flac 16-bit 5.1 48 kHz, centre") << "flac" << 48000 << 6 << 16 << centre << 1000 << c << c << 1 << 0.1;
    // Lossy formats get 5 ms and 1 dB: the codec changes the waveform slightly and may leave some
    // of its padding at the ends.
    QTest::newRow("mp3 stereo 44.1 kHz") << "mp3" << 44100 << 2 << 16 << all << 2000 << Amplitude << Amplitude << 5 << 1.0;
    QTest::newRow("mp3 mono 22.05 kHz") << "mp3" << 22050 << 1 << 16 << all << 1000 << Amplitude << Amplitude << 5 << 1.0;
    QTest::newRow("ogg vorbis stereo 44.1 kHz") << "ogg" << 44100 << 2 << 16 << all << 2000 << Amplitude << Amplitude << 5 << 1.0;
    QTest::newRow("ogg vorbis 5.1 48 kHz, centre") << "ogg" << 48000 << 6 << 16 << centre << 1000 << c << c << 5 << 1.0;
    QTest::newRow("opus stereo 48 kHz") << "opus" << 48000 << 2 << 16 << all << 2000 << Amplitude << Amplitude << 5 << 1.0;
    QTest::newRow("opus 5.1 48 kHz, centre") << "opus" << 48000 << 6 << 16 << centre << 1000 << c << c << 5 << 1.0;
    // AAC is coded in frames of 1024 samples, about 23 ms at 44.1 kHz, so padding of a frame or
    // two fits within 50 ms.
    QTest::newRow("m4a aac stereo 44.1 kHz") << "m4a" << 44100 << 2 << 16 << all << 2000 << Amplitude << Amplitude << 50 << 1.0;
    QTest::newRow("m4a aac 5.1 48 kHz, centre") << "m4a" << 48000 << 6 << 16 << centre << 1000 << c << c << 50 << 1.0;
}

void TestAudioFormats::playsAtItsLengthAndPitch()
{
    QFETCH(QString, format);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, tone);
    QFETCH(int, durationMs);
    QFETCH(double, left);
    QFETCH(double, right);
    QFETCH(int, lengthToleranceMs);
    QFETCH(double, levelToleranceDb);
    if (m_noAac && format == QLatin1String("m4a"))
        QSKIP("this run has no AAC decoder");

    kvdtest::EncodedTone generated;
    generated.format = format;
    generated.sampleRate = rate;
    generated.channels = channels;
    generated.bits = bits;
    generated.durationMs = durationMs;
    generated.frequency = ToneHz;
    generated.amplitude = Amplitude;
    // -1 puts the tone in all channels. Index 2 is the centre in the order front left, front
    // right, centre that the 5.1 and 7.1 rows use.
    generated.toneChannel = Tone(tone) == Tone::All ? -1 : Tone(tone) == Tone::FirstOnly ? 0 : 2;
    QString error;
    // The row's name keeps the files of different rows apart. The path returned is the one to
    // load, and an empty one means the encoding failed.
    const QString target = kvdtest::writeEncodedTone(
        m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))),
        generated, &error);
    QVERIFY2(!target.isEmpty(), qPrintable(error));

    AudioPlayer player;
    AudioTap tap;
    // The tap is attached before anything is loaded or played, so it can see the sound from its
    // start.
    player.setAudioBufferOutput(&tap);
    // Made before load() for the same reason as the spies inside it: the waveform may be ready by
    // the time load() returns.
    QSignalSpy waveforms(&player, &AudioPlayer::sourceWaveformReady);
    QString why;
    QVERIFY2(load(player, target, &why), qPrintable(why));
    QVERIFY2(std::abs(player.duration() - durationMs) <= lengthToleranceMs,
             qPrintable(QStringLiteral("duration %1 ms").arg(player.duration())));
    // The waveform's pass: at the mixing rate, covering the whole file.
    QTRY_COMPARE(waveforms.size(), 1);
    // The number of points is the same whether a row lasts 800 or 2500 ms.
    QCOMPARE(waveforms.first().first().value<QList<float>>().size(), 220);
    QCOMPARE(player.analysis().sampleRate, Rate);
    const qint64 decodedFrames = player.analysis().frames;
    // The tolerance in frames plus one for rounding: 1 ms allows 49 frames at 48 kHz.
    QVERIFY2(std::abs(decodedFrames - qint64(durationMs) * Rate / 1000) <= qint64(lengthToleranceMs) * Rate / 1000 + 1,
             qPrintable(QStringLiteral("%1 frames decoded").arg(decodedFrames)));

    double metered = 0;
    // Takes the peak over both channels' samples, as measure() does, so the two peaks can be
    // compared directly.
    connect(&tap, &AudioTap::audioBufferReceived, this, [&metered](const QAudioBuffer &buffer) {
        const float *d = buffer.constData<float>();
        for (qsizetype i = 0; i < buffer.sampleCount(); ++i)
            metered = std::max(metered, double(std::fabs(d[i])));
    });
    // Half a second beyond the file's length lets the player reach the end and stop by itself,
    // which the next check waits for. A 2000 ms row renders 120000 frames.
    const QVector<float> out = play(player, qint64(durationMs + 500) * Rate / 1000);
    QTRY_COMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    // What plays is the kept start and then the stream decoded while it plays: frame for frame the
    // file decoded in one go, with no splice where one hands over to the other.
    const std::vector<float> loaded = decodeAll(target);
    QCOMPARE(qint64(loaded.size() / 2), decodedFrames);
    QVERIFY(out.size() >= qsizetype(loaded.size()));
    // Compares from index 0, so playback must begin on the very first frame rendered: a delay of
    // one frame would fail. The index counts floats, hence i / 2 in the message.
    for (size_t i = 0; i < loaded.size(); ++i) {
        if (std::fabs(out[qsizetype(i)] - loaded[i]) > 1e-6f)
            QFAIL(qPrintable(QStringLiteral("frame %1 plays %2, the file holds %3")
                                 .arg(i / 2).arg(out[qsizetype(i)]).arg(loaded[i])));
    }
    const Measure m = measure(out);
    QVERIFY2(m.first >= 0, "nothing was heard");
    // The last frame is included, hence the + 1.
    const double heardMs = double(m.last - m.first + 1) * 1000.0 / Rate;
    QVERIFY2(std::fabs(heardMs - durationMs) <= lengthToleranceMs + 1,
             qPrintable(QStringLiteral("heard for %1 ms").arg(heardMs)));
    // Samples played without resampling would miss by far more: 44.1 kHz data at 48 kHz turns 1000
    // Hz into about 1088 Hz.
    QVERIFY2(std::fabs(m.frequency - ToneHz) < 2.0, qPrintable(QStringLiteral("pitch %1 Hz").arg(m.frequency)));
    // Silence is judged by an absolute limit, since a ratio to 0 means nothing; 0.01 is about 34
    // dB below the tone. Elsewhere the ratio counts in both directions: 1 dB admits roughly 0.89
    // to 1.12 times the expected level.
    const auto level = [&](double heard, double expected) {
        if (expected == 0.0)
            return heard < 0.01;
        return std::fabs(dB(heard / expected)) <= levelToleranceDb;
    };
    QVERIFY2(level(m.leftAmplitude, left) && level(m.rightAmplitude, right),
             qPrintable(QStringLiteral("levels %1 / %2, expected %3 / %4")
                            .arg(m.leftAmplitude).arg(m.rightAmplitude).arg(left).arg(right)));
    // The pad's meter sees the same sound.
    QVERIFY2(std::fabs(dB(metered / m.peak)) < 0.01, qPrintable(QStringLiteral("metered %1").arg(metered)));
}

// Pads playing compressed files past their kept start are fed by the engine's own decoding threads:
// however many play at once, the process has no more threads than with none playing, and every pad
// still plays its file frame for frame. (First of the cases, before any decoder has left threads of
// its own behind in this process.)
void TestAudioFormats::compressedStreamsAddNoThreads()
{
    // Four formats with four pads each make 16 players sounding together.
    constexpr int PadsPerFile = 4;
    constexpr int DurationMs = 1500;
    const QList<QPair<QString, int>> formats = {
        {QStringLiteral("flac"), 44100}, {QStringLiteral("mp3"), 44100},
        {QStringLiteral("ogg"), 48000}, {QStringLiteral("opus"), 48000}};
    // Players are QObjects, which can't be copied or moved, so the vector holds pointers. They
    // must outlive the rendering below.
    std::vector<std::unique_ptr<AudioPlayer>> players;
    std::vector<float> expected;
    for (const auto &[format, rate] : formats) {
        kvdtest::EncodedTone generated;
        generated.format = format;
        generated.sampleRate = rate;
        generated.durationMs = DurationMs;
        // The 16 pads play the same tone together, so each is scaled to 0.03125 and their sum
        // comes back to about 0.5 instead of passing full scale.
        generated.amplitude = Amplitude / 16;
        QString error;
        const QString target =
            kvdtest::writeEncodedTone(m_dir.filePath(QStringLiteral("threads-") + format), generated, &error);
        QVERIFY2(!target.isEmpty(), qPrintable(error));
        const std::vector<float> file = decodeAll(target);
        QVERIFY2(!file.empty(), qPrintable(format));
        // Files differ in decoded length; a shorter one counts as silence after its end. Growing
        // with zeros keeps the sums already made.
        expected.resize(std::max(expected.size(), file.size()), 0.0f);
        for (size_t i = 0; i < file.size(); ++i)
            expected[i] += PadsPerFile * file[i];
        for (int i = 0; i < PadsPerFile; ++i) {
            players.push_back(std::make_unique<AudioPlayer>());
            QString why;
            QVERIFY2(load(*players.back(), target, &why), qPrintable(format + QStringLiteral(": ") + why));
        }
    }
    // Counted after all the decoding and loading above, so threads those steps leave running are
    // part of the baseline and only playback can add to it.
    const int atRest = threadCount();
    for (auto &player : players)
        player->play();
    // In blocks, so that the count is taken while every stream is decoding.
    const qint64 total = qint64(DurationMs + 200) * Rate / 1000;
    // 960 frames, or 20 ms: the 81600 frames of 1700 ms come out in 85 blocks, with the threads
    // counted after each.
    const int block = Rate / 50;
    QVector<float> out;
    int most = 0;
    for (qint64 done = 0; done < total; done += block) {
        out += m_engine->render(block);
        most = std::max(most, threadCount());
    }
    QVERIFY2(most <= atRest, qPrintable(QStringLiteral("%1 threads while %2 pads played, %3 at rest")
                                            .arg(most).arg(players.size()).arg(atRest)));
    for (auto &player : players)
        QTRY_COMPARE(player->playbackState(), QMediaPlayer::StoppedState);
    QVERIFY(out.size() >= qsizetype(expected.size()));
    // Ten times the tolerance for a single file, because adding 16 streams gathers float rounding,
    // and in another order than the sum built above.
    for (size_t i = 0; i < expected.size(); ++i) {
        if (std::fabs(out[qsizetype(i)] - expected[i]) > 1e-5f)
            QFAIL(qPrintable(QStringLiteral("frame %1 plays %2, the files make %3")
                                 .arg(i / 2).arg(out[qsizetype(i)]).arg(expected[i])));
    }
}

void TestAudioFormats::pcmMatchesAnIndependentDecoder_data()
{
    QTest::addColumn<QString>("soxOptions");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<int>("channels");
    QTest::newRow("wav 8-bit stereo") << "-b 8" << "wav" << 2;
    QTest::newRow("wav 24-bit mono") << "-e signed-integer -b 24" << "wav" << 1;
    QTest::newRow("wav 32-bit int stereo") << "-e signed-integer -b 32" << "wav" << 2;
    QTest::newRow("wav float stereo") << "-e floating-point -b 32" << "wav" << 2;
    QTest::newRow("wav 16-bit 5.1") << "-e signed-integer -b 16" << "wav" << 6;
    QTest::newRow("aiff 24-bit stereo") << "-e signed-integer -b 24" << "aiff" << 2;
}

// At the mixing rate nothing is resampled: what the engine plays is the file's samples (mixed down
// with the BS.775 gains), as sox reads them.
// A source gives the same frames however many the reader takes at a time, never more than asked:
// converted frames beyond a read wait for the next one.
void TestAudioFormats::readsTheSameInAnyChunks_data()
{
    // Sizes such as 333 and 4095 don't line up with usual buffer sizes, and a single frame a read
    // is the extreme, so converted frames have to be carried from one read to the next.
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("chunk");
    QTest::newRow("44.1 kHz mono, 1000 a read") << 44100 << 1 << qint64(1000);
    QTest::newRow("44.1 kHz stereo, 4096 a read") << 44100 << 2 << qint64(4096);
    QTest::newRow("96 kHz stereo, 333 a read") << 96000 << 2 << qint64(333);
    QTest::newRow("48 kHz stereo, 1 a read") << 48000 << 2 << qint64(1);
    QTest::newRow("48 kHz 5.1, 4095 a read") << 48000 << 6 << qint64(4095);
}

void TestAudioFormats::readsTheSameInAnyChunks()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(qint64, chunk);
    const QString path = m_dir.filePath(QStringLiteral("chunks-%1-%2.wav").arg(rate).arg(channels));
    QString error;
    // -R makes sox's noise repeatable, so a failure can be reproduced. Noise rather than a tone
    // means a repeated, dropped or shifted frame can't hide in a periodic signal.
    QVERIFY2(kvdtest::runCommand(QStringLiteral("sox -R -n -r %1 -c %2 -b 16 '%3' synth 1.3 whitenoise vol 0.3")
                                     .arg(rate).arg(channels).arg(path),
                                 &error),
             qPrintable(error));
    // A limit far above the file's length, so reads take whatever is ready.
    const std::vector<float> whole = decodeAll(path, qint64(1) << 30);
    // More than one second of stereo out of the 1.3 s written. It also rules out the empty vector
    // of a failed decode, which would otherwise equal another empty one.
    QVERIFY(whole.size() > size_t(Rate) * 2);
    int overreads = 0;
    const std::vector<float> chunked = decodeAll(path, chunk, &overreads);
    QCOMPARE(overreads, 0);
    QCOMPARE(chunked.size(), whole.size());
    // Exact equality, with no tolerance: how reads are split may not change a single sample, even
    // where resampling is involved.
    QVERIFY(chunked == whole);
}

// sox writes a file and then decodes that same file to raw floats, which serve as the reference.
// The mix expected from them uses AudioFrameConverter's own layout and gains, so this case checks
// sample values and channel order; the gains themselves are checked in downmixFollowsBs775().
void TestAudioFormats::pcmMatchesAnIndependentDecoder()
{
    QFETCH(QString, soxOptions);
    QFETCH(QString, suffix);
    QFETCH(int, channels);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString path = m_dir.filePath(QStringLiteral("exact-%1.%2").arg(name, suffix));
    const QString raw = m_dir.filePath(QStringLiteral("exact-%1.f32").arg(name));
    // Noise with a different seed on each channel, so a channel mixed into the wrong side shows.
    QString error;
    // Joined by &&, so a failure of either step is reported. The 48000 Hz rate equals Rate, which
    // keeps resampling out of the comparison.
    QVERIFY2(kvdtest::runCommand(QStringLiteral("sox -R -n -r 48000 -c %1 %2 '%3' synth 0.5 whitenoise vol 0.3 && "
                                "sox '%3' -t raw -e floating-point -b 32 '%4'")
                     .arg(channels).arg(soxOptions, path, raw),
                 &error),
             qPrintable(error));
    QFile file(raw);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Points into bytes, which has to stay alive and unchanged while the samples are read.
    const auto *samples = reinterpret_cast<const float *>(bytes.constData());
    const qint64 frames = bytes.size() / qint64(sizeof(float)) / channels;
    // Half a second at 48 kHz. This also shows that the raw file holds whole frames of the
    // expected channel count.
    QCOMPARE(frames, qint64(24000));

    AudioPlayer player;
    QString why;
    QVERIFY2(load(player, path, &why), qPrintable(why));
    const QVector<float> out = play(player, frames + 1000);
    const QVector<AudioFrameConverter::Speaker> layout = AudioFrameConverter::defaultLayout(channels);
    for (qint64 i = 0; i < frames; ++i) {
        double l = 0, r = 0;
        for (int ch = 0; ch < channels; ++ch) {
            float gl, gr;
            AudioFrameConverter::gains(layout.at(ch), channels, gl, gr);
            l += samples[i * channels + ch] * gl;
            r += samples[i * channels + ch] * gr;
        }
        // About eight steps of a 24-bit sample, so float rounding passes but a value cut to 16
        // bits does not.
        if (std::fabs(out[2 * i] - l) > 1e-6 || std::fabs(out[2 * i + 1] - r) > 1e-6)
            QFAIL(qPrintable(QStringLiteral("frame %1: %2 / %3, expected %4 / %5")
                                 .arg(i).arg(out[2 * i]).arg(out[2 * i + 1]).arg(l).arg(r)));
    }
    // The 1000 frames rendered past the end must be exactly zero: no leftover samples, no ringing.
    for (qint64 i = frames * 2; i < out.size(); ++i)
        QCOMPARE(out[i], 0.0f);
}

void TestAudioFormats::otherWavEncodingsPlay_data()
{
    QTest::addColumn<QString>("encoding"); // sox's
    QTest::addColumn<int>("toleranceMs");  // block codecs pad their last block
    QTest::newRow("a-law") << "a-law" << 1;
    QTest::newRow("ima adpcm") << "ima-adpcm" << 15;
    QTest::newRow("ms adpcm") << "ms-adpcm" << 15;
    // WAV files store GSM in blocks of 320 samples, 40 ms at 8 kHz, so padding the last block can
    // add nearly that much.
    QTest::newRow("gsm 6.10") << "gsm-full-rate" << 45;
}

// The encodings a WAV file may hold besides plain PCM, read by libsndfile too.
void TestAudioFormats::otherWavEncodingsPlay()
{
    QFETCH(QString, encoding);
    QFETCH(int, toleranceMs);
    const QString path = m_dir.filePath(QStringLiteral("encoding-%1.wav").arg(encoding));
    QString error;
    QVERIFY2(kvdtest::runCommand(QStringLiteral("sox -n -r 8000 -c 1 -e %1 '%2' synth 1 sine %3 vol %4")
                                     .arg(encoding, path).arg(ToneHz).arg(Amplitude),
                                 &error),
             qPrintable(error));
    AudioPlayer player;
    QString why;
    QVERIFY2(load(player, path, &why), qPrintable(why));
    QVERIFY2(std::abs(player.duration() - 1000) <= toleranceMs, qPrintable(QString::number(player.duration())));
    // Renders 1.5 s for a file of about 1 s, so its end is inside what is measured.
    const Measure m = measure(play(player, Rate * 3 / 2));
    QVERIFY2(std::fabs(m.frequency - ToneHz) < 2.0, qPrintable(QStringLiteral("pitch %1 Hz").arg(m.frequency)));
    // The left side is enough here: the file is mono, and the spread of mono to both sides is
    // checked in other cases.
    QVERIFY2(std::fabs(dB(m.leftAmplitude / Amplitude)) < 1.0, qPrintable(QString::number(m.leftAmplitude)));
}

void TestAudioFormats::downmixFollowsBs775()
{
    using S = AudioFrameConverter::Speaker;
    float l, r;
    // Each call overwrites l and r and returns them in decibels, so the pair is the result to use.
    const auto gains = [&](S s, int channels) {
        AudioFrameConverter::gains(s, channels, l, r);
        return std::pair{dB(l), dB(r)};
    };
    // A centre-only tone comes out 3 dB down on each side, not normalised away.
    QVERIFY(std::fabs(gains(S::FrontCenter, 6).first + 3.01) < 0.01);
    // 20 * log10(0.7071) is -3.01 dB.
    QVERIFY(std::fabs(gains(S::FrontCenter, 6).second + 3.01) < 0.01);
    QVERIFY(std::fabs(gains(S::BackLeft, 6).first + 3.01) < 0.01);
    // dB(0) is the -180 dB floor, so this demands a gain of practically nothing: a left surround
    // must not reach the right side.
    QCOMPARE(gains(S::BackLeft, 6).second, dB(0));
    // 0 dB is a gain of exactly 1.
    QCOMPARE(gains(S::FrontLeft, 6).first, 0.0);
    // The low-frequency channel is left out of the downmix.
    QCOMPARE(gains(S::Lfe, 6).first, dB(0));
    // Mono goes to both sides at full level.
    QCOMPARE(gains(S::FrontCenter, 1).first, 0.0);
    QCOMPARE(gains(S::FrontCenter, 1).second, 0.0);

    // The converter applies them, at the same rate with no delay.
    AudioFrameConverter converter(6, Rate, Rate);
    QVERIFY(converter.isValid());
    // The centre holds 0.8 and the low-frequency channel 0.5. Each side must come to 0.8 * 0.7071
    // = 0.566; any share of the 0.5 would show in the sum.
    const float frame[6] = {0.0f, 0.0f, 0.8f, 0.5f, 0.0f, 0.0f};
    std::vector<float> out;
    // With equal rates one frame in gives one frame out at once, and finish() has no tail to add.
    QCOMPARE(converter.convert(frame, 1, out), qint64(1));
    QCOMPARE(converter.finish(out), qint64(0));
    QVERIFY(std::fabs(out.at(0) - 0.8f * float(M_SQRT1_2)) < 1e-6f);
    QVERIFY(std::fabs(out.at(1) - 0.8f * float(M_SQRT1_2)) < 1e-6f);
}

void TestAudioFormats::damagedHeadersNeverBlast_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("frames"); // what it holds, or -1: refused as damaged

    // One second at the 44100 Hz that wavBytes() writes.
    const int frames = 44100;
    WavParts plain;
    plain.data = toneFrames(frames);

    WavParts oddPadded = plain;
    // Makes the fmt chunk 17 bytes long, which its size field says; the pad byte brings the next
    // chunk to an even offset.
    oddPadded.fmtExtra = QByteArray(1, '\0');
    oddPadded.padOddFmt = true;
    QTest::newRow("fmt chunk of odd size, padded") << wavBytes(oddPadded) << frames;

    WavParts oddUnpadded = oddPadded;
    // A reader that skips the pad byte it expects lands one byte into "data" and no longer finds
    // that chunk, so the file has to be refused.
    oddUnpadded.padOddFmt = false;
    QTest::newRow("fmt chunk of odd size, pad byte missing") << wavBytes(oddUnpadded) << -1;

    WavParts partial = plain;
    // 176403 bytes hold 44100 frames of 4 bytes and 3 left over, which must be dropped.
    partial.data += QByteArray("\x01\x02\x03", 3);
    QTest::newRow("data size not whole frames") << wavBytes(partial) << frames;

    WavParts tooLong = plain;
    // Claims 1764000 bytes where 176400 follow: playback must stop at the end of the file.
    tooLong.dataSizeOverride = plain.data.size() * 10;
    QTest::newRow("data size past the end of the file") << wavBytes(tooLong) << frames;

    WavParts badAlign = plain;
    // Two channels of 16 bits need 4 bytes a frame. The expected result is unchanged, so the
    // channel count and sample size must win over this field.
    badAlign.blockAlign = 3;
    QTest::newRow("block align that contradicts the channels") << wavBytes(badAlign) << frames;

    WavParts noChannels = plain;
    noChannels.channels = 0;
    QTest::newRow("no channels") << wavBytes(noChannels) << -1;

    // 30 bytes are the 12 of RIFF and WAVE, the 8 of the fmt chunk's header and 10 of its 16
    // bytes.
    QTest::newRow("header cut short") << wavBytes(plain).left(30) << -1;
    // The explicit length keeps the zero bytes, where a plain string would end at the first. The
    // COMM chunk then claims a size of 0xFFFFFFFF with just four bytes behind it.
    QByteArray aiff = QByteArray("FORM") + QByteArray("\0\0\0\x20", 4) + "AIFFCOMM" + QByteArray(8, '\xFF');
    QTest::newRow("aiff with a broken COMM chunk") << aiff << -1;
}

// A damaged PCM file is refused with a message or plays what it holds: never noise at full scale.
void TestAudioFormats::damagedHeadersNeverBlast()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, frames);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString path = m_dir.filePath(name + (bytes.startsWith("FORM") ? QStringLiteral(".aiff") : QStringLiteral(".wav")));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    // Closing writes out buffered bytes before the player opens the file.
    file.close();

    AudioPlayer player;
    QString why;
    const bool loaded = load(player, path, &why);
    // A negative count marks the rows that must be refused, with both a problem and a text for the
    // operator.
    if (frames < 0) {
        QVERIFY(!loaded);
        QCOMPARE(player.fileProblem(), AudioFileProblem::Damaged);
        QVERIFY(!why.isEmpty());
        return;
    }
    QVERIFY2(loaded, qPrintable(why));
    const qint64 expectedMs = qint64(frames) * 1000 / 44100;
    QVERIFY2(std::abs(player.duration() - expectedMs) <= 1, qPrintable(QString::number(player.duration())));
    const QVector<float> out = play(player, qint64(Rate) * 3 / 2);
    const Measure m = measure(out);
    // Tone plus 5 percent, 0.525. Samples read at the wrong byte offset would give noise reaching
    // far above that.
    QVERIFY2(m.peak < Amplitude * 1.05, qPrintable(QStringLiteral("peak %1").arg(m.peak)));
    QVERIFY2(std::fabs(m.frequency - ToneHz) < 2.0, qPrintable(QStringLiteral("pitch %1 Hz").arg(m.frequency)));
    const double heardMs = double(m.last - m.first + 1) * 1000.0 / Rate;
    QVERIFY2(std::fabs(heardMs - expectedMs) <= 2, qPrintable(QString::number(heardMs)));
}

void TestAudioFormats::problemsAreToldApart_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // written unless the row is the missing file
    QTest::addColumn<AudioFileProblem>("problem");
    QTest::addColumn<QString>("padText");

    QTest::newRow("missing") << "gone.wav" << QByteArray() << AudioFileProblem::Missing << "FILE MISSING";
    QTest::newRow("empty") << "empty.wav" << QByteArray("") << AudioFileProblem::Empty << "EMPTY FILE";
    WavParts noFrames;
    // Well-formed, but its data chunk has size 0: it counts as empty, not damaged.
    QTest::newRow("a header with no sound") << "header-only.wav" << wavBytes(noFrames) << AudioFileProblem::Empty
                                            << "EMPTY FILE";
    // The name claims an MP3, so the answer has to come from the content.
    QTest::newRow("text") << "notes.mp3" << QByteArray("These are my notes for the show.\n").repeated(40)
                          << AudioFileProblem::NotAudio << "NOT AN AUDIO FILE";
    // The first 20 bytes end right after the fmt chunk's size, before any of its contents.
    QTest::newRow("damaged") << "cut.wav" << wavBytes(WavParts{}).left(20) << AudioFileProblem::Damaged
                             << "DAMAGED AUDIO FILE";
}

void TestAudioFormats::problemsAreToldApart()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(AudioFileProblem, problem);
    QFETCH(QString, padText);
    const QString path = m_dir.filePath(name);
    // The missing row must leave no file behind. For the others the QFile goes out of scope at the
    // end of this block, which closes it and writes it out before the load.
    if (problem != AudioFileProblem::Missing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    AudioPlayer player;
    QString why;
    QVERIFY(!load(player, path, &why));
    QCOMPARE(player.fileProblem(), problem);
    QCOMPARE(player.mediaStatus(), QMediaPlayer::InvalidMedia);
    QVERIFY(!why.isEmpty());
    QCOMPARE(audioFilePadText(problem), padText);
    QVERIFY(!audioFileLogText(problem).isEmpty());
}

void TestAudioFormats::unreadableFileIsToldApart()
{
    // Root reads any file whatever its mode: look at it as an ordinary user for the length of the check.
    QTemporaryDir open(QDir::tempPath() + QStringLiteral("/kavadeck-open-XXXXXX"));
    QVERIFY(open.isValid());
    // QTemporaryDir gives access to its owner alone. Opening the directory to others leaves the
    // file's own mode as the one obstacle once the user is switched; otherwise the path could not
    // even be reached.
    QVERIFY(QFile::setPermissions(open.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                   | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                   | QFileDevice::ReadOther | QFileDevice::ExeOther));
    const QString path = open.filePath(QStringLiteral("locked.wav"));
    QVERIFY(kvdtest::writeWav(path, kvdtest::sine(1000, 200)));
    // Write permission alone: even the owner can't read the file, so the check also works when the
    // tests don't run as root.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    const bool root = geteuid() == 0;
    // Only the effective user changes, so the process can return to root afterwards. glibc applies
    // this to all threads, which includes any that open the file for the player.
    if (root)
        QVERIFY(seteuid(65534) == 0);
    AudioPlayer player;
    QString why;
    // The result is kept and checked after root is restored, because a failing QVERIFY returns at
    // once and would leave the later cases running as the other user.
    const bool loaded = load(player, path, &why);
    if (root)
        QVERIFY(seteuid(0) == 0);
    QVERIFY(!loaded);
    QCOMPARE(player.fileProblem(), AudioFileProblem::Unreadable);
    QCOMPARE(player.error(), QMediaPlayer::AccessDeniedError);
    QCOMPARE(audioFilePadText(AudioFileProblem::Unreadable), QStringLiteral("FILE NOT READABLE"));
}

void TestAudioFormats::kindsAreNamed_data()
{
    QTest::addColumn<QString>("command"); // makes %1
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("kind");
    // These files last 0.1 s, since they are identified and not listened to.
    QTest::newRow("wav") << "sox -n -r 8000 -c 1 '%1' synth 0.1 sine 1000" << "wav" << "WAV";
    QTest::newRow("aiff") << "sox -n -r 8000 -c 1 '%1' synth 0.1 sine 1000" << "aiff" << "AIFF";
    QTest::newRow("flac") << "sox -n -r 8000 -c 1 '%1' synth 0.1 sine 1000" << "flac" << "FLAC";
    QTest::newRow("mp3") << "sox -n -r 8000 -c 1 -b 16 -t wav - synth 0.1 sine 1000 | lame --quiet - '%1'" << "mp3" << "MP3";
    QTest::newRow("ogg vorbis") << "sox -n -r 8000 -c 1 '%1' synth 0.1 sine 1000" << "ogg" << "Ogg Vorbis";
    QTest::newRow("opus") << "sox -n -r 48000 -c 1 -b 16 -t wav - synth 0.1 sine 1000 | opusenc --quiet - '%1'" << "opus"
                          << "Opus";
    QTest::newRow("m4a") << "ffmpeg -loglevel error -y -f lavfi -i sine=d=0.1 -c:a aac '%1'" << "m4a" << "M4A/AAC";
    // An empty kind means that the content isn't recognised as audio.
    QTest::newRow("text named mp3") << "echo 'no sound here' > '%1'" << "mp3" << "";
}

// The kind comes from the content: the name's suffix does not make a text an MP3.
void TestAudioFormats::kindsAreNamed()
{
    QFETCH(QString, command);
    QFETCH(QString, suffix);
    QFETCH(QString, kind);
    const QString path = m_dir.filePath(QStringLiteral("kind-%1.%2")
                                            .arg(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')), suffix));
    QString error;
    QVERIFY2(kvdtest::runCommand(command.arg(path), &error), qPrintable(error));
    QCOMPARE(audioFileKindName(path), kind);
    // A copy under another name is the same kind.
    const QString renamed = path + QStringLiteral(".bin");
    // QFile::copy() doesn't overwrite, so the new name must be unused; the temporary directory is
    // fresh for each run.
    QVERIFY(QFile::copy(path, renamed));
    QCOMPARE(audioFileKindName(renamed), kind);

    if (m_noAac && kind == QLatin1String("M4A/AAC")) {
        // With no decoder for it, the file is known for what it is: the codec message, not "not audio".
        AudioPlayer player;
        QString why;
        QVERIFY(!load(player, path, &why));
        QCOMPARE(player.fileProblem(), AudioFileProblem::NoDecoder);
        QCOMPARE(audioFilePadText(player.fileProblem()), QStringLiteral("AUDIO CODEC NOT AVAILABLE"));
    }
}

// The moc output is included after the class because Q_OBJECT stands in a .cpp file, so the
// generated code needs the definition above it.
KAVADECK_TEST_MAIN(TestAudioFormats)
#include "tst_audioformats.moc"
