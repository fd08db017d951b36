/*
 * Checks how a WaveformGenerator turns audio into 220 peaks scaled to the loudest one, reading the
 * results from signal spies. buildWaveform() decodes a file itself, so those tests write the file
 * into a shared temporary directory and wait in the event loop. After followDecode() the test
 * plays the decoder's part: it hands over buffers with the duration known so far and closes the
 * pass, and the spies are read straight away because the signal comes during the closing call.
 * Sample rates, lengths and loud frames are chosen so that the slice and height of a peak can be
 * worked out by hand.
 */
#include <QAudioBuffer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "TestMain.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#include "WavWriter.h"
#include "audio/WaveformSlices.h"
#include "pads/WaveformGenerator.h"

// The 220-slice waveform: its arithmetic, real decodes of generated files, failures and restarts, and
// a decoding pass followed buffer by buffer.
class TestWaveformGenerator : public QObject
{
    Q_OBJECT
private slots:
    void sliceOfFrame_data();
    void sliceOfFrame();
    void silentFileGivesZeros();
    void loudestFrameScalesToOne();
    void decodesMp3();
    void unreadableFilesEndInError_data();
    void unreadableFilesEndInError();
    void newFileStopsTheRunningDecode();
    void emptyPathLeavesTheDecodeRunning();
    void followsAPassMadeElsewhere();
    void followedPassHasNoWatchOfItsOwn();
    void lengthLearnedLate_data();
    void lengthLearnedLate();
    void lateLengthPlacesFramesAsIfKnown_data();
    void lateLengthPlacesFramesAsIfKnown();

private:
    QString writeWav(const QString &name, const kvdtest::AudioData &data,
                     kvdtest::SampleFormat format = kvdtest::SampleFormat::Int16);
    // One directory serves all test functions, so a file name used twice would be overwritten, and
    // the "missing" row relies on nobody writing missing.wav. It is removed with the test object.
    QTemporaryDir m_dir;
};

Q_DECLARE_METATYPE(qint64)

using Peaks = QList<float>;

// Gives back the full path of the written file, or an empty string when it could not be written.
QString TestWaveformGenerator::writeWav(const QString &name, const kvdtest::AudioData &data,
                                        kvdtest::SampleFormat format)
{
    const QString path = m_dir.filePath(name);
    if (!kvdtest::writeWav(path, data, format))
        return QString();
    return path;
}

void TestWaveformGenerator::sliceOfFrame_data()
{
    QTest::addColumn<qint64>("startUs");
    QTest::addColumn<qint64>("frame");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("durationMs");
    QTest::addColumn<int>("slice");

    // With 2200 ms in 220 slices, a slice covers 10 ms, so the slice is the frame's time in ms
    // divided by 10, rounded down.
    QTest::newRow("first frame") << qint64(0) << qint64(0) << 48000 << qint64(2200) << 0;
    QTest::newRow("start time counts") << qint64(105000) << qint64(0) << 48000 << qint64(2200) << 10;
    // Frame 5040 at 48 kHz is at 105 ms, the same moment as the row above reaches through the
    // start time: 105 / 10 gives slice 10.
    QTest::newRow("frame index counts") << qint64(0) << qint64(5040) << 48000 << qint64(2200) << 10;
    // 2200 ms at 48 kHz are 105600 frames, so 105599 is the last index, and its time of 2199.98 ms
    // still rounds down to 219.
    QTest::newRow("last frame of the file") << qint64(0) << qint64(105599) << 48000 << qint64(2200) << 219;
    QTest::newRow("past the end lands in the last slice") << qint64(2500000) << qint64(0) << 48000
                                                         << qint64(2200) << 219;
    QTest::newRow("unknown duration: slice 0") << qint64(900000) << qint64(10) << 48000 << qint64(0) << 0;
    // The frame index adds a full second here. Simply summing the two times would give 999999 us
    // and slice 99, so the expected 0 shows that a negative start overrides the index.
    QTest::newRow("negative start: slice 0") << qint64(-1) << qint64(48000) << 48000 << qint64(2200) << 0;
    // At one frame per second, frame 1 is at 1000 ms, which is slice 100 of 2200 ms.
    QTest::newRow("rate below 2 counts as 1") << qint64(0) << qint64(1) << 1 << qint64(2200) << 100;
    // Dividing by the rate first rounds down a frame's time before the slice is taken (the other
    // order would give 177 here); 32-bit arithmetic would overflow on a three-hour file.
    QTest::newRow("division by the rate first") << qint64(0) << qint64(71) << 44100 << qint64(2) << 176;
    // The time is 10799999979 us, already beyond 32 bits before it is multiplied by 220. It lies
    // 21 us before the end, so it belongs to the last slice.
    QTest::newRow("three hours: no overflow") << qint64(10799000000) << qint64(47999) << 48000
                                              << qint64(10800000) << 219;
    QTest::newRow("three hours, middle") << qint64(5400000000) << qint64(0) << 48000 << qint64(10800000) << 110;
}

void TestWaveformGenerator::sliceOfFrame()
{
    QFETCH(qint64, startUs);
    QFETCH(qint64, frame);
    QFETCH(int, rate);
    QFETCH(qint64, durationMs);
    QFETCH(int, slice);
    QCOMPARE(waveformSliceOf(startUs, frame, rate, durationMs), slice);
}

// With no loudest frame to scale by, the peaks must come out as 220 plain zeros and not as the
// result of a division by zero.
void TestWaveformGenerator::silentFileGivesZeros()
{
    const QString path = writeWav(QStringLiteral("silent.wav"), kvdtest::silence(500));
    WaveformGenerator generator;
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    QSignalSpy error(&generator, &WaveformGenerator::waveformError);
    generator.buildWaveform(path);
    // wait() returns true for an emission that happens while it runs, so the result has to arrive
    // through the event loop after buildWaveform() has returned.
    QVERIFY(ready.wait(10000));
    QCOMPARE(error.count(), 0);
    QCOMPARE(ready.at(0).at(0).toString(), path);
    QCOMPARE(ready.at(0).at(1).value<Peaks>(), Peaks(220, 0.0f));
}

void TestWaveformGenerator::loudestFrameScalesToOne()
{
    // 2200 ms: each slice covers 10 ms. A quiet tone throughout, one loud click at 105 ms (slice 10).
    kvdtest::AudioData data = kvdtest::stereoConstant(0.25f, -0.25f, 2200);
    // At 48 frames per ms, 105 ms is frame 5040, in the middle of slice 10 (100 to 110 ms), so
    // small rounding cannot move it into a neighbour.
    const int click = 105 * 48;
    // Samples are interleaved, left at click * 2 and right after it. The channels differ in size
    // and sign: the frame has to count with its larger magnitude, 0.75.
    data.samples[click * 2] = 0.75f;
    data.samples[click * 2 + 1] = -0.5f;
    const QString path = writeWav(QStringLiteral("click.wav"), data, kvdtest::SampleFormat::Float32);

    WaveformGenerator generator;
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    generator.buildWaveform(path);
    QVERIFY(ready.wait(10000));
    const Peaks peaks = ready.at(0).at(1).value<Peaks>();
    QCOMPARE(peaks.size(), 220);
    QCOMPARE(peaks.at(10), 1.0f);
    // The tone's 0.25 divided by the loudest 0.75 gives 1/3. Slices 9 and 11 show that the click
    // does not spill over to either side.
    for (int i : {0, 9, 11, 100, 219})
        QVERIFY2(qAbs(peaks.at(i) - 1.0f / 3.0f) < 0.01f, qPrintable(QString::number(peaks.at(i))));
}

void TestWaveformGenerator::decodesMp3()
{
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    // A missing encoder fails the test instead of skipping it, so the MP3 path cannot go untested
    // unnoticed.
    QVERIFY2(!lame.isEmpty(), "the MP3 encoder 'lame' is needed to make the test file");
    const QString wav = writeWav(QStringLiteral("tone.wav"), kvdtest::sine(440, 1000, 0.5));
    const QString mp3 = m_dir.filePath(QStringLiteral("tone.mp3"));
    QProcess encoder;
    encoder.start(lame, {QStringLiteral("--quiet"), QStringLiteral("-b"), QStringLiteral("128"), wav, mp3});
    QVERIFY(encoder.waitForFinished(30000));
    QCOMPARE(encoder.exitCode(), 0);

    WaveformGenerator generator;
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    QSignalSpy error(&generator, &WaveformGenerator::waveformError);
    generator.buildWaveform(mp3);
    QVERIFY(ready.wait(10000));
    QCOMPARE(error.count(), 0);
    const Peaks peaks = ready.at(0).at(1).value<Peaks>();
    QCOMPARE(peaks.size(), 220);
    // A steady tone: most slices near the loudest (the encoder's padding at the edges aside).
    int loud = 0;
    // A slice of the 1000 ms tone lasts about 4.5 ms and a 440 Hz period 2.3 ms, so each slice
    // within the tone holds a full swing and should come near the maximum.
    for (float v : peaks)
        loud += v > 0.8f ? 1 : 0;
    // Up to 39 of the 220 slices may be quieter, which leaves room for padding and for the changes
    // lossy coding makes to the level.
    QVERIFY2(loud > 180, qPrintable(QString::number(loud)));
}

void TestWaveformGenerator::unreadableFilesEndInError_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("not audio") << QStringLiteral("junk");
    QTest::newRow("text named .wav") << QStringLiteral("text");
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("device") << QStringLiteral("device");
#endif
    QTest::newRow("folder") << QStringLiteral("folder");
}

// Builds the path that the row's kind asks for, then expects one outcome for all kinds: an error
// with the path and a non-empty text, no waveform, and a generator that is idle again. The
// "missing" kind matches no branch, so nothing is created for it.
void TestWaveformGenerator::unreadableFilesEndInError()
{
    QFETCH(QString, kind);
    QString path = m_dir.filePath(kind + QStringLiteral(".wav"));
    if (kind == QLatin1String("junk")) {
        QVERIFY(kvdtest::writeJunk(path));
    } else if (kind == QLatin1String("text")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("This is not a sound.\n");
#ifdef Q_OS_UNIX
    } else if (kind == QLatin1String("fifo")) {
        // Opening a FIFO for reading normally blocks until a writer opens it, so a generator that
        // simply opened this path could hang.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0); // no writer ever comes
    } else if (kind == QLatin1String("device")) {
        // /dev/zero delivers zeros without end, so reading it through to the end of the file would
        // never finish.
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
#endif
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    }

    WaveformGenerator generator;
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    QSignalSpy error(&generator, &WaveformGenerator::waveformError);
    generator.buildWaveform(path);
    // The wait is 2 s longer than the generator's own limit, so an error that is raised just when
    // that limit runs out is still seen.
    QVERIFY(error.wait(generator.decodeTimeout() + 2000));
    QCOMPARE(error.at(0).at(0).toString(), path);
    QVERIFY(!error.at(0).at(1).toString().isEmpty());
    QCOMPARE(ready.count(), 0);
    QVERIFY(!generator.isBusy());
}

void TestWaveformGenerator::newFileStopsTheRunningDecode()
{
    // 30 s of sound makes it unlikely that the first decode is over before the second call, which
    // follows without a turn of the event loop.
    const QString loud = writeWav(QStringLiteral("loud.wav"), kvdtest::square(100, 30000, 0.9));
    const QString silent = writeWav(QStringLiteral("quiet.wav"), kvdtest::silence(300));
    WaveformGenerator generator;
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    generator.buildWaveform(loud);
    generator.buildWaveform(silent);
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), silent);
    // Nothing of the loud file mixed into the new one.
    QCOMPARE(ready.at(0).at(1).value<Peaks>(), Peaks(220, 0.0f));
    // A further decode runs through the same decoder: nothing of the loud file turns up meanwhile.
    const QString next = writeWav(QStringLiteral("next.wav"), kvdtest::silence(200));
    generator.buildWaveform(next);
    QVERIFY(ready.wait(10000));
    // A late result of the loud file would either raise this count or take the place of next.wav
    // at index 1.
    QCOMPARE(ready.count(), 2);
    QCOMPARE(ready.at(1).at(0).toString(), next);
}

void TestWaveformGenerator::emptyPathLeavesTheDecodeRunning()
{
    const QString tone = writeWav(QStringLiteral("short.wav"), kvdtest::sine(440, 300, 0.5));
    WaveformGenerator generator;
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    generator.buildWaveform(tone);
    // An empty path is no new request: the running decode must still deliver, and filePath() must
    // keep naming its file.
    generator.buildWaveform(QString());
    QVERIFY(ready.wait(10000));
    QCOMPARE(ready.at(0).at(0).toString(), tone);
    QCOMPARE(generator.filePath(), tone);
}

namespace {

// Makes a buffer of interleaved samples at 1000 frames per second, so that a frame lasts 1 ms and
// frame numbers can be read as milliseconds. The byte array copies the samples, so the buffer may
// outlive the vector.
QAudioBuffer int16Buffer(const QVector<qint16> &samples, int channels, qint64 startUs)
{
    QAudioFormat format;
    format.setSampleRate(1000);
    format.setChannelCount(channels);
    format.setSampleFormat(QAudioFormat::Int16);
    const QByteArray bytes(reinterpret_cast<const char *>(samples.constData()),
                           samples.size() * qsizetype(sizeof(qint16)));
    return QAudioBuffer(bytes, format, startUs);
}

} // namespace

void TestWaveformGenerator::followsAPassMadeElsewhere()
{
    // A 220 ms file at 1000 frames per second: one slice per millisecond frame.
    WaveformGenerator generator;
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    // No file of this name is needed: in a followed pass the path merely labels the result, and
    // the sound comes from the buffers below.
    generator.followDecode(QStringLiteral("/music/a.wav"));
    QVERIFY(generator.isBusy());
    // Frame 0 counts with 8192 and frame 1 with 16384, the larger magnitude of its two channels.
    // Divided by the loudest value, 32767, they become 0.25 and 0.5.
    generator.addDecodedBuffer(int16Buffer({8192, -100, 0, -16384}, 2, 0), 220);      // frames 0, 1
    // A start of 219000 us is 219 ms, the last slice. The value is negative, so the peak of 1.0
    // also shows that magnitudes are compared.
    generator.addDecodedBuffer(int16Buffer({-32767, 0}, 2, 219000), 220);               // frame 219
    // Its 32767 equals the magnitude at frame 219, so the scale for the other slices stays the
    // same.
    generator.addDecodedBuffer(int16Buffer({32767, 32767}, 2, 500000), 220);            // past the end
    generator.finishDecode();
    QCOMPARE(ready.count(), 1);
    const Peaks peaks = ready.at(0).at(1).value<Peaks>();
    QCOMPARE(peaks.size(), 220);
    QVERIFY(qAbs(peaks.at(0) - 0.25f) < 0.001f);
    QVERIFY(qAbs(peaks.at(1) - 0.5f) < 0.001f);
    QCOMPARE(peaks.at(2), 0.0f);
    QCOMPARE(peaks.at(219), 1.0f);
    // The decoder's own results do not count while a pass is followed, and vice versa.
    generator.finishDecode();
    QCOMPARE(ready.count(), 1);
}

// Follows a pass that gets no buffers at all and is closed by a ready-made result instead of
// finishDecode().
void TestWaveformGenerator::followedPassHasNoWatchOfItsOwn()
{
    // A followed pass may wait behind hundreds of others for a decoder: no clock runs for it here (the
    // decoder that makes it watches its progress once it starts), so it never fails for waiting.
    WaveformGenerator generator;
    generator.setDecodeTimeout(50);
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    QSignalSpy error(&generator, &WaveformGenerator::waveformError);
    generator.followDecode(QStringLiteral("/music/queued.wav"));
    // The timer is found by its object name, so renaming it in the generator makes this lookup
    // return null.
    auto *watchdog = generator.findChild<QTimer *>(QStringLiteral("waveformWatchdog"));
    QVERIFY(watchdog);
    // The event loop does not run in this test, so a timeout could not fire here. Looking at the
    // timer itself is what proves that no clock was started.
    QVERIFY(!watchdog->isActive());
    QVERIFY(generator.isBusy());
    // The result computed elsewhere arrives, and a late end of that pass changes nothing.
    const Peaks shape{0.5f, 1.0f};
    generator.takeWaveform(shape);
    QCOMPARE(ready.count(), 1);
    QCOMPARE(ready.at(0).at(0).toString(), QStringLiteral("/music/queued.wav"));
    QCOMPARE(ready.at(0).at(1).value<Peaks>(), shape);
    QVERIFY(!generator.isBusy());
    // takeWaveform() has closed the pass, so neither a regular end nor a failure may emit a
    // further signal.
    generator.finishDecode();
    generator.failDecode(QStringLiteral("late"));
    QCOMPARE(ready.count(), 1);
    QCOMPARE(error.count(), 0);
}

void TestWaveformGenerator::lengthLearnedLate_data()
{
    QTest::addColumn<qint64>("laterDuration");
    QTest::newRow("known from the second buffer on") << qint64(220);
    // Without a stated length, the 120 and 100 frames add up to 220 ms, so the same slices are
    // expected as in the first row.
    QTest::newRow("never known: the decoded length counts") << qint64(-1);
}

void TestWaveformGenerator::lengthLearnedLate()
{
    // 220 ms at 1000 frames per second, one slice per frame once the length is known. The first
    // buffer comes before the decoder knows the length: its frames must still land in their slices.
    QFETCH(qint64, laterDuration);
    // A background of 1000 instead of silence makes a frame that was lost or put elsewhere
    // visible, as its slice would drop to 0.
    QVector<qint16> first(2 * 120, 1000);
    first[2 * 15] = 16384; // frame 15
    QVector<qint16> second(2 * 100, 1000);
    // The second buffer starts at frame 120, so its frame 80 is frame 200 of the file; the + 1
    // picks the right channel.
    second[2 * 80 + 1] = 32767; // frame 200, right channel

    WaveformGenerator generator;
    QSignalSpy ready(&generator, &WaveformGenerator::waveformReady);
    generator.followDecode(QStringLiteral("/music/late.wav"));
    // A duration of 0 stands for a length that is not known yet, just as the -1 in the data does.
    generator.addDecodedBuffer(int16Buffer(first, 2, 0), 0);
    generator.addDecodedBuffer(int16Buffer(second, 2, 120000), laterDuration);
    generator.finishDecode();
    QCOMPARE(ready.count(), 1);
    const Peaks peaks = ready.at(0).at(1).value<Peaks>();
    QCOMPARE(peaks.size(), 220);
    QVERIFY(qAbs(peaks.at(15) - 0.5f) < 0.001f);
    QCOMPARE(peaks.at(200), 1.0f);
    // 14, 16 and 199 are neighbours of the loud frames, and 119 and 120 lie on either side of the
    // seam between the buffers.
    for (int i : {0, 14, 16, 119, 120, 199, 219})
        QVERIFY2(qAbs(peaks.at(i) - 1000.0f / 32767) < 0.001f, qPrintable(QString::number(i)));
}

namespace {

// `frames` stereo float frames at 48 kHz from `firstFrame` on, quiet but for the frame `loudFrame`.
QAudioBuffer floatBuffer48k(int firstFrame, int frames, int loudFrame)
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    QVector<float> samples(2 * frames, 0.1f);
    // The loud frame is given by its number in the file, so it goes into the one buffer that
    // covers it and the others stay quiet.
    if (loudFrame >= firstFrame && loudFrame < firstFrame + frames)
        samples[2 * (loudFrame - firstFrame)] = 0.9f;
    const QByteArray bytes(reinterpret_cast<const char *>(samples.constData()),
                           samples.size() * qsizetype(sizeof(float)));
    // Widened to 64 bits before multiplying: frame 4800 times 1000000 is already too large for a
    // 32-bit int.
    return QAudioBuffer(bytes, format, qint64(firstFrame) * 1000000 / 48000);
}

} // namespace

void TestWaveformGenerator::lateLengthPlacesFramesAsIfKnown_data()
{
    QTest::addColumn<int>("unknownBuffers");
    QTest::addColumn<int>("loudFrame");
    QTest::addColumn<int>("loudSlice");
    // 2000 ms in 220 slices: slice 1 starts at 9.09 ms, frame 437 is at 9.10 ms, in the millisecond
    // that begins in slice 0.
    QTest::newRow("a frame just inside its slice, before the length is known") << 3 << 437 << 1;
    // With 20 unknown buffers the length is missing to the end and has to come from the decoded
    // frames, 20 * 4800 / 48000 = 2 s.
    QTest::newRow("the same with the length never known") << 20 << 437 << 1;
}

// Feeds the same buffers to two generators, one told the length from the start and one told late
// or not at all, and expects equal waveforms.
void TestWaveformGenerator::lateLengthPlacesFramesAsIfKnown()
{
    QFETCH(int, unknownBuffers);
    QFETCH(int, loudFrame);
    QFETCH(int, loudSlice);
    WaveformGenerator late;
    WaveformGenerator known;
    QSignalSpy lateReady(&late, &WaveformGenerator::waveformReady);
    QSignalSpy knownReady(&known, &WaveformGenerator::waveformReady);
    late.followDecode(QStringLiteral("/music/tone.wav"));
    known.followDecode(QStringLiteral("/music/tone.wav"));
    // 20 buffers of 100 ms: 2000 ms in all.
    for (int b = 0; b < 20; ++b) {
        const QAudioBuffer buffer = floatBuffer48k(b * 4800, 4800, loudFrame);
        // With 3 unknown buffers the length arrives at 300 ms, long after the loud frame in the
        // first buffer has been handed over.
        late.addDecodedBuffer(buffer, b < unknownBuffers ? 0 : 2000);
        known.addDecodedBuffer(buffer, 2000);
    }
    late.finishDecode();
    known.finishDecode();
    QCOMPARE(lateReady.count(), 1);
    QCOMPARE(knownReady.count(), 1);
    const Peaks peaks = lateReady.at(0).at(1).value<Peaks>();
    // The known generator serves as the reference below, but two equal waveforms could both be
    // wrong, so the loud slice is also checked against the worked-out number.
    QCOMPARE(peaks.at(loudSlice), 1.0f);
    QCOMPARE(peaks, knownReady.at(0).at(1).value<Peaks>());
}

KAVADECK_TEST_MAIN(TestWaveformGenerator)
#include "tst_waveformgenerator.moc"
