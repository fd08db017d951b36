// What boards of pads cost the GUI thread while they are shown, idle or playing.
//
// Scenarios, each measured over the same stretch of wall time:
//   idle board       one visible 10x10 board of loaded, idle pads (the program's board, icons and
//                    style sheet)
//   16 playing       the same board with 16 pads looping
//   16 playing, hid  the same while another page is shown: playing without drawing
//   10 boards idle   ten boards of 100 loaded pads in a stack, one of them shown
//   30 ms repaint    the visible board repainted every 30 ms whatever changed, for comparison
// Figures: CPU time of the GUI thread as % of one core, of the whole process (audio threads
// included), and paint events of the pads per second.
//
// Options: --seconds N (per scenario, default 5), --file-ms N (length of the test sound, default 2000),
// --playing-only (stop after the 16 playing pads, e.g. to profile them), --screenshot FILE (the board
// while the 16 pads play).

#include <ctime>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <cstdio>

#include "PaintCounter.h"
#include "WavWriter.h"
#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"

namespace {

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A stereo tone with a slow swell, so the levels and the glow keep moving while it plays.
bool writeTone(const QString &path, int ms)
{
    kvdtest::AudioData tone = kvdtest::sine(440.0, ms, 0.6);
    for (int i = 0; i < tone.frames(); ++i) {
        const float swell = float(0.5 + 0.5 * std::sin(2 * M_PI * i / tone.sampleRate * 1.5));
        tone.samples[2 * i] *= swell;
        tone.samples[2 * i + 1] *= swell;
    }
    return kvdtest::writeWav(path, tone);
}

using kvdtest::PaintCounter;

// A board of the program, 10 x 10, every pad loaded with the file.
QWidget *makeBoard(const QString &file, PaintCounter *counter, QList<SoundButton *> &pads)
{
    auto *board = new SoundBoard;
    board->setBoardColor(QColor(80, 80, 80)); // as the program gives every new board
    board->ensureGridSize(10, 10);
    for (int r = 0; r < 10; ++r) {
        for (int c = 0; c < 10; ++c) {
            SoundButton *pad = board->buttonAt(r, c);
            pad->setColor(QColor::fromHsv((r * 10 + c) * 3 % 360, 160, 170));
            pad->setSource(file);
            pad->installEventFilter(counter);
            pads << pad;
        }
    }
    return board;
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    double guiPercent = 0;
    double processPercent = 0;
    double paintsPerSecond = 0;
};

Figures measure(int ms, PaintCounter *counter)
{
    runFor(500); // let what the previous step started settle
    counter->paints = 0;
    const double gui0 = threadCpuSeconds();
    const double proc0 = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    runFor(ms);
    const double seconds = wall.nsecsElapsed() / 1e9;
    Figures f;
    f.guiPercent = 100.0 * (threadCpuSeconds() - gui0) / seconds;
    f.processPercent = 100.0 * (processCpuSeconds() - proc0) / seconds;
    f.paintsPerSecond = counter->paints / seconds;
    return f;
}

void print(const char *name, const Figures &f)
{
    std::printf("%-16s gui thread %6.2f %% of a core   process %6.2f %%   pad paints/s %8.1f\n", name,
                f.guiPercent, f.processPercent, f.paintsPerSecond);
    std::fflush(stdout);
}

bool waitForWaveforms(const QList<SoundButton *> &pads, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        bool all = true;
        for (SoundButton *pad : pads) {
            if (!pad->isWaveformReady() && !pad->isWaveformError()) {
                all = false;
                break;
            }
        }
        if (all)
            return true;
        runFor(50);
    }
    return false;
}

// Loading many pads leaves work behind once their waveforms are drawn (decoders closing down, their
// last reports): an idle figure is taken once the GUI thread has been quiet for a second. Returns the
// time that took, or -1 when it never got quiet within `timeoutMs`.
int waitUntilQuiet(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    int quietWindows = 0;
    while (t.elapsed() < timeoutMs) {
        const double cpu0 = threadCpuSeconds();
        QElapsedTimer window;
        window.start();
        runFor(500);
        const double share = (threadCpuSeconds() - cpu0) / (window.nsecsElapsed() / 1e9);
        quietWindows = share < 0.01 ? quietWindows + 1 : 0;
        if (quietWindows == 2)
            return int(t.elapsed());
    }
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    // The pads' diagnostics would drown the figures.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type != QtDebugMsg && type != QtInfoMsg)
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources); // the pads' icons, drawn as in the program (whose style sheet is the
                                // toolbar's only: none reaches the boards)
    int seconds = 5;
    int fileMs = 2000;
    const bool playingOnly = QCoreApplication::arguments().contains(QStringLiteral("--playing-only"));
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--seconds"))
            seconds = qMax(1, args.at(i + 1).toInt());
        else if (args.at(i) == QLatin1String("--file-ms"))
            fileMs = qMax(200, args.at(i + 1).toInt());
    }
    const int ms = seconds * 1000;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench-tone.wav"));
    if (!writeTone(file, fileMs)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("pad drawing benchmark: platform %s, %d s per scenario, %d ms tone\n",
                qPrintable(QGuiApplication::platformName()), seconds, fileMs);

    PaintCounter counter;
    QStackedWidget window;
    window.resize(1280, 960);
    QList<SoundButton *> visiblePads;
    window.addWidget(makeBoard(file, &counter, visiblePads));
    window.setCurrentIndex(0);
    window.show();
    if (!waitForWaveforms(visiblePads, 60000))
        std::printf("note: not every waveform arrived within 60 s\n");
    int ready = 0;
    for (SoundButton *pad : visiblePads)
        ready += pad->isWaveformReady() ? 1 : 0;
    std::printf("waveforms drawn on %d of %d pads\n", ready, int(visiblePads.size()));

    const Figures idle = measure(ms, &counter);
    print("idle board", idle);

    QList<SoundButton *> playing;
    for (int i = 0; i < 16; ++i) {
        SoundButton *pad = visiblePads.at(i * 6);
        pad->setLoop(true);
        pad->ensureChildren();
        pad->findChild<QPushButton *>(QStringLiteral("button"))->click();
        playing << pad;
    }
    const Figures sixteen = measure(ms, &counter);
    print("16 playing", sixteen);
    const int shot = args.indexOf(QStringLiteral("--screenshot"));
    if (shot > 0 && shot + 1 < args.size())
        window.grab().save(args.at(shot + 1));
    // The same with their board not shown: what playing costs the GUI thread without any drawing
    // (levels, positions, counters), so the difference is the drawing.
    auto *blank = new QWidget;
    window.addWidget(blank);
    window.setCurrentWidget(blank);
    const Figures sixteenHidden = measure(ms, &counter);
    print("16 playing, hid", sixteenHidden);
    window.setCurrentIndex(0);
    window.removeWidget(blank);
    delete blank;
    if (playingOnly)
        return 0;
    for (SoundButton *pad : playing) {
        if (pad->findChild<QPushButton *>(QStringLiteral("button"))->isChecked())
            pad->findChild<QPushButton *>(QStringLiteral("button"))->click();
    }

    QList<SoundButton *> allPads = visiblePads;
    for (int b = 1; b < 10; ++b) {
        QList<SoundButton *> pads;
        window.addWidget(makeBoard(file, &counter, pads));
        allPads << pads;
    }
    if (!waitForWaveforms(allPads, 180000))
        std::printf("note: not every waveform of the ten boards arrived within 180 s\n");
    const int settledMs = waitUntilQuiet(60000);
    if (settledMs < 0)
        std::printf("note: the GUI thread was not quiet within 60 s of loading the ten boards\n");
    else
        std::printf("ten boards loaded; the GUI thread was quiet %.1f s after the last waveform\n", settledMs / 1000.0);
    const Figures tenBoards = measure(ms, &counter);
    print("10 boards idle", tenBoards);

    // What drawing every pad every 30 ms whether it changed or not would cost.
    QTimer always;
    QObject::connect(&always, &QTimer::timeout, [&] {
        for (SoundButton *pad : visiblePads)
            pad->update();
    });
    always.start(30);
    const Figures forced = measure(ms, &counter);
    always.stop();
    print("30 ms repaint", forced);

    // Idle figures are near zero, so their difference says more than their ratio.
    std::printf("10 boards idle minus 1 board idle: %+.2f points;   drawing share of 16 playing: %.2f points\n",
                tenBoards.guiPercent - idle.guiPercent, sixteen.guiPercent - sixteenHidden.guiPercent);
    std::printf("targets: idle board < 1 %%, 16 playing < 15 %%, 10 boards idle no more than 1 board\n");
    return 0;
}
