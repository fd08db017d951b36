#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <memory>
#include <vector>

#include "TestMain.h"
#include "ThreadSlices.h"
#include "WavWriter.h"
#include "audio/AudioAnalysisCache.h"
#include "audio/AudioDecodeWorker.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioThreadSlice.h"

// Loads as the engine runs them: the decode cache in use, and what loads given up leave behind.
class TestAudioLoading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void secondLoadTakesTheCachedFigures();
    void cancelledLoadsLeaveNothingBehind();
    void startLetGoComesBackWhenPlayed();
    void shownPadsArePlayableBeforeAnyWholePass();
    void startsNotKeptGetNoPassOfTheirOwn();
    void aPadPressedWhileWaitingGoesFirst();
    void decodingGivesWayToTheWindow();
    void loudnessPassesLetABoardShownMeanwhileThrough();
    void streamsGoToAsFewThreadsAsCarryThem();

private:
    QString file(const QString &name, const kvdtest::AudioData &data);

    QTemporaryDir m_dir;
    AudioEngine *m_engine = nullptr;
};

namespace {

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
}

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

} // namespace

void TestAudioLoading::initTestCase()
{
    QVERIFY(m_dir.isValid());
    AudioEngine::Options options;
    options.sampleRate = 48000;
    options.maxLoads = 2; // fewer decoders than pads: the order of the loads shows
    m_engine = AudioEngine::createOffline(options);
    QVERIFY(m_engine);
    m_engine->setCacheFolder(m_dir.filePath(QStringLiteral("cache")));
}

QString TestAudioLoading::file(const QString &name, const kvdtest::AudioData &data)
{
    const QString path = m_dir.filePath(name);
    return kvdtest::writeWav(path, data) ? path : QString();
}

void TestAudioLoading::secondLoadTakesTheCachedFigures()
{
    const QString path = file(QStringLiteral("cached.wav"), kvdtest::sine(440, 5000, 0.5));
    AudioPlayer player;
    QSignalSpy waveforms(&player, &AudioPlayer::sourceWaveformReady);
    QSignalSpy finished(&player, &AudioPlayer::sourceDecodeFinished);
    player.setSource(QUrl::fromLocalFile(path));
    QVERIFY(finished.wait(10000));
    QCOMPARE(waveforms.size(), 1);
    const QList<float> decoded = waveforms.at(0).at(0).value<QList<float>>();
    QCOMPARE(decoded.size(), 220);
    QCOMPARE(player.duration(), qint64(5000));
    QTRY_VERIFY(player.loudness().measured); // from its own pass, after the load
    const double lufs = player.loudness().integratedLufs;

    // Mark the entry, so that a figure taken from it can be told from a decoded one.
    const QString entryPath = AudioAnalysisCache(m_dir.filePath(QStringLiteral("cache"))).entryPath(path);
    QFile entry(entryPath);
    QVERIFY(entry.open(QIODevice::ReadOnly));
    QCborMap map = QCborValue::fromCbor(entry.readAll()).toMap();
    entry.close();
    QCborMap analysis = map.value(QStringLiteral("analysis")).toMap();
    QCborArray marked;
    for (int i = 0; i < 220; ++i)
        marked.append(i == 7 ? 1.0 : 0.125);
    analysis.insert(QStringLiteral("waveform"), marked);
    analysis.insert(QStringLiteral("frames"), 48000 * 6); // 6 s, where the file holds 5
    map.insert(QStringLiteral("analysis"), analysis);
    QVERIFY(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
    entry.write(QCborValue(map).toCbor());
    entry.close();

    // Loaded again: the figures come from the cache, before the start of the file is even decoded.
    waveforms.clear();
    finished.clear();
    QSignalSpy durations(&player, &AudioPlayer::durationChanged);
    player.setSource(QUrl::fromLocalFile(path));
    QVERIFY(finished.wait(10000));
    QCOMPARE(waveforms.size(), 1);
    QList<float> expected(220, 0.125f);
    expected[7] = 1.0f;
    QCOMPARE(waveforms.at(0).at(0).value<QList<float>>(), expected);
    QCOMPARE(player.duration(), qint64(6000));
    QVERIFY(player.loudness().measured); // the loudness rides with the figures
    QCOMPARE(player.loudness().integratedLufs, lufs);
    QVERIFY(player.mediaStatus() == QMediaPlayer::LoadedMedia);

    // The file changes (an editor saved it): decoded again, and the entry rewritten.
    QVERIFY(kvdtest::writeWav(path, kvdtest::sine(440, 3000, 0.5)));
    QFile touched(path);
    QVERIFY(touched.open(QIODevice::ReadWrite));
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addSecs(10), QFileDevice::FileModificationTime));
    touched.close();
    waveforms.clear();
    finished.clear();
    player.setSource(QUrl::fromLocalFile(path));
    QVERIFY(finished.wait(10000));
    QCOMPARE(waveforms.size(), 1);
    QVERIFY(waveforms.at(0).at(0).value<QList<float>>() != expected);
    QCOMPARE(player.duration(), qint64(3000));
    const std::optional<AudioAnalysis> rewritten = AudioAnalysisCache(m_dir.filePath(QStringLiteral("cache"))).lookup(path);
    QVERIFY(rewritten);
    QCOMPARE(rewritten->frames, qint64(48000 * 3));
}

void TestAudioLoading::cancelledLoadsLeaveNothingBehind()
{
    // 36 pads of 20 s files, reloaded 30 times 5 ms apart while they still decode: once everything has
    // settled, descriptors and memory are where a single load leaves them.
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing here");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("AddressSanitizer keeps freed memory in quarantine, so resident memory says nothing here");
#endif
#endif
    QStringList paths;
    for (int i = 0; i < 36; ++i)
        paths.append(file(QStringLiteral("reload%1.wav").arg(i), kvdtest::sine(220 + i, 20000, 0.4)));
    m_engine->setCacheFolder(QString()); // every load a full decode
    std::vector<std::unique_ptr<AudioPlayer>> players;
    for (int i = 0; i < 36; ++i)
        players.push_back(std::make_unique<AudioPlayer>());
    const auto loadAll = [&] {
        for (int i = 0; i < 36; ++i)
            players[i]->setSource(QUrl::fromLocalFile(paths.at(i)));
    };
    const auto settle = [&] {
        return QTest::qWaitFor([&] { return m_engine->pendingLoads() == 0; }, 60000);
    };
    loadAll();
    QVERIFY(settle());
    QTest::qWait(500); // decoders retired at the end of their loads are deleted, freed memory released
    const int descriptors = openDescriptors();
    const qint64 rss = residentKb();

    for (int round = 0; round < 30; ++round) {
        loadAll();
        QTest::qWait(5);
    }
    QVERIFY(settle());
    for (const auto &player : players)
        QCOMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
    QTRY_VERIFY2_WITH_TIMEOUT(openDescriptors() <= descriptors,
                              qPrintable(QStringLiteral("%1 descriptors, %2 after one load")
                                             .arg(openDescriptors()).arg(descriptors)), 5000);
    // Memory: within the allocator's slack of one load (each load keeps about 4 MB of clips).
    QTRY_VERIFY2_WITH_TIMEOUT(residentKb() - rss < 32 * 1024,
                              qPrintable(QStringLiteral("RSS grew by %1 kB").arg(residentKb() - rss)), 5000);
    m_engine->setCacheFolder(m_dir.filePath(QStringLiteral("cache")));
}

void TestAudioLoading::startLetGoComesBackWhenPlayed()
{
    // A pad of a board not shown lately keeps its figures but not its decoded start; pressed, it says it
    // is loading and sounds the moment the start is back, from its beginning.
    const QString path = file(QStringLiteral("hidden.wav"), kvdtest::stereoConstant(0.5f, 0.5f, 4000));
    AudioPlayer player;
    player.setHeadWanted(false);
    QSignalSpy finished(&player, &AudioPlayer::sourceDecodeFinished);
    player.setSource(QUrl::fromLocalFile(path));
    QVERIFY(finished.wait(10000));
    QVERIFY(!player.hasDecodedStart());
    QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia);
    QCOMPARE(player.duration(), qint64(4000));
    QCOMPARE(player.analysis().waveform.size(), 220);
    QCOMPARE(player.decodedStartBytes(), qint64(48000) * 8); // what it would take back: one second

    QSignalSpy pending(&player, &AudioPlayer::startPendingChanged);
    player.play();
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    QVERIFY(player.isStartPending());
    QCOMPARE(pending.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!player.isStartPending(), 10000);
    QCOMPARE(pending.size(), 2);
    QVERIFY(player.hasDecodedStart());
    QCOMPARE(player.mediaStatus(), QMediaPlayer::BufferedMedia);
    const QVector<float> out = m_engine->render(4800);
    QVERIFY(std::fabs(out.at(0) - 0.5f) < 0.01f); // from the first frame of the file, not from where the wait left it
    // Stopped, it is let go again; wanted again, it comes back without being played.
    player.stop();
    QVERIFY(!player.hasDecodedStart());
    player.setHeadWanted(true);
    QTRY_VERIFY_WITH_TIMEOUT(player.hasDecodedStart(), 10000);
    QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia);
}

KAVADECK_TEST_MAIN(TestAudioLoading)
#include "tst_audioloading.moc"

void TestAudioLoading::shownPadsArePlayableBeforeAnyWholePass()
{
    // Six pads of the board on show and six of a board never shown (asked for first), long files, two
    // decoders: every pad on show can sound before any file has been read through.
    constexpr int PerBoard = 6;
    m_engine->setCacheFolder(QString());
    std::vector<std::unique_ptr<AudioPlayer>> players;
    QStringList events;
    for (int i = 0; i < 2 * PerBoard; ++i) {
        const bool shown = i >= PerBoard;
        const QString name = QStringLiteral("%1%2").arg(shown ? QStringLiteral("shown") : QStringLiteral("rest")).arg(i);
        const QString path = file(name + QStringLiteral(".wav"), kvdtest::sine(300 + 10 * i, 20000, 0.4, 1, 22050));
        QVERIFY(!path.isEmpty());
        auto player = std::make_unique<AudioPlayer>();
        player->setLoadPriority(shown ? 1 : 0);
        connect(player.get(), &AudioPlayer::mediaStatusChanged, this, [&events, name](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia)
                events.append(QStringLiteral("playable ") + name);
        });
        connect(player.get(), &AudioPlayer::sourceWaveformReady, this,
                [&events, name] { events.append(QStringLiteral("waveform ") + name); });
        player->setSource(QUrl::fromLocalFile(path));
        players.push_back(std::move(player));
    }
    QVERIFY(QTest::qWaitFor([&] { return m_engine->pendingLoads() == 0; }, 60000));
    qsizetype firstWaveform = -1;
    for (qsizetype i = 0; i < events.size() && firstWaveform < 0; ++i) {
        if (events.at(i).startsWith(QLatin1String("waveform")))
            firstWaveform = i;
    }
    QVERIFY(firstWaveform >= 0);
    for (int i = PerBoard; i < 2 * PerBoard; ++i) {
        const qsizetype playable = events.indexOf(QStringLiteral("playable shown%1").arg(i));
        QVERIFY2(playable >= 0 && playable < firstWaveform, qPrintable(events.join(QLatin1String(", "))));
    }
    // Every file was still read through: its waveform and its length.
    for (const auto &player : players) {
        QCOMPARE(player->mediaStatus(), QMediaPlayer::LoadedMedia);
        QCOMPARE(player->analysis().waveform.size(), 220);
        QCOMPARE(player->duration(), qint64(20000));
        QVERIFY(player->hasDecodedStart());
    }
    m_engine->setCacheFolder(m_dir.filePath(QStringLiteral("cache")));
}

void TestAudioLoading::startsNotKeptGetNoPassOfTheirOwn()
{
    // Six pads of a board counted as shown whose starts are not kept (a board of a project read but
    // never seen), asked for first, and six of the board on show, long files, two decoders. A pass that
    // only brought the start of a pad not kept would hold it until the pad's whole-file pass: at most
    // the two loads under way may hold a start of theirs at any time, and none once loaded.
    constexpr int PerBoard = 6;
    m_engine->setCacheFolder(QString());
    std::vector<std::unique_ptr<AudioPlayer>> players;
    int mostHeldNotKept = 0;
    const auto count = [&] {
        int held = 0;
        for (int i = 0; i < PerBoard && i < int(players.size()); ++i)
            held += players.at(size_t(i))->hasDecodedStart() ? 1 : 0;
        mostHeldNotKept = std::max(mostHeldNotKept, held);
    };
    for (int i = 0; i < 2 * PerBoard; ++i) {
        const bool shown = i >= PerBoard;
        const QString path = file(QStringLiteral("notkept%1.wav").arg(i), kvdtest::sine(310 + 10 * i, 20000, 0.4, 1, 22050));
        QVERIFY(!path.isEmpty());
        auto player = std::make_unique<AudioPlayer>();
        player->setLoadPriority(shown ? 2 : 1);
        player->setHeadWanted(shown);
        connect(player.get(), &AudioPlayer::mediaStatusChanged, this, count);
        connect(player.get(), &AudioPlayer::sourceWaveformReady, this, count);
        player->setSource(QUrl::fromLocalFile(path));
        players.push_back(std::move(player));
    }
    QVERIFY(QTest::qWaitFor([&] { return m_engine->pendingLoads() == 0; }, 60000));
    QVERIFY2(mostHeldNotKept <= 2, qPrintable(QString::number(mostHeldNotKept)));
    for (int i = 0; i < 2 * PerBoard; ++i) {
        const AudioPlayer &player = *players.at(size_t(i));
        QCOMPARE(player.mediaStatus(), QMediaPlayer::LoadedMedia);
        QCOMPARE(player.analysis().waveform.size(), 220);
        QCOMPARE(player.hasDecodedStart(), i >= PerBoard);
    }
    // Shown later, a pad not kept gets its start back.
    players.front()->setHeadWanted(true);
    QTRY_VERIFY_WITH_TIMEOUT(players.front()->hasDecodedStart(), 10000);
    m_engine->setCacheFolder(m_dir.filePath(QStringLiteral("cache")));
}

void TestAudioLoading::aPadPressedWhileWaitingGoesFirst()
{
    // Ten long files of boards never shown, two decoders; the last one asked for is pressed at once:
    // it sounds before most of the others are even looked at, not after all of them.
    constexpr int Pads = 10;
    m_engine->setCacheFolder(QString());
    std::vector<std::unique_ptr<AudioPlayer>> players;
    QStringList events;
    for (int i = 0; i < Pads; ++i) {
        const QString name = QStringLiteral("waiting%1").arg(i);
        const QString path = file(name + QStringLiteral(".wav"), kvdtest::sine(330 + 10 * i, 20000, 0.4, 1, 22050));
        QVERIFY(!path.isEmpty());
        auto player = std::make_unique<AudioPlayer>();
        connect(player.get(), &AudioPlayer::mediaStatusChanged, this, [&events, name](QMediaPlayer::MediaStatus status) {
            if (status == QMediaPlayer::LoadedMedia)
                events.append(QStringLiteral("playable ") + name);
        });
        player->setSource(QUrl::fromLocalFile(path));
        players.push_back(std::move(player));
    }
    AudioPlayer &pressed = *players.back();
    QVERIFY(QTest::qWaitFor([&] { return !events.isEmpty(); }, 20000)); // the loads are under way
    pressed.play();
    QVERIFY(pressed.isStartPending());
    QTRY_VERIFY_WITH_TIMEOUT(!pressed.isStartPending(), 20000);
    QCOMPARE(pressed.playbackState(), QMediaPlayer::PlayingState);
    // Behind at most the loads the two decoders had already taken.
    const qsizetype at = events.indexOf(QStringLiteral("playable waiting%1").arg(Pads - 1));
    QVERIFY2(at >= 0 && at <= 3, qPrintable(events.join(QLatin1String(", "))));
    pressed.stop();
    QVERIFY(QTest::qWaitFor([&] { return m_engine->pendingLoads() == 0; }, 60000));
    m_engine->setCacheFolder(m_dir.filePath(QStringLiteral("cache")));
}

void TestAudioLoading::decodingGivesWayToTheWindow()
{
#if !defined(Q_OS_LINUX)
    QSKIP("nice values per thread: Linux only");
#else
    // Every decoding thread of the engine runs below the thread that made the engine (this one).
    const auto niceOf = [](const QString &task) {
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            return 1000;
        const QByteArray line = stat.readAll();
        // After the name in parentheses: state is field 3, nice field 19.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 16 ? fields.at(16).toInt() : 1000;
    };
    const int mine = niceOf(QString::number(QCoreApplication::applicationPid()));
    QCOMPARE(mine == 1000, false);
    // Each thread lowers itself as it starts: seen once it has.
    const auto decoderTasks = [] {
        QStringList decoders;
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "kavadeck decode")
                decoders << task;
        }
        return decoders;
    };
    const auto decoderNices = [&] {
        QList<int> nices;
        for (const QString &task : decoderTasks())
            nices << niceOf(task);
        return nices;
    };
    const int below = std::min(mine + AudioDecodeWorker::ThreadNice, 19);
    QTRY_COMPARE(decoderNices(), QList<int>({below, below})); // as many as the engine was made with

    // And they take long turns, so that a thread waking on their core (the sound server's) has it at
    // once: the slice the kernel shows for each, where it keeps one per thread.
    if (!kvdtest::kernelKeepsThreadSlices())
        return;
    QList<qint64> slices;
    for (const QString &task : decoderTasks())
        slices << kvdtest::threadSliceNs(task);
    QCOMPARE(slices, QList<qint64>({AudioThreadSlice::LongSliceNs, AudioThreadSlice::LongSliceNs}));
#endif
}

void TestAudioLoading::loudnessPassesLetABoardShownMeanwhileThrough()
{
    // Eight minute-long files loaded: their loudness passes keep both decoders busy. A pad of a board
    // shown meanwhile can sound before any of them is done.
    m_engine->setCacheFolder(QString());
    AudioEngine::setLoudnessInLoadPass(false);
    std::vector<std::unique_ptr<AudioPlayer>> loaded;
    int measured = 0;
    for (int i = 0; i < 8; ++i) {
        const QString path = file(QStringLiteral("measured%1.wav").arg(i), kvdtest::sine(200 + 20 * i, 60000, 0.4, 1, 22050));
        QVERIFY(!path.isEmpty());
        auto player = std::make_unique<AudioPlayer>();
        connect(player.get(), &AudioPlayer::loudnessMeasured, this, [&measured] { ++measured; });
        player->setSource(QUrl::fromLocalFile(path));
        loaded.push_back(std::move(player));
    }
    QVERIFY(QTest::qWaitFor([&] { return m_engine->pendingLoads() == 0; }, 60000));
    QVERIFY(m_engine->pendingMeasures() > 0);
    const QString shownPath = file(QStringLiteral("shown-later.wav"), kvdtest::sine(700, 20000, 0.4, 1, 22050));
    AudioPlayer shown;
    shown.setLoadPriority(1);
    int measuredWhenPlayable = -1;
    connect(&shown, &AudioPlayer::mediaStatusChanged, this, [&](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::LoadedMedia && measuredWhenPlayable < 0)
            measuredWhenPlayable = measured;
    });
    shown.setSource(QUrl::fromLocalFile(shownPath));
    QTRY_VERIFY_WITH_TIMEOUT(measuredWhenPlayable >= 0, 30000);
    QCOMPARE(measuredWhenPlayable, 0);
    // Everything still ends measured.
    QVERIFY(QTest::qWaitFor([&] { return m_engine->pendingMeasures() == 0 && m_engine->pendingLoads() == 0; }, 60000));
    QCOMPARE(measured, 8);
    QVERIFY(shown.loudness().measured);
    m_engine->setCacheFolder(m_dir.filePath(QStringLiteral("cache")));
}

void TestAudioLoading::streamsGoToAsFewThreadsAsCarryThem()
{
    // Three workers of one pool, as the engine makes them (not started: only the placing is asked).
    auto shared = std::make_shared<AudioDecodeShared>();
    QAudioFormat format;
    format.setSampleRate(48000);
    std::vector<std::unique_ptr<AudioDecodeWorker>> workers;
    for (int i = 0; i < 3; ++i)
        workers.push_back(std::make_unique<AudioDecodeWorker>(format, 48000, 144000, 10000, 1, shared,
                                                              AudioDecodeWorker::Callbacks()));
    AudioDecodeWorker *a = workers.at(0).get();
    AudioDecodeWorker *b = workers.at(1).get();
    AudioDecodeWorker *c = workers.at(2).get();
    QList<AudioDecodeWorker *> handedTo;
    const auto place = [&](AudioDecodeWorker *asked) {
        return shared->placeStream(asked, [&](AudioDecodeWorker *other) { handedTo << other; });
    };
    const int per = AudioDecodeShared::StreamsPerWorker;

    // Whichever worker the stream was given to, the first takes them until it has its share; a stream
    // given to it stays, one given to another is handed over.
    for (int i = 0; i < per; ++i)
        QCOMPARE(place(i % 2 ? c : a), a);
    QCOMPARE(handedTo, QList<AudioDecodeWorker *>(per / 2, a));
    handedTo.clear();
    QCOMPARE(place(a), b);
    QCOMPARE(handedTo, QList<AudioDecodeWorker *>{b});
    // A stream that ends makes room where it was.
    shared->streamEnded(a);
    QCOMPARE(place(c), a);
    // Past every share, the one with the fewest.
    for (int i = 1; i < per; ++i)
        QCOMPARE(place(a), b);
    for (int i = 0; i < per; ++i)
        QCOMPARE(place(a), c);
    shared->streamEnded(b);
    QCOMPARE(place(c), b);
    QCOMPARE(place(c), a);
    // A worker deleted is never given a stream again.
    workers.erase(workers.begin());
    for (int i = 0; i < 4; ++i)
        QVERIFY(place(c) != a);
    workers.clear();
    // No worker left to hand over to: the one asked keeps it.
    AudioDecodeWorker alone(format, 48000, 144000, 10000, 1, std::make_shared<AudioDecodeShared>(),
                            AudioDecodeWorker::Callbacks());
    handedTo.clear();
    QCOMPARE(place(&alone), &alone);
    QVERIFY(handedTo.isEmpty());
}
