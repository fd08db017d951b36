// What playing costs: the program's pads on a shown board playing 3-minute files on the sound server,
// 0, 16 and 64 of them at once, WAV and MP3.
//
// The pads sit on a board of the program's main window, as the operator meets them: the toolbar with
// its clocks, the board area, and the VU meter shown (its menu entry chosen once), so the meter fed by
// the boards' levels, the running time and every repaint of the window are counted.
//
// Each scenario runs for the same wall time and gives: the program's CPU (% of one core) in all and
// by thread (threads of one kind summed, their count in brackets), the sound server's CPU beside its
// own floor (the server measured in this run before the program had a stream), threads, resident
// memory, and the output's underruns and starved frames during the scenario; beside them, the
// underruns from the clicks on (the second of starts included), when each came, and what the output
// saw of them. Pads are started with mouse clicks on their buttons, as an operator does.
//
// Options: --seconds N (per scenario, default 20), --file-s N (length of the files, default 180),
// --formats wav,mp3 (default both), --counts 0,16,64, --paints (paint events by class of widget a second,
// with the thousands of pixels they covered: costs a little itself).

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QPaintEvent>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <sched.h>
#include <unistd.h>

#include "TestMain.h"
#include "WavWriter.h"
#include "app/MainWindow.h"
#include "audio/AudioEngine.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "common/MallocArenas.h"
#include "pads/SoundButton.h"
#include "pads/Vumeter.h"

namespace {

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Nanoseconds each thread of a process has run (schedstat), by thread id, with its name.
struct ThreadTime
{
    QString name;
    qint64 ns = 0;
};

QMap<QString, ThreadTime> threadTimes(const QString &pid)
{
    QMap<QString, ThreadTime> out;
    const QString base = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList tids = QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tids) {
        QFile stat(base + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        QFile comm(base + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        if (!stat.open(QIODevice::ReadOnly) || !comm.open(QIODevice::ReadOnly))
            continue;
        ThreadTime t;
        t.ns = QString::fromLatin1(stat.readAll()).split(QLatin1Char(' ')).value(0).toLongLong();
        t.name = QString::fromUtf8(comm.readAll()).trimmed();
        out.insert(tid, t);
    }
    return out;
}

qint64 total(const QMap<QString, ThreadTime> &times)
{
    qint64 sum = 0;
    for (const ThreadTime &t : times)
        sum += t.ns;
    return sum;
}

qint64 statusField(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QString wanted = QLatin1String(field) + QLatin1Char(':');
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QString text = QString::fromLatin1(line);
        if (text.startsWith(wanted))
            return text.mid(wanted.size()).trimmed().split(QLatin1Char(' ')).value(0).toLongLong();
    }
    return -1;
}

QString serverPid()
{
    QFile f(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/pid"));
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll()).trimmed();
}

// The server's CPU over `ms` of wall time, as % of one core.
double serverPercent(const QString &pid, int ms)
{
    const qint64 before = total(threadTimes(pid));
    QElapsedTimer wall;
    wall.start();
    runFor(ms);
    return 100.0 * double(total(threadTimes(pid)) - before) / double(wall.nsecsElapsed());
}

// A tone that keeps its level moving, so meters and glows work as with music.
bool writeTone(const QString &path, int seconds)
{
    kvdtest::AudioData tone = kvdtest::sine(330.0, seconds * 1000, 0.5);
    for (int i = 0; i < tone.frames(); ++i) {
        const float swell = float(0.6 + 0.4 * std::sin(2 * M_PI * i / tone.sampleRate * 0.7));
        tone.samples[2 * i] *= swell;
        tone.samples[2 * i + 1] *= swell;
    }
    return kvdtest::writeWav(path, tone);
}

bool waitLoaded(const QList<SoundButton *> &pads, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        bool all = true;
        for (SoundButton *pad : pads)
            all = all && (pad->isWaveformReady() || pad->isWaveformError());
        if (all)
            return true;
        runFor(100);
    }
    return false;
}

// Thread names that differ only by a number (GStreamer's "queue12:src") count as one kind.
QString kindOf(const QString &name)
{
    static const QRegularExpression digits(QStringLiteral("[0-9]+"));
    QString kind = name;
    kind.replace(digits, QStringLiteral("#"));
    return kind;
}

// Paint events by class of widget over a scenario, with the pixels they covered (--paints).
class PaintCounter : public QObject
{
public:
    struct Count
    {
        int events = 0;
        qint64 pixels = 0;
    };
    QMap<QString, Count> counts;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            Count &c = counts[QString::fromLatin1(watched->metaObject()->className())];
            c.events += 1;
            for (const QRect &r : static_cast<QPaintEvent *>(event)->region())
                c.pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

PaintCounter *paintCounter = nullptr;

struct Scenario
{
    QString format;
    int playing = 0;
};

void measure(const Scenario &s, QList<SoundButton *> &pads, const QString &server, double serverFloor,
             int seconds, const QString &ownPid)
{
    // When each underrun came, from the first click: at the starts, or while the pads played on (as
    // the GUI thread hears of it: up to a frame of the window later).
    AudioEngine *engine = AudioEngine::instance();
    QElapsedTimer sinceClicks;
    QList<qint64> underrunAt;
    const QMetaObject::Connection watch = QObject::connect(engine, &AudioEngine::underrunsChanged, engine,
                                                           [&] { underrunAt << sinceClicks.elapsed(); });
    const int underrunsAtClicks = engine->underruns();
    const AudioOutput::FeedCounts feedAtClicks = engine->outputFeedCounts();
    sinceClicks.start();
    for (int i = 0; i < s.playing && i < pads.size(); ++i) {
        pads.at(i)->ensureChildren();
        QTest::mouseClick(pads.at(i)->findChild<QPushButton *>(QStringLiteral("button")), Qt::LeftButton);
    }
    const qint64 clicksMs = sinceClicks.elapsed();
    runFor(1000); // starts settle: streams open, read-ahead fills
    int nowPlaying = 0;
    for (SoundButton *pad : pads)
        nowPlaying += pad->isPlaying() ? 1 : 0;

    const int underruns0 = engine->underruns();
    engine->takeLowestReadAheadMs();
    const qint64 starved0 = engine->starvedFrames();
    const auto own0 = threadTimes(ownPid);
    const qint64 server0 = server.isEmpty() ? 0 : total(threadTimes(server));
    if (paintCounter)
        paintCounter->counts.clear();
    QElapsedTimer wall;
    wall.start();
    runFor(seconds * 1000);
    const double wallNs = double(wall.nsecsElapsed());
    QString paints;
    if (paintCounter) {
        paints = QStringLiteral("     paints a second:");
        for (auto it = paintCounter->counts.cbegin(); it != paintCounter->counts.cend(); ++it)
            paints += QStringLiteral(" %1 %2 (%3 kpx);").arg(it.key()).arg(it.value().events * 1e9 / wallNs, 0, 'f', 1)
                          .arg(it.value().pixels * 1e6 / wallNs, 0, 'f', 1);
    }
    const auto own1 = threadTimes(ownPid);
    const double serverCpu = server.isEmpty() ? -1 : 100.0 * double(total(threadTimes(server)) - server0) / wallNs;

    // By kind of thread; a thread that ended meanwhile counts what it ran before.
    QMap<QString, QPair<double, int>> byKind;
    double program = 0;
    for (auto it = own1.cbegin(); it != own1.cend(); ++it) {
        const qint64 ran = it.value().ns - own0.value(it.key()).ns;
        const double percent = 100.0 * double(ran) / wallNs;
        program += percent;
        auto &k = byKind[it.key() == ownPid ? QStringLiteral("GUI") : kindOf(it.value().name)];
        k.first += percent;
        k.second += 1;
    }
    const double serverAbove = serverCpu - serverFloor;
    std::printf("%-4s %2d playing (%2d sounding): program %6.2f %% + server %5.2f %% (floor %4.2f, above it %5.2f)"
                " = %6.2f %% of a core; threads %lld, RSS %lld MB, underruns %d, starved frames %lld\n",
                qPrintable(s.format), s.playing, nowPlaying, program, serverCpu, serverFloor, serverAbove,
                program + serverAbove, statusField("Threads"), statusField("VmRSS") / 1024,
                engine->underruns() - underruns0, (long long)(engine->starvedFrames() - starved0));
    QList<QPair<double, QString>> rows;
    for (auto it = byKind.cbegin(); it != byKind.cend(); ++it) {
        if (it.value().first >= 0.05)
            rows.append({it.value().first, QStringLiteral("%1 [%2]").arg(it.key()).arg(it.value().second)});
    }
    std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QString line = QStringLiteral("     by thread:");
    for (const auto &row : rows)
        line += QStringLiteral(" %1 %2 %;").arg(row.second).arg(row.first, 0, 'f', 2);
    std::printf("%s\n", qPrintable(line));
    if (!paints.isEmpty())
        std::printf("%s\n", qPrintable(paints));
    std::printf("     streams: least read-ahead left at a refill %d ms (-1: none refilled)\n",
                engine->takeLowestReadAheadMs());
    // The second of starts before the measured span is counted apart: that is where a mass start shows.
    const AudioOutput::FeedCounts feed = engine->outputFeedCounts();
    QStringList at;
    for (qint64 ms : std::as_const(underrunAt))
        at << QString::number(ms);
    std::printf("     underruns from the clicks on (they took %lld ms): %d (in the second of starts %d), at %s ms; writes later than"
                " what the stream held %d, found empty %d, reported dry by the server %d, restarts %d\n",
                (long long)clicksMs, engine->underruns() - underrunsAtClicks, underruns0 - underrunsAtClicks,
                at.isEmpty() ? "(none)" : qPrintable(at.join(QStringLiteral(", "))),
                feed.lateWrites - feedAtClicks.lateWrites, feed.foundEmpty - feedAtClicks.foundEmpty,
                feed.serverDry - feedAtClicks.serverDry, feed.restarts - feedAtClicks.restarts);
    QObject::disconnect(watch);
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly)) // other work on the machine, over the last 1, 5 and 15 minutes
        std::printf("     load average: %s\n",
                    qPrintable(QString::fromLatin1(loadavg.readAll()).section(QLatin1Char(' '), 0, 2)));
    std::fflush(stdout);

    for (SoundButton *pad : pads) {
        if (pad->isPlaying())
            QTest::mouseClick(pad->findChild<QPushButton *>(QStringLiteral("button")), Qt::LeftButton);
    }
    runFor(1500); // the stopped voices' decoders close down
}

} // namespace

int main(int argc, char **argv)
{
#if defined(Q_OS_LINUX)
    // As the program starts itself: GLib's slice allocator off (read once, before main()).
    if (!std::getenv("G_SLICE") && setenv("G_SLICE", "always-malloc", 1) == 0)
        execv("/proc/self/exe", argv);
#endif
    boundMallocArenas();
    // The window's settings and per-user folder in a folder of this run, not the user's.
    kvdtest::prepareEnvironment();
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    const QString server = serverPid();
    QApplication app(argc, argv);
    kvdtest::initApplication(); // the program's names and resources (its style sheet is the toolbar's)

    int seconds = 20;
    int fileSeconds = 180;
    QStringList formats{QStringLiteral("wav"), QStringLiteral("mp3")};
    QList<int> counts{0, 16, 64};
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--seconds"))
            seconds = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--file-s"))
            fileSeconds = qMax(5, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--formats"))
            formats = args.at(i + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args.at(i) == QLatin1String("--counts")) {
            counts.clear();
            for (const QString &c : args.at(i + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
                counts << c.toInt();
        }
    }
    if (args.contains(QStringLiteral("--paints"))) {
        paintCounter = new PaintCounter;
        app.installEventFilter(paintCounter);
    }
    int maxCount = 0;
    for (int c : counts)
        maxCount = qMax(maxCount, c);

    // The server's own cost, before the program opens a stream on it.
    const double serverFloor = server.isEmpty() ? 0 : serverPercent(server, 3000);
    const QString ownPid = QString::number(getpid());
    // The cores this process may run on (a pinned run uses fewer than the machine has).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    const int usable = sched_getaffinity(0, sizeof(allowed), &allowed) == 0 ? CPU_COUNT(&allowed)
                                                                           : int(sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("play benchmark: %d s per scenario, %d s files, %d cores usable; sound server %s, floor %.2f %%\n",
                seconds, fileSeconds, usable, server.isEmpty() ? "not found" : "found", serverFloor);
    if (server.isEmpty())
        std::printf("note: no sound server pid in $XDG_RUNTIME_DIR/pulse/pid: its CPU is not measured\n");

    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("play.wav"));
    if (!writeTone(wav, fileSeconds)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(wav));
        return 1;
    }

    // The program's window with one board, as the operator makes it with the "+" tab, and the VU meter
    // shown from its menu entry.
    MainWindow window;
    window.resize(1280, 1000);
    window.show();
    window.toggleVumeter();
    auto *selector = window.findChild<BoardSelector *>();
    auto *meter = window.findChild<Vumeter *>();
    selector->addBoard(QStringLiteral("Bench"));
    SoundBoard *board = selector->boardAt(selector->boardCount() - 1);
    const int side = int(std::ceil(std::sqrt(double(qMax(maxCount, 1)))));
    board->ensureGridSize(side, side);
    runFor(500);
    std::printf("main window %dx%d, board %dx%d pads of %dx%d px, VU meter %s (%dx%d)\n", window.width(),
                window.height(), side, side, board->buttonAt(0, 0)->width(), board->buttonAt(0, 0)->height(),
                meter && meter->isVisible() ? "shown" : "NOT shown", meter ? meter->width() : 0,
                meter ? meter->height() : 0);

    for (const QString &format : formats) {
        QString file = wav;
        if (format == QLatin1String("mp3")) {
            file = dir.filePath(QStringLiteral("play.mp3"));
            if (QProcess::execute(QStringLiteral("lame"), {QStringLiteral("--quiet"), QStringLiteral("-b"),
                                                          QStringLiteral("192"), wav, file}) != 0) {
                std::printf("mp3: cannot encode with lame, skipped\n");
                continue;
            }
        }
        // As many pads as the largest scenario needs; every pad holds its own copy, as a show's pads
        // hold different files.
        QList<SoundButton *> pads;
        for (int i = 0; i < side * side && i < qMax(maxCount, 1); ++i) {
            const QString copy = dir.filePath(QStringLiteral("pad%1.%2").arg(i).arg(format));
            QFile::remove(copy);
            if (!QFile::link(file, copy))
                QFile::copy(file, copy);
            SoundButton *pad = board->buttonAt(i / side, i % side);
            pad->setColor(QColor::fromHsv(i * 5 % 360, 160, 170));
            pad->setSource(copy);
            pads << pad;
        }
        QElapsedTimer loading;
        loading.start();
        if (!waitLoaded(pads, 600000))
            std::printf("note: not every pad loaded within 600 s\n");
        std::printf("%s: %d pads loaded in %.1f s\n", qPrintable(format), int(pads.size()),
                    loading.elapsed() / 1000.0);
        // The load pass's decoders close down: measure once the program has been quiet for a second.
        QElapsedTimer settling;
        settling.start();
        for (int quiet = 0; quiet < 2 && settling.elapsed() < 120000;) {
            const qint64 before = total(threadTimes(ownPid));
            QElapsedTimer span;
            span.start();
            runFor(500);
            quiet = double(total(threadTimes(ownPid)) - before) / double(span.nsecsElapsed()) < 0.05 ? quiet + 1 : 0;
        }
        std::printf("%s: settled %.1f s after loading\n", qPrintable(format), settling.elapsed() / 1000.0);
        for (int count : counts)
            measure({format, count}, pads, server, serverFloor, seconds, ownPid);
    }
    std::printf("targets: 16 playing < 15 %% of a core (program + server above its floor), 64 < 40 %%, "
                "0 playing < 0.5 %%; threads at 64 no more than at 0 plus the decode pool; 0 underruns\n");
    return 0;
}
