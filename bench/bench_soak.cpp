// Memory, threads and descriptors over a long session, as an operator meets it: a project of 16 pads
// loaded and unloaded again and again (choosing projects during a day), then 64 pads looping on the
// real output for minutes. Printed at the start and the end of each run: resident memory once the
// program has settled (events handled, a second of quiet), threads and open descriptors; the floor
// beside them is the same figure right after the first cycle. Also the cost of empty pads, per board.
//
// bench_soak [minutes of looping, default 10] [load/unload cycles, default 1000] [empty|cycles|looping]
// (a section's name runs that section alone)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "WavWriter.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"
#include "project/ProjectFile.h"

namespace {

// Reads one number from the process status text: a line "VmRSS:   123456 kB" gives 123456, still
// in kB. It returns -1 when the file can't be opened or has no such field.
qint64 statusField(const char *name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The colon makes the match cover the whole field name, so a longer field that merely starts
    // with the same letters isn't taken.
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Each open descriptor has an entry in this folder, so the list's size is the count. Where the
// folder doesn't exist the result is 0, not the -1 of the other readings.
int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
}

// Pumps events from plain code, since this program never enters app.exec(). The condition is
// tested before the clock, so one that already holds returns true without handling any event. On a
// timeout it returns false, and callers may carry on regardless.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // processEvents() leaves deleteLater() objects pending when called outside a running event
        // loop, so they are sent explicitly. Without this, unloaded objects would pile up and look
        // like a leak.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(500);
    }
    return true;
}

// The condition never holds, so the full time passes with events and pending deletions handled
// throughout.
void spin(int ms)
{
    waitUntil([] { return false; }, ms);
}

// One reading, with sizes in kB and -1 for a figure that isn't available. settled() fills the
// first four fields by position, so their order must match its initializer.
struct Figures {
    qint64 rssKb = 0;
    qint64 threads = 0;
    int descriptors = 0;
    qint64 heapKb = -1; // what the program holds on the heap (in use, not merely kept by the allocator)
    qint64 trimmedRssKb = -1; // RSS once the allocator has handed its free memory back (malloc_trim)
};

qint64 heapInUseKb()
{
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    // uordblks covers blocks inside the allocator's arenas and hblkhd those mapped separately, as
    // large buffers usually are; both are needed for the total in use.
    const struct mallinfo2 info = mallinfo2();
    return qint64((info.uordblks + info.hblkhd) / 1024);
#else
    return -1;
#endif
}

// What the program holds once it has settled: pending deletions done, a second of quiet.
Figures settled()
{
    spin(1000);
    // RSS is read here before trimming, so it includes free pages the allocator still keeps. The
    // second reading below leaves those out, which helps tell retained memory from memory in use.
    Figures f{statusField("VmRSS"), statusField("Threads"), openDescriptors(), heapInUseKb()};
#ifdef __GLIBC__
    malloc_trim(0);
    f.trimmedRssKb = statusField("VmRSS");
#endif
    return f;
}

// A figure that isn't available is -1 kB and shows as -0.0 MB.
void print(const char *what, const Figures &f)
{
    std::printf("  %-28s RSS %7.1f MB (%7.1f MB trimmed)  heap in use %7.1f MB  threads %3lld  descriptors %4d\n",
                what, f.rssKb / 1024.0, f.trimmedRssKb / 1024.0, f.heapKb / 1024.0, (long long)f.threads,
                f.descriptors);
    std::fflush(stdout);
}

void printGrowth(const char *what, const Figures &start, const Figures &end, int cycles)
{
    const double growthMb = (end.rssKb - start.rssKb) / 1024.0;
    std::printf("  %s: RSS %+.1f MB over the run (%+.1f kB per cycle; target < 10 MB), heap in use %+.1f MB, "
                "threads %+lld, descriptors %+d -> %s\n",
                what, growthMb, cycles > 0 ? (end.rssKb - start.rssKb) / double(cycles) : 0.0,
                (end.heapKb - start.heapKb) / 1024.0,
                (long long)(end.threads - start.threads), end.descriptors - start.descriptors,
                growthMb < 10.0 ? "ok" : "GROWS");
    std::fflush(stdout);
}

// Fills the board row by row with positions counted from 1: with 4 columns, path 5 lands on row 2,
// column 2. The row count is rounded up, so 10 paths in 4 columns need 3 rows. Each pad has Loop
// set, which the looping run relies on.
QByteArray projectOf(const QStringList &paths, int columns)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"soak\" SoundBoards=\"1\">\n"
                     "<Board Name=\"Soak\" Rows=\"" + QByteArray::number((paths.size() + columns - 1) / columns)
                   + "\" Columns=\"" + QByteArray::number(columns) + "\">\n";
    for (int i = 0; i < paths.size(); ++i) {
        xml += "<Button Row=\"" + QByteArray::number(i / columns + 1) + "\" Column=\""
             + QByteArray::number(i % columns + 1) + "\" FileName=\"" + paths.at(i).toUtf8()
             + "\" Color=\"#505050\" Shortcut=\"\" Loop=\"1\"/>\n";
    }
    return xml + "</Board>\n</Preset>\n";
}

QString writeFile(const QString &folder, const QString &name, const QByteArray &content)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

// A pad whose waveform failed counts as finished too; otherwise one unreadable file would hold the
// caller until its timeout. The answer is false while the selector has no first board.
bool allReady(const BoardSelector &selector, int pads)
{
    const SoundBoard *board = selector.boardAt(0);
    if (!board)
        return false;
    int ready = 0;
    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            const SoundButton *pad = board->buttonAt(r, c);
            if (pad && (pad->isWaveformReady() || pad->isWaveformError()))
                ++ready;
        }
    }
    return ready >= pads;
}

void runEmptyBoards(const QString &folder)
{
    std::printf(">>> empty boards: 10 boards of 10 x 10 pads without files\n");
    QByteArray xml = "<?xml version=\"1.0\"?><Preset>";
    for (int i = 0; i < 10; ++i)
        xml += "<Board Name=\"B\" Rows=\"10\" Columns=\"10\"/>";
    xml += "</Preset>";
    const QString path = writeFile(folder, QStringLiteral("empty.kvd"), xml);
    BoardSelector selector;
    // Taken once the selector exists, so its own cost stays out of the per-board figure.
    const Figures before = settled();
    QElapsedTimer clock;
    clock.start();
    ProjectFile::load(&selector, path);
    // Read before settled(), whose second of waiting would otherwise count as build time.
    const qint64 ms = clock.elapsed();
    const Figures after = settled();
    print("before", before);
    print("10 empty boards loaded", after);
    std::printf("  per empty 10 x 10 board: %.2f MB, %.0f ms to build\n", (after.rssKb - before.rssKb) / 1024.0 / 10,
                ms / 10.0);
    std::fflush(stdout);
}

void runCycles(const QString &folder, const QStringList &files, int cycles)
{
    std::printf(">>> %d load/unload cycles of a project of 16 pads\n", cycles);
    QStringList paths;
    // The files are reused in turn, so with four of them pad 5 gets file 1 and each serves four
    // pads. The list must not be empty.
    for (int i = 0; i < 16; ++i)
        paths << files.at(i % files.size());
    const QString path = writeFile(folder, QStringLiteral("sixteen.kvd"), projectOf(paths, 4));
    const QString emptyPath = writeFile(folder, QStringLiteral("none.kvd"),
                                        "<?xml version=\"1.0\"?><Preset><Board Name=\"Empty\"/></Preset>");

    BoardSelector selector;
    const auto cycle = [&] {
        ProjectFile::load(&selector, path);
        // Waiting for the waveforms makes each cycle include their loading, not just the creation
        // of pads. After 60 seconds the cycle goes on anyway.
        waitUntil([&] { return allReady(selector, 16); }, 60000);
        ProjectFile::load(&selector, emptyPath); // unloads the 16 pads
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    const Figures floor = settled();
    cycle();
    // The baseline comes after one full cycle, so what is set up once on first use isn't counted
    // as growth. That is why the loop starts at 1 and the growth is divided by cycles - 1.
    const Figures start = settled();
    QElapsedTimer clock;
    clock.start();
    for (int i = 1; i < cycles; ++i) {
        cycle();
        if (i % 100 == 0) {
            std::printf("  ... %d cycles, %.0f s, RSS %.1f MB\n", i, clock.elapsed() / 1000.0,
                        statusField("VmRSS") / 1024.0);
            std::fflush(stdout);
        }
    }
    const Figures end = settled();
    print("before the first cycle", floor);
    print("after the first cycle", start);
    print(qPrintable(QStringLiteral("after %1 cycles").arg(cycles)), end);
    printGrowth("load/unload", start, end, cycles - 1);
}

void runLooping(const QString &folder, const QStringList &files, int minutes)
{
    std::printf(">>> 64 pads looping for %d minute(s)\n", minutes);
    QStringList paths;
    for (int i = 0; i < 64; ++i)
        paths << files.at(i % files.size());
    const QString path = writeFile(folder, QStringLiteral("sixtyfour.kvd"), projectOf(paths, 8));

    BoardSelector selector;
    ProjectFile::load(&selector, path);
    waitUntil([&] { return allReady(selector, 64); }, 120000);
    SoundBoard *board = selector.boardAt(0);
    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            board->buttonAt(r, c)->ensureChildren(); // the board is not shown
            // The pad's inner button is looked up by object name, which must stay "button" for the
            // click to reach it; a pad without one is skipped.
            if (auto *button = board->buttonAt(r, c)->findChild<QPushButton *>(QStringLiteral("button")))
                button->click(); // as the operator starts it
        }
    }
    spin(5000); // every pad has begun its first pass
    const Figures start = settled();
    QElapsedTimer clock;
    clock.start();
    // The time is checked between ten-second rounds, so a run can overshoot by about one round.
    // The cast keeps the product from overflowing int for very large minute counts.
    while (clock.elapsed() < qint64(minutes) * 60 * 1000) {
        spin(10000);
        std::printf("  ... %.0f s, RSS %.1f MB\n", clock.elapsed() / 1000.0, statusField("VmRSS") / 1024.0);
        std::fflush(stdout);
    }
    const Figures end = settled();
    // Counted after the last reading, to show whether the end figures were taken with the pads
    // really playing.
    int playing = 0;
    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c)
            playing += board->buttonAt(r, c)->isPlaying() ? 1 : 0;
    }
    print("looping, at the start", start);
    print(qPrintable(QStringLiteral("after %1 minute(s)").arg(minutes)), end);
    std::printf("  pads still playing: %d of 64\n", playing);
    printGrowth("looping", start, end, 0);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    int minutes = 10;
    int cycles = 1000;
    QString only;
    const QStringList args = app.arguments().mid(1);
    // Numbers count by their order, minutes then cycles, and a section name may stand anywhere
    // among them. Zero, negative numbers and unknown words are ignored, and the last section name
    // wins.
    QList<int> numbers;
    for (const QString &arg : args) {
        bool ok = false;
        const int n = arg.toInt(&ok);
        if (ok && n > 0)
            numbers << n;
        else if (arg == QLatin1String("empty") || arg == QLatin1String("cycles") || arg == QLatin1String("looping"))
            only = arg;
    }
    if (numbers.size() > 0)
        minutes = numbers.at(0);
    if (numbers.size() > 1)
        cycles = numbers.at(1);
    else if (numbers.size() == 1)
        cycles = qMax(10, 100 * minutes); // a shorter run: fewer cycles too

    QTemporaryDir dir;
    qputenv("APPDATA", QFile::encodeName(dir.path())); // the pads' log lines stay in the run's folder
    if (only.isEmpty() || only == QLatin1String("empty"))
        runEmptyBoards(dir.path());
    // This section needs no sound files, so it ends before they are written.
    if (only == QLatin1String("empty"))
        return 0;
    QStringList files;
    for (int i = 0; i < 4; ++i) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("loop-%1.wav").arg(i));
        kvdtest::writeWav(path, kvdtest::sine(220 * (i + 1), 3000 + 700 * i, 0.05, 2, 48000));
        files << path;
    }
    if (only.isEmpty() || only == QLatin1String("cycles"))
        runCycles(dir.path(), files, cycles);
    if (only.isEmpty() || only == QLatin1String("looping"))
        runLooping(dir.path(), files, minutes);
    // The exit code is 0 even after "GROWS"; the verdict is only in the printed text.
    return 0;
}
