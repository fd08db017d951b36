// What opening a large project costs: the program's main window opens a project of N pads over 10 boards
// of distinct 3-minute files (WAV and MP3), as the operator does from the project selector.
//
// One open per process (an operator starts the program, then opens the project):
//   bench_load --files DIR --data DIR --pads N
// measures, from the call of loadPreset: every board built (the call builds the shown one, the next turns
// the others), the shown board playable (every pad of it has its start decoded),
// every waveform shown (or failed: counted), every load done, every file's loudness measured (the passes
// after the loads), the time loadPreset itself holds the GUI thread, the longest
// stall of the GUI thread after it (a 2 ms timer's late ticks), the peak (VmHWM) and the settled resident
// memory, and the loads that failed. The data folder's decode cache decides whether it is a first or a
// second open (scripts/bench load empties it before the first).
//   bench_load --floor [--analysed] --files DIR --pads N --threads T
// decodes the same N files with T threads and nothing else (the program's own decoders, to stereo float
// at the mixing rate, frames thrown away): the floor; with --analysed, plus the load pass's own analysis
// (waveform and loudness), to tell the decoding from the measuring.
//   bench_load --empty --data DIR --pads N
// the same project with every pad empty: what the widgets alone cost.
// --loads-only ends the measure once every load is done, without waiting for the loudness passes.
// Each stall over 50 ms is listed with what the GUI thread did meanwhile: the events it handled, each
// event's own time (without the events handled inside it) summed per receiver's class and event type,
// the largest shares first, and the time spent outside any event (the event loop itself).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "audio/AudioEngine.h"
#include "audio/AudioFrameSource.h"
#include "audio/AudioLoadAnalysis.h"
#include "audio/AudioPlayer.h"
#include "audio/AudioDecodeWorker.h"
#include "boards/BoardSelector.h"
#include "boards/KVDTabWidget.h"
#include "boards/SoundBoard.h"
#include "common/MallocArenas.h"
#include "pads/SoundButton.h"
#include "project/ProjectStorage.h"

namespace {

constexpr int Boards = 10;

qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(wanted))
            return line.mid(wanted.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

QStringList audioFiles(const QString &dir, int count)
{
    QStringList files = QDir(dir).entryList({QStringLiteral("f????.wav"), QStringLiteral("f????.mp3")}, QDir::Files,
                                            QDir::Name);
    QStringList out;
    for (int i = 0; i < count && i < files.size(); ++i)
        out << QDir(dir).absoluteFilePath(files.at(i));
    return out;
}

// A project of `files.size()` pads (or `pads` empty ones) over 10 boards of 10x10.
bool writeProject(const QString &path, const QStringList &files, int pads)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset>\n";
    const int perBoard = (pads + Boards - 1) / Boards;
    const int rows = std::min(10, std::max(1, (perBoard + 9) / 10));
    for (int b = 0; b < Boards; ++b) {
        xml += QStringLiteral("<Board Name=\"Board %1\" Rows=\"%2\" Columns=\"10\" Color=\"#505050\">\n")
                   .arg(b + 1).arg(rows).toUtf8();
        for (int i = 0; i < perBoard; ++i) {
            const int n = b * perBoard + i;
            if (n >= pads)
                break;
            const QString name = n < files.size() ? files.at(n).toHtmlEscaped() : QString();
            xml += QStringLiteral("<Button Row=\"%1\" Column=\"%2\" FileName=\"%3\" Color=\"#505050\" Shortcut=\"\" "
                                  "Loop=\"0\"/>\n")
                       .arg(i / 10 + 1).arg(i % 10 + 1).arg(name).toUtf8();
        }
        xml += "</Board>\n";
    }
    xml += "</Preset>\n";
    return file.write(xml) == xml.size();
}

int floor(const QStringList &files, int threads, bool analysed)
{
    std::atomic<int> next{0};
    std::atomic<int> failed{0};
    QElapsedTimer wall;
    wall.start();
    std::vector<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        QThread *thread = QThread::create([&] {
            std::vector<float> scratch;
            for (int i = next++; i < files.size(); i = next++) {
                QEventLoop loop;
                AudioFrameSource *source = AudioFrameSource::create(files.at(i), 48000);
                AudioLoadAnalysis analysis(48000);
                qint64 frames = 0;
                const auto drain = [&] {
                    for (;;) {
                        scratch.clear();
                        const qint64 got = source->read(scratch, 4096);
                        if (got <= 0)
                            break;
                        if (analysed)
                            analysis.add(scratch.data(), got, frames * 1000000 / 48000, source->durationMs());
                        frames += got;
                    }
                };
                QObject::connect(source, &AudioFrameSource::framesAvailable, &loop, drain);
                QObject::connect(source, &AudioFrameSource::finished, &loop, [&] {
                    drain();
                    loop.quit();
                });
                QObject::connect(source, &AudioFrameSource::failed, &loop, [&] {
                    ++failed;
                    loop.quit();
                });
                source->start();
                loop.exec();
                delete source;
            }
        });
        workers.push_back(thread);
        thread->start();
    }
    for (QThread *thread : workers) {
        thread->wait();
        delete thread;
    }
    std::printf("%s: %d files decoded by %d threads in %.2f s (%d failed)\n",
                analysed ? "floor with the load's analysis (waveform, loudness)" : "floor", int(files.size()),
                threads, wall.nsecsElapsed() / 1e9, failed.load());
    return failed.load() == 0 ? 0 : 1;
}

// The GUI thread's time by what it handled: every event sent or posted to an object of the GUI thread is
// timed, and its own time (without the events it sent in turn) summed under its receiver's class (a
// timer's under its owner's too) and its type, until take() hands the sums over and starts again.
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    struct Share {
        QByteArray what;
        double ms = 0;
        int count = 0;
    };

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const QMetaObject *owner = nullptr;
        if (qobject_cast<QTimer *>(receiver) && receiver->parent())
            owner = receiver->parent()->metaObject();
        const Key key{receiver->metaObject(), owner, int(event->type())};
        m_stack.push_back({m_clock.nsecsElapsed(), 0});
        const bool result = QApplication::notify(receiver, event);
        const Frame frame = m_stack.back();
        m_stack.pop_back();
        const qint64 total = m_clock.nsecsElapsed() - frame.start;
        if (!m_stack.empty())
            m_stack.back().inner += total;
        Sum &sum = m_sums[key];
        sum.ns += total - frame.inner;
        ++sum.count;
        return result;
    }

    // The largest shares since the last take, and the time they account for.
    std::vector<Share> take(int most, double *accountedMs)
    {
        std::vector<std::pair<Key, Sum>> sums(m_sums.begin(), m_sums.end());
        m_sums.clear();
        double all = 0;
        for (const auto &s : sums)
            all += s.second.ns / 1e6;
        *accountedMs = all;
        std::sort(sums.begin(), sums.end(), [](const auto &a, const auto &b) { return a.second.ns > b.second.ns; });
        std::vector<Share> out;
        for (size_t i = 0; i < sums.size() && int(i) < most; ++i) {
            const Key &k = sums[i].first;
            QByteArray what = std::get<0>(k)->className();
            if (std::get<1>(k))
                what += QByteArray("(of ") + std::get<1>(k)->className() + ')';
            what += ' ' + eventName(std::get<2>(k));
            out.push_back({what, sums[i].second.ns / 1e6, sums[i].second.count});
        }
        return out;
    }

    void forget() { m_sums.clear(); }

private:
    static QByteArray eventName(int type)
    {
        switch (type) {
        case QEvent::Timer: return "Timer";
        case QEvent::MetaCall: return "MetaCall (queued signal)";
        case QEvent::Paint: return "Paint";
        case QEvent::UpdateRequest: return "UpdateRequest";
        case QEvent::LayoutRequest: return "LayoutRequest";
        case QEvent::Resize: return "Resize";
        case QEvent::Move: return "Move";
        case QEvent::Show: return "Show";
        case QEvent::Polish: return "Polish";
        case QEvent::PolishRequest: return "PolishRequest";
        case QEvent::DeferredDelete: return "DeferredDelete";
        case QEvent::Expose: return "Expose";
        case QEvent::ChildAdded: return "ChildAdded";
        case QEvent::ChildPolished: return "ChildPolished";
        case QEvent::StyleChange: return "StyleChange";
        case QEvent::FontChange: return "FontChange";
        case QEvent::ToolTipChange: return "ToolTipChange";
        default: return "event " + QByteArray::number(type);
        }
    }

    using Key = std::tuple<const QMetaObject *, const QMetaObject *, int>;
    struct Sum {
        qint64 ns = 0;
        int count = 0;
    };
    struct Frame {
        qint64 start;
        qint64 inner;
    };
    std::map<Key, Sum> m_sums;
    std::vector<Frame> m_stack;
    QElapsedTimer m_clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
};

} // namespace

int main(int argc, char **argv)
{
    boundMallocArenas(); // as the program does at start
    QString filesDir;
    QString dataDir;
    int pads = 100;
    int threads = 0;
    bool floorOnly = false;
    bool analysedFloor = false;
    bool empty = false;
    bool loadsOnly = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        const auto value = [&] { return i + 1 < argc ? QString::fromLocal8Bit(argv[++i]) : QString(); };
        if (a == "--files")
            filesDir = value();
        else if (a == "--data")
            dataDir = value();
        else if (a == "--pads")
            pads = value().toInt();
        else if (a == "--threads")
            threads = value().toInt();
        else if (a == "--floor")
            floorOnly = true;
        else if (a == "--analysed")
            analysedFloor = true;
        else if (a == "--empty")
            empty = true;
        else if (a == "--loads-only")
            loadsOnly = true;
    }
    if (!dataDir.isEmpty())
        qputenv("APPDATA", QFile::encodeName(dataDir));
    if (floorOnly) {
        QCoreApplication core(argc, argv);
        if (threads <= 0)
            threads = AudioDecodeWorker::loadsForCores(QThread::idealThreadCount());
        return floor(audioFiles(filesDir, pads), threads, analysedFloor);
    }
    TimedApplication app(argc, argv);
    Q_INIT_RESOURCE(resources); // the pads' icons and the style sheet, as in the program
    QCoreApplication::setOrganizationName(QStringLiteral("Quendrix"));
    QCoreApplication::setApplicationName(QStringLiteral("Kavadeck"));
    if (threads <= 0)
        threads = AudioDecodeWorker::loadsForCores(QThread::idealThreadCount());

    const QStringList files = empty ? QStringList() : audioFiles(filesDir, pads);
    if (!empty && files.size() < pads) {
        std::fprintf(stderr, "bench_load: %d files in %s, %d wanted\n", int(files.size()), qPrintable(filesDir), pads);
        return 2;
    }
    const QDir data(dataFolderPath());
    data.mkpath(QStringLiteral("presets"));
    const QString name = QStringLiteral("bench-%1%2").arg(pads).arg(empty ? QStringLiteral("-empty") : QString());
    if (!writeProject(data.filePath(QStringLiteral("presets/") + name), files, pads))
        return 2;
    const bool cached = QDir(data.filePath(QStringLiteral("cache"))).entryList(QDir::Files).size() > 0;

    const qint64 rssBefore = statusKb("VmRSS");
    const qint64 anonBefore = statusKb("RssAnon");
    const qint64 shmemBefore = statusKb("RssShmem");
    MainWindow window;
    window.resize(1280, 900);
    window.show();
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const qint64 rssWindow = statusKb("VmRSS");
    const qint64 anonWindow = statusKb("RssAnon");
    const qint64 shmemWindow = statusKb("RssShmem");

    auto *selector = window.findChild<BoardSelector *>();
    QElapsedTimer clock;
    clock.start();
    window.loadPreset(name);
    const double callMs = clock.nsecsElapsed() / 1e6;

    // The pads, once every board is there: the boards the call left to the turns that follow are not
    // asked for before they are built (asking would build them at once, outside the measure).
    QList<SoundButton *> all;
    QList<SoundButton *> shown;
    bool listed = false;
    const auto padsOf = [](const SoundBoard *board) {
        QList<SoundButton *> pads;
        for (int r = 0; r < board->rowCount(); ++r) {
            for (int c = 0; c < board->columnCount(); ++c) {
                SoundButton *pad = board->buttonAt(r, c);
                if (pad && pad->hasMedia())
                    pads << pad;
            }
        }
        return pads;
    };
    // The board shown is there when the call returns (found among the window's widgets, which builds
    // nothing).
    for (const SoundBoard *board : window.findChildren<SoundBoard *>()) {
        if (board->isVisible())
            shown = padsOf(board);
    }
    const auto listPads = [&] {
        for (int b = 0; b < selector->boardCount(); ++b)
            all << padsOf(selector->boardAt(b));
        listed = true;
    };
    double builtMs = -1;

    double playableMs = -1;
    double waveformsMs = -1;
    double allLoadsMs = -1;
    double longestStallMs = 0;
    int failed = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(2);
    QEventLoop done;
    // Every stall over 50 ms (the longest a window may fail to answer): when it ended, how long, and what
    // the GUI thread did meanwhile.
    struct Stall {
        double endMs;
        double ms;
        double accountedMs;
        std::vector<TimedApplication::Share> shares;
    };
    std::vector<Stall> stalls;
    Stall longest{0, 0, 0, {}}; // the longest, over 50 ms or not
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double stallMs = sinceTick.nsecsElapsed() / 1e6 - 2.0;
        sinceTick.start();
        const double now = clock.nsecsElapsed() / 1e6;
        if (stallMs > 50 || stallMs > longestStallMs) {
            Stall stall{now, stallMs, 0, {}};
            stall.shares = app.take(4, &stall.accountedMs);
            if (stallMs > 50)
                stalls.push_back(stall);
            if (stallMs > longestStallMs)
                longest = stall;
        } else {
            app.forget();
        }
        longestStallMs = std::max(longestStallMs, stallMs);
        if (!listed && !selector->isBuildingBoards()) {
            builtMs = now;
            listPads();
        }
        if (playableMs < 0) {
            bool ready = true;
            for (SoundButton *pad : std::as_const(shown)) {
                const auto status = pad->findChild<AudioPlayer *>(QStringLiteral("player"))->mediaStatus();
                if (status == QMediaPlayer::LoadingMedia || status == QMediaPlayer::NoMedia) {
                    ready = false;
                    break;
                }
            }
            if (ready)
                playableMs = now;
        }
        if (waveformsMs < 0 && listed) {
            int waiting = 0;
            int errors = 0;
            for (SoundButton *pad : std::as_const(all)) {
                if (pad->isWaveformError())
                    ++errors;
                else if (!pad->isWaveformReady())
                    ++waiting;
            }
            if (waiting == 0) {
                waveformsMs = now;
                failed = errors;
            }
        }
        if (allLoadsMs < 0 && playableMs >= 0 && waveformsMs >= 0 && AudioEngine::instance()->pendingLoads() == 0)
            allLoadsMs = now;
        // Then the loudness passes that follow the loads, so that the next open finds every figure cached.
        if (allLoadsMs >= 0 && (loadsOnly || AudioEngine::instance()->pendingMeasures() == 0))
            done.quit();
        if (now > 600000)
            done.quit(); // ten minutes: give up
    });
    sinceTick.start();
    app.forget();
    tick.start();
    done.exec();
    const double measuredMs = clock.nsecsElapsed() / 1e6;
    const qint64 peakKb = statusKb("VmHWM");
    QEventLoop rest;
    QTimer::singleShot(3000, &rest, &QEventLoop::quit);
    rest.exec();
    tick.stop();
    const qint64 settledKb = statusKb("VmRSS");
    const qint64 anonSettled = statusKb("RssAnon");
    const qint64 shmemSettled = statusKb("RssShmem");

    std::printf("%s open of %d pads (%d on the shown board), %d decoders at once:\n", cached ? "second" : "first",
                int(all.size()), int(shown.size()), threads);
    std::printf("  shown board playable   %9.1f ms\n", playableMs);
    std::printf("  every waveform shown   %9.1f ms   (%d failed)\n", waveformsMs, failed);
    std::printf("  every load done        %9.1f ms\n", allLoadsMs);
    if (loadsOnly)
        std::printf("  every loudness measured   (not waited for: --loads-only)\n");
    else
        std::printf("  every loudness measured%9.1f ms   (a pass of its own after the loads)\n", measuredMs);
    std::printf("  loadPreset call        %9.1f ms   (the GUI thread busy reading the project)\n", callMs);
    std::printf("  every board built      %9.1f ms   (the shown one in the call, the others in the turns after)\n",
                builtMs);
    std::printf("  longest GUI stall      %9.1f ms   (after the call)\n", longestStallMs);
    const auto printShares = [](const Stall &s) {
        std::printf("    %.0f ms ending at %.0f: %.0f ms outside any event", s.ms, s.endMs, std::max(0.0, s.ms - s.accountedMs));
        for (const TimedApplication::Share &share : s.shares)
            std::printf(", %.0f ms %s x%d", share.ms, share.what.constData(), share.count);
        std::printf("\n");
    };
    if (longest.ms <= 50)
        printShares(longest);
    std::printf("  stalls over 50 ms      %9d", int(stalls.size()));
    for (size_t i = 0; i < stalls.size() && i < 12; ++i)
        std::printf("%s%.0f ms ending at %.0f", i == 0 ? "   (" : ", ", stalls[i].ms, stalls[i].endMs);
    std::printf("%s\n", stalls.empty() ? "" : stalls.size() > 12 ? ", ...)" : ")");
    // The longest ones, with what the GUI thread did in them.
    std::vector<Stall> byLength = stalls;
    std::sort(byLength.begin(), byLength.end(), [](const Stall &a, const Stall &b) { return a.ms > b.ms; });
    for (size_t i = 0; i < byLength.size() && i < 6; ++i)
        printShares(byLength[i]);
    std::printf("  RSS: before window %.1f MB, window %.1f MB, peak %.1f MB, settled %.1f MB\n", rssBefore / 1024.0,
                rssWindow / 1024.0, peakKb / 1024.0, settledKb / 1024.0);
    // What the program's own allocations hold, and what it shares with the display server (the window's
    // pixels); the rest is mapped files (libraries, fonts, caches).
    std::printf("  of which anonymous: before window %.1f MB, window %.1f MB, settled %.1f MB\n", anonBefore / 1024.0,
                anonWindow / 1024.0, anonSettled / 1024.0);
    std::printf("  of which shared memory: before window %.1f MB, window %.1f MB, settled %.1f MB\n",
                shmemBefore / 1024.0, shmemWindow / 1024.0, shmemSettled / 1024.0);
    return 0;
}
