#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cmath>

#include "TestMain.h"
#include "audio/AudioAnalysis.h"
#include "audio/AudioAnalysisCache.h"
#include "audio/AudioLoadQueue.h"
#include "audio/WaveformSlices.h"

// What the decoding thread computes and keeps apart from the samples: the waveform's slices found a run of
// frames at a time, the order loads wait in, and the cache of what full decodes found.
class TestAudioAnalysis : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void stereoSlicesMatchTheFrameArithmetic_data();
    void stereoSlicesMatchTheFrameArithmetic();
    void loadsWaitInOrderOfNeed();
    void startsOfShownBoardsGoFirst();
    void cacheHitGivesWhatWasStored();
    void cacheMissesAChangedFile_data();
    void cacheMissesAChangedFile();
    void damagedEntryIsIgnoredAndRewritten_data();
    void damagedEntryIsIgnoredAndRewritten();
    void cacheStaysUnderItsBound();
    void entryFieldsOfOtherVersionsAreTolerated();

private:
    QString audioFile(const QString &name, int bytes);
    AudioAnalysis analysisOf(float first);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAudioAnalysis::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QString TestAudioAnalysis::audioFile(const QString &name, int bytes)
{
    // The cache looks at a file's path, size and time only: any bytes do.
    const QString path = m_dir->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, 'a')) != bytes)
        return QString();
    return path;
}

AudioAnalysis TestAudioAnalysis::analysisOf(float first)
{
    AudioAnalysis analysis;
    analysis.waveform = QList<float>(220, 0.25f);
    analysis.waveform[0] = first;
    analysis.waveform[219] = 1.0f;
    analysis.frames = 8640000;
    analysis.sampleRate = 48000;
    analysis.loudness.measured = true;
    analysis.loudness.integratedLufs = -18.25;
    analysis.loudness.rangeLu = 3.5;
    analysis.loudness.truePeakDbtp = -HUGE_VAL; // as a silent file has it
    return analysis;
}

void TestAudioAnalysis::stereoSlicesMatchTheFrameArithmetic_data()
{
    QTest::addColumn<qint64>("startUs");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("rate");
    QTest::addColumn<qint64>("durationMs");
    QTest::newRow("a buffer of a 3-minute file at 48 kHz") << qint64(61234567) << 4800 << 48000 << qint64(180000);
    QTest::newRow("44.1 kHz across many slices") << qint64(0) << 44100 << 44100 << qint64(1003);
    QTest::newRow("one frame per slice") << qint64(0) << 220 << 1000 << qint64(220);
    QTest::newRow("frames past the end go to the last slice") << qint64(900000) << 9600 << 48000 << qint64(1000);
    QTest::newRow("a rate below 2 counts as 1") << qint64(5) << 300 << 1 << qint64(200000);
    QTest::newRow("length unknown: slice 0") << qint64(0) << 1000 << 48000 << qint64(0);
    QTest::newRow("a negative start: slice 0") << qint64(-20) << 1000 << 48000 << qint64(500);
    QTest::newRow("odd rate and length") << qint64(333) << 20000 << 22050 << qint64(777);
}

void TestAudioAnalysis::stereoSlicesMatchTheFrameArithmetic()
{
    QFETCH(qint64, startUs);
    QFETCH(int, frames);
    QFETCH(int, rate);
    QFETCH(qint64, durationMs);
    QRandomGenerator random(frames);
    QVector<float> stereo(frames * 2);
    for (float &v : stereo)
        v = float(random.generateDouble() * 2.0 - 1.0);
    QList<float> fast(220, 0.0f);
    accumulateWaveformStereo(fast, stereo.constData(), frames, startUs, rate, durationMs);
    QList<float> slow(220, 0.0f);
    for (int i = 0; i < frames; ++i) {
        const int slice = waveformSliceOf(startUs, i, rate, durationMs);
        slow[slice] = std::max({slow[slice], std::fabs(stereo[2 * i]), std::fabs(stereo[2 * i + 1])});
    }
    QCOMPARE(fast, slow);
}

void TestAudioAnalysis::loadsWaitInOrderOfNeed()
{
    AudioLoadQueue queue;
    // A project read board by board: boards 1 and 2 at rest (0), then the shown board 3 (2).
    queue.push(1, QStringLiteral("b1-a"), 0);
    queue.push(2, QStringLiteral("b1-b"), 0);
    queue.push(3, QStringLiteral("b2-a"), 0);
    queue.push(4, QStringLiteral("b3-a"), 2);
    queue.push(5, QStringLiteral("b3-b"), 2);
    QCOMPARE(queue.takeNext().id, quint64(4)); // the shown board first, in the order asked
    // The operator shows board 2: its pad goes before board 1's, after what already started.
    QVERIFY(queue.setPriority(3, 3));
    QVERIFY(!queue.setPriority(4, 3)); // started already: no longer waiting
    QCOMPARE(queue.takeNext().id, quint64(3));
    QCOMPARE(queue.takeNext().id, quint64(5));
    QVERIFY(queue.remove(1));          // cancelled while waiting
    QVERIFY(!queue.remove(1));
    QCOMPARE(queue.takeNext().id, quint64(2));
    QVERIFY(queue.isEmpty());
}

void TestAudioAnalysis::startsOfShownBoardsGoFirst()
{
    AudioLoadQueue queue;
    // Board 1 at rest (0); the shown board 2 (1), one of whose pads has had its start already.
    queue.push(1, QStringLiteral("b1-a"), 0);
    queue.push(2, QStringLiteral("b2-a"), 1, nullptr, true);
    queue.push(3, QStringLiteral("b2-b"), 1);
    queue.push(4, QStringLiteral("b1-b"), 0);
    QCOMPARE(queue.takeNext().id, quint64(3)); // a start before the whole-file pass asked for earlier
    // The operator shows board 1 (2): the start of its waiting pads before board 2's whole-file pass,
    // however high board 2 stood.
    QVERIFY(queue.setPriority(1, 2));
    QVERIFY(queue.setPriority(4, 2));
    QVERIFY(queue.setPriority(2, 5));
    QCOMPARE(queue.takeNext().id, quint64(1));
    QCOMPARE(queue.takeNext().id, quint64(4));
    // Their whole-file passes come back behind the starts, and the passes go by priority again.
    queue.push(1, QStringLiteral("b1-a"), 2, nullptr, true);
    queue.push(5, QStringLiteral("b3-a"), 1);
    QCOMPARE(queue.takeNext().id, quint64(5));
    QCOMPARE(queue.takeNext().id, quint64(2));
    QCOMPARE(queue.takeNext().id, quint64(1));
    QVERIFY(queue.isEmpty());
}

void TestAudioAnalysis::cacheHitGivesWhatWasStored()
{
    const QString path = audioFile(QStringLiteral("jingle.wav"), 1000);
    AudioAnalysisCache cache(m_dir->filePath(QStringLiteral("cache")));
    QVERIFY(!cache.lookup(path));
    const AudioAnalysis stored = analysisOf(0.5f);
    QVERIFY(cache.store(path, stored));
    QVERIFY(QFile::exists(cache.entryPath(path)));
    // Another cache on the same folder (the next run of the program) finds it.
    AudioAnalysisCache again(m_dir->filePath(QStringLiteral("cache")));
    const std::optional<AudioAnalysis> found = again.lookup(path);
    QVERIFY(found);
    QCOMPARE(found->waveform, stored.waveform);
    QCOMPARE(found->frames, stored.frames);
    QCOMPARE(found->sampleRate, stored.sampleRate);
    QCOMPARE(found->durationMs(), qint64(180000));
    QVERIFY(found->loudness.measured);
    QCOMPARE(found->loudness.integratedLufs, -18.25);
    QCOMPARE(found->loudness.rangeLu, 3.5);
    QCOMPARE(found->loudness.truePeakDbtp, -HUGE_VAL);
    // Entries are per file.
    QVERIFY(!again.lookup(audioFile(QStringLiteral("other.wav"), 1000)));
}

void TestAudioAnalysis::cacheMissesAChangedFile_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("rewritten with another size") << QStringLiteral("size");
    QTest::newRow("same size, newer time (an editor's save)") << QStringLiteral("time");
    QTest::newRow("deleted") << QStringLiteral("delete");
}

void TestAudioAnalysis::cacheMissesAChangedFile()
{
    QFETCH(QString, change);
    const QString path = audioFile(QStringLiteral("bed.wav"), 1000);
    AudioAnalysisCache cache(m_dir->filePath(QStringLiteral("cache")));
    QVERIFY(cache.store(path, analysisOf(0.5f)));
    QVERIFY(cache.lookup(path));
    QFile file(path);
    if (change == QLatin1String("size")) {
        QVERIFY(file.open(QIODevice::Append));
        QCOMPARE(file.write("more"), qint64(4));
        file.close();
    } else if (change == QLatin1String("time")) {
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
        file.close();
    } else {
        QVERIFY(file.remove());
    }
    QVERIFY(!cache.lookup(path));
}

void TestAudioAnalysis::damagedEntryIsIgnoredAndRewritten_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("not CBOR at all") << QByteArray("\xff\xfe garbage");
    QTest::newRow("cut short") << QByteArray("cut");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a slice out of range") << QByteArray("range");
    QTest::newRow("another file's entry") << QByteArray("path");
}

void TestAudioAnalysis::damagedEntryIsIgnoredAndRewritten()
{
    QFETCH(QByteArray, damage);
    const QString path = audioFile(QStringLiteral("sting.wav"), 1000);
    AudioAnalysisCache cache(m_dir->filePath(QStringLiteral("cache")));
    QVERIFY(cache.store(path, analysisOf(0.5f)));
    QFile entry(cache.entryPath(path));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QByteArray good = entry.readAll();
    entry.close();
    QByteArray bad = damage;
    if (damage == "cut") {
        bad = good.left(good.size() / 2);
    } else if (damage == "range" || damage == "path") {
        QCborMap map = QCborValue::fromCbor(good).toMap();
        if (damage == "path") {
            map.insert(QStringLiteral("path"), m_dir->filePath(QStringLiteral("elsewhere.wav")));
        } else {
            QCborMap analysis = map.value(QStringLiteral("analysis")).toMap();
            QCborArray slices = analysis.value(QStringLiteral("waveform")).toArray();
            slices[3] = 7.5;
            analysis.insert(QStringLiteral("waveform"), slices);
            map.insert(QStringLiteral("analysis"), analysis);
        }
        bad = QCborValue(map).toCbor();
    }
    QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(entry.write(bad), qint64(bad.size()));
    entry.close();
    QVERIFY(!cache.lookup(path));
    // The next full decode writes it anew.
    QVERIFY(cache.store(path, analysisOf(0.75f)));
    const std::optional<AudioAnalysis> found = cache.lookup(path);
    QVERIFY(found);
    QCOMPARE(found->waveform.at(0), 0.75f);
}

void TestAudioAnalysis::cacheStaysUnderItsBound()
{
    const QString folder = m_dir->filePath(QStringLiteral("cache"));
    const qint64 bound = 64 * 1024;
    AudioAnalysisCache cache(folder, bound);
    QStringList paths;
    for (int i = 0; i < 80; ++i) {
        const QString path = audioFile(QStringLiteral("f%1.wav").arg(i), 100);
        paths.append(path);
        QVERIFY(cache.store(path, analysisOf(0.5f)));
        // Each entry a second older than the next, as if written over a long show.
        QFile entry(cache.entryPath(path));
        QVERIFY(entry.open(QIODevice::ReadWrite));
        QVERIFY(entry.setFileTime(QDateTime::currentDateTime().addSecs(i - 1000), QFileDevice::FileModificationTime));
    }
    qint64 bytes = 0;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files))
        bytes += info.size();
    QVERIFY2(bytes <= bound, qPrintable(QString::number(bytes)));
    // The newest are kept, the oldest went first.
    QVERIFY(cache.lookup(paths.last()));
    QVERIFY(!cache.lookup(paths.first()));
    int kept = 0;
    for (const QString &path : paths)
        kept += QFile::exists(cache.entryPath(path)) ? 1 : 0;
    QVERIFY(kept > 10);
    for (int i = 0; i < paths.size() - kept; ++i)
        QVERIFY2(!QFile::exists(cache.entryPath(paths.at(i))), qPrintable(paths.at(i)));
}

void TestAudioAnalysis::entryFieldsOfOtherVersionsAreTolerated()
{
    // A later version adds figures of its own; an earlier one wrote fewer. Both read.
    QCborMap map = analysisOf(0.5f).toCbor();
    map.insert(QStringLiteral("a figure of a later version"), 12.5);
    const AudioAnalysis read = AudioAnalysis::fromCbor(map);
    QVERIFY(read.isComplete());
    QCOMPARE(read.waveform, analysisOf(0.5f).waveform);
    map.remove(QStringLiteral("frames"));
    const AudioAnalysis partial = AudioAnalysis::fromCbor(map);
    QCOMPARE(partial.frames, qint64(-1));
    QVERIFY(!partial.isComplete());
    // An entry without the loudness (written by an earlier version, or before the file's loudness pass)
    // gives what a pad shows; the loudness is still to be measured.
    QCborMap older = analysisOf(0.5f).toCbor();
    older.remove(QStringLiteral("integratedLufs"));
    QVERIFY(!AudioAnalysis::fromCbor(older).loudness.measured);
    QVERIFY(AudioAnalysis::fromCbor(older).hasFigures());
    QVERIFY(!AudioAnalysis::fromCbor(older).isComplete());
}

KAVADECK_TEST_MAIN(TestAudioAnalysis)
#include "tst_audioanalysis.moc"
