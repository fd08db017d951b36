// Measures the audio engine on the default output (a null sink whose monitor is recorded with parec):
// trigger-to-sound latency, also after a long idle; 64 voices at once (end times, underruns, mixer
// load); a stalled GUI thread under 16 voices; memory, threads and sound-server streams with many
// loaded pads of long files. Prints figures; asserts nothing.
//
//   bench_audioengine [--quick] [--idle SECONDS] [--pads N] [onset] [idle] [voices] [stall] [memory]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Records the null sink's monitor and notes when sound starts, and every gap inside sound.
class MonitorRecorder
{
public:
    bool start()
    {
        m_pipe = popen("parec --device=kvd_null.monitor --format=s16le --rate=48000 --channels=2 "
                       "--raw --latency-msec=2 2>/dev/null", "r");
        if (!m_pipe)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    void stop()
    {
        m_stop = true;
        if (m_pipe)
            pclose(m_pipe); // ends the reader's read()
        if (m_thread.joinable())
            m_thread.join();
    }
    // Time the current run of sound began (epoch of the steady clock, ns), 0 while silent.
    qint64 loudSince() const { return m_loudSince.load(); }
    qint64 lastLoud() const { return m_lastLoud.load(); }
    int gaps() const { return m_gaps.load(); }
    bool receiving() const { return m_frames.load() > 0; }

private:
    void run()
    {
        const int fd = fileno(m_pipe);
        std::vector<qint16> buffer(2 * 256);
        size_t carry = 0;
        int quietRun = 0;
        bool loud = false;
        while (!m_stop) {
            const ssize_t got = read(fd, reinterpret_cast<char *>(buffer.data()) + carry,
                                     buffer.size() * sizeof(qint16) - carry);
            if (got <= 0)
                break;
            const auto arrival = Clock::now();
            const size_t bytes = carry + size_t(got);
            const size_t frames = bytes / 4;
            for (size_t j = 0; j < frames; ++j) {
                const int level = std::abs(buffer[2 * j]) + std::abs(buffer[2 * j + 1]);
                const auto at = arrival - std::chrono::microseconds(qint64(frames - j) * 1000000 / 48000);
                const qint64 atNs = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
                if (level > 60) {
                    if (!loud) {
                        loud = true;
                        m_loudSince = atNs;
                    } else if (quietRun >= 48) {
                        ++m_gaps; // at least 1 ms of silence inside sound
                    }
                    quietRun = 0;
                    m_lastLoud = atNs;
                } else if (loud && ++quietRun >= 4800) {
                    loud = false; // 100 ms of silence: the sound has ended
                    m_loudSince = 0;
                }
            }
            m_frames += qint64(frames);
            carry = bytes % 4;
            if (carry)
                std::memmove(buffer.data(), reinterpret_cast<char *>(buffer.data()) + frames * 4, carry);
        }
    }

    FILE *m_pipe = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_loudSince{0};
    std::atomic<qint64> m_lastLoud{0};
    std::atomic<int> m_gaps{0};
    std::atomic<qint64> m_frames{0};
};

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        QThread::usleep(300);
    }
    return true;
}

void spin(int ms)
{
    waitUntil([] { return false; }, ms);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double maxOf(const std::vector<double> &values)
{
    return values.empty() ? NAN : *std::max_element(values.begin(), values.end());
}

qint64 statusField(const char *name)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(name) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

int serverStreams()
{
    FILE *p = popen("pactl list short sink-inputs 2>/dev/null | wc -l", "r");
    if (!p)
        return -1;
    int n = -1;
    if (std::fscanf(p, "%d", &n) != 1)
        n = -1;
    pclose(p);
    return n;
}

QString writeFile(const QString &path, const kvdtest::AudioData &data)
{
    return kvdtest::writeWav(path, data) ? path : QString();
}

// A tone at constant level from its first sample, so its start is plain on the monitor.
kvdtest::AudioData tone(int ms, double amplitude = 0.4)
{
    return kvdtest::square(300, ms, amplitude, 2, 48000);
}

bool loadPlayer(AudioPlayer &player, const QString &path)
{
    player.setSource(QUrl::fromLocalFile(path));
    return waitUntil([&] {
        return player.mediaStatus() == QMediaPlayer::LoadedMedia || player.mediaStatus() == QMediaPlayer::InvalidMedia;
    }, 60000) && player.mediaStatus() == QMediaPlayer::LoadedMedia;
}

// Trigger to the first non-silent sample on the monitor, ms; NAN when no sound came.
double onset(AudioPlayer &player, MonitorRecorder &monitor)
{
    waitUntil([&] { return monitor.loudSince() == 0; }, 3000);
    const qint64 t0 = nowNs();
    player.play();
    const bool heard = waitUntil([&] { return monitor.loudSince() > 0; }, 3000);
    const qint64 t1 = monitor.loudSince();
    player.stop();
    if (!heard)
        return NAN;
    return double(std::max<qint64>(t1 - t0, 0)) / 1e6;
}

struct Bench
{
    QTemporaryDir dir;
    MonitorRecorder monitor;
    int idleSeconds = 60;
    int pads = 1000;

    void runOnset()
    {
        AudioPlayer player;
        if (!loadPlayer(player, writeFile(dir.filePath(QStringLiteral("onset.wav")), tone(400)))) {
            std::printf("onset: cannot load\n");
            return;
        }
        std::vector<double> ms;
        for (int i = 0; i < 30; ++i) {
            ms.push_back(onset(player, monitor));
            spin(120 + QRandomGenerator::global()->bounded(80));
        }
        std::printf("onset: trigger to sound over %zu presses: median %.1f ms, max %.1f ms (target: median < 20)\n",
                    ms.size(), median(ms), maxOf(ms));
    }

    void runIdle()
    {
        // Three pads loaded together, then left alone; each is pressed once after the idle time.
        std::vector<std::unique_ptr<AudioPlayer>> players;
        for (int i = 0; i < 3; ++i) {
            auto player = std::make_unique<AudioPlayer>();
            if (!loadPlayer(*player, writeFile(dir.filePath(QStringLiteral("idle-%1.wav").arg(i)), tone(300))))
                return;
            players.push_back(std::move(player));
        }
        spin(idleSeconds * 1000);
        std::vector<double> ms;
        for (auto &player : players) {
            ms.push_back(onset(*player, monitor));
            spin(400);
        }
        std::printf("idle: first press after %d s idle, %zu pads: median %.1f ms, max %.1f ms (target: median < 20)\n",
                    idleSeconds, ms.size(), median(ms), maxOf(ms));
    }

    void runVoices()
    {
        AudioEngine *engine = AudioEngine::instance();
        const int count = 64;
        std::vector<std::unique_ptr<AudioPlayer>> players;
        std::vector<qint64> lengths;
        for (int i = 0; i < count; ++i) {
            const int ms = 1500 + 47 * i; // 1.5 s .. 4.5 s: held whole and streamed
            auto player = std::make_unique<AudioPlayer>();
            if (!loadPlayer(*player, writeFile(dir.filePath(QStringLiteral("voice-%1.wav").arg(i)),
                                               kvdtest::sine(200 + 10 * i, ms, 0.01, 2, 48000))))
                return;
            waitUntil([&] { return player->duration() == ms; }, 10000);
            lengths.push_back(ms);
            players.push_back(std::move(player));
        }
        std::vector<double> endedAt(count, NAN);
        std::vector<QMetaObject::Connection> connections;
        const auto t0 = Clock::now();
        for (int i = 0; i < count; ++i) {
            connections.push_back(QObject::connect(players[i].get(), &AudioPlayer::mediaStatusChanged,
                                                   [&endedAt, i, t0](QMediaPlayer::MediaStatus s) {
                if (s == QMediaPlayer::EndOfMedia)
                    endedAt[i] = msSince(t0, Clock::now());
            }));
        }
        const int underrunsBefore = engine->underruns();
        const qint64 starvedBefore = engine->starvedFrames();
        const qint64 cpuBefore = engine->mixerCpuNanoseconds();
        const auto wallBefore = Clock::now();
        for (auto &player : players)
            player->play();
        waitUntil([&] { return std::none_of(endedAt.begin(), endedAt.end(), [](double v) { return std::isnan(v); }); },
                  20000);
        const double wallMs = msSince(wallBefore, Clock::now());
        const double cpuMs = double(engine->mixerCpuNanoseconds() - cpuBefore) / 1e6;
        std::vector<double> errors;
        int ended = 0;
        for (int i = 0; i < count; ++i) {
            if (!std::isnan(endedAt[i])) {
                ++ended;
                errors.push_back(std::fabs(endedAt[i] - double(lengths[i])));
            }
        }
        for (auto &c : connections)
            QObject::disconnect(c);
        if (qEnvironmentVariableIsSet("KVD_BENCH_VERBOSE")) {
            for (int i = 0; i < count; ++i)
                std::printf("  voice %d: length %lld ms, ended after %.1f ms\n", i, (long long)lengths[i], endedAt[i]);
        }
        std::printf("voices: %d of %d ended; |end - length| median %.1f ms, max %.1f ms (target: each < 20); "
                    "underruns %d; starved frames %lld; mixer thread %.1f %% of one core (target < 25)\n",
                    ended, count, median(errors), maxOf(errors), engine->underruns() - underrunsBefore,
                    (long long)(engine->starvedFrames() - starvedBefore), 100.0 * cpuMs / wallMs);
    }

    void runStall()
    {
        AudioEngine *engine = AudioEngine::instance();
        std::vector<std::unique_ptr<AudioPlayer>> players;
        for (int i = 0; i < 16; ++i) {
            // A small constant level per voice: the sum never crosses zero, so any gap is silence.
            kvdtest::AudioData data = kvdtest::stereoConstant(0.02f, 0.02f, 8000, 48000);
            auto player = std::make_unique<AudioPlayer>();
            if (!loadPlayer(*player, writeFile(dir.filePath(QStringLiteral("stall-%1.wav").arg(i)), data)))
                return;
            players.push_back(std::move(player));
        }
        const int gapsBefore = monitor.gaps();
        const int underrunsBefore = engine->underruns();
        const qint64 starvedBefore = engine->starvedFrames();
        for (auto &player : players)
            player->play();
        spin(1500);
        QElapsedTimer stall;
        stall.start();
        while (stall.elapsed() < 500) {
        } // the GUI thread does nothing else for 500 ms
        spin(1500);
        const int gaps = monitor.gaps() - gapsBefore;
        for (auto &player : players)
            player->stop();
        std::printf("stall: 500 ms GUI stall under 16 voices: gaps on the output %d, underruns %d, "
                    "starved frames %lld (target: no gap)\n",
                    gaps, engine->underruns() - underrunsBefore,
                    (long long)(engine->starvedFrames() - starvedBefore));
    }

    void runMemory()
    {
        const int files = 4;
        QStringList paths;
        for (int i = 0; i < files; ++i)
            paths << writeFile(dir.filePath(QStringLiteral("long-%1.wav").arg(i)),
                               kvdtest::sine(110 * (i + 2), 180000, 0.3, 2, 48000));
        const qint64 rssBefore = statusField("VmRSS");
        const qint64 threadsBefore = statusField("Threads");
        const int streamsBefore = serverStreams();
        std::vector<std::unique_ptr<AudioPlayer>> players;
        int finished = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < pads; ++i) {
            auto player = std::make_unique<AudioPlayer>();
            QObject::connect(player.get(), &AudioPlayer::sourceDecodeFinished, [&finished] { ++finished; });
            player->setSource(QUrl::fromLocalFile(paths.at(i % files)));
            players.push_back(std::move(player));
        }
        qint64 peakThreads = 0;
        waitUntil([&] {
            peakThreads = std::max(peakThreads, statusField("Threads"));
            return finished == pads;
        }, 3600 * 1000);
        const double loadSeconds = clock.elapsed() / 1000.0;
        spin(500);
        const qint64 rssLoaded = statusField("VmRSS");
        const qint64 threadsLoaded = statusField("Threads");
        const int streamsLoaded = serverStreams();
        int loaded = 0;
        for (auto &player : players)
            loaded += player->mediaStatus() == QMediaPlayer::LoadedMedia ? 1 : 0;
        std::vector<double> ms;
        for (int i = 0; i < 10; ++i) {
            AudioPlayer &player = *players[size_t(QRandomGenerator::global()->bounded(pads))];
            ms.push_back(onset(player, monitor));
            spin(150);
        }
        std::printf("memory: %d pads of 3-minute files, %d loaded in %.1f s; resident %lld MB -> %lld MB "
                    "(target < 1024 MB); threads %lld -> %lld (peak while loading %lld); sound-server streams "
                    "%d -> %d; start of a random loaded pad: median %.1f ms, max %.1f ms\n",
                    pads, loaded, loadSeconds, (long long)(rssBefore / 1024), (long long)(rssLoaded / 1024),
                    (long long)threadsBefore, (long long)threadsLoaded, (long long)peakThreads, streamsBefore,
                    streamsLoaded, median(ms), maxOf(ms));
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Bench bench;
    QStringList sections;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick")) {
            bench.idleSeconds = 6;
            bench.pads = 100;
        } else if (args[i] == QLatin1String("--idle") && i + 1 < args.size()) {
            bench.idleSeconds = args[++i].toInt();
        } else if (args[i] == QLatin1String("--pads") && i + 1 < args.size()) {
            bench.pads = args[++i].toInt();
        } else if (QStringList{QStringLiteral("onset"), QStringLiteral("idle"), QStringLiteral("voices"),
                               QStringLiteral("stall"), QStringLiteral("memory")}.contains(args[i])) {
            sections << args[i];
        } // anything else is meant for another benchmark
    }
    if (sections.isEmpty())
        sections = {QStringLiteral("onset"), QStringLiteral("idle"), QStringLiteral("voices"),
                    QStringLiteral("stall"), QStringLiteral("memory")};
    AudioEngine *engine = AudioEngine::instance();
    if (!waitUntil([&] { return engine->hasOutputDevice(); }, 5000)) {
        std::printf("no output device\n");
        return 1;
    }
    if (!bench.monitor.start() || !waitUntil([&] { return bench.monitor.receiving(); }, 5000)) {
        std::printf("cannot record the null sink's monitor (parec)\n");
        return 1;
    }
    std::printf("engine: %d Hz, output buffer %d ms, blocks of %d ms\n", engine->sampleRate(), 20, 5);
    std::fflush(stdout);
    for (const QString &section : sections) {
        if (section == QLatin1String("onset"))
            bench.runOnset();
        else if (section == QLatin1String("idle"))
            bench.runIdle();
        else if (section == QLatin1String("voices"))
            bench.runVoices();
        else if (section == QLatin1String("stall"))
            bench.runStall();
        else if (section == QLatin1String("memory"))
            bench.runMemory();
        std::fflush(stdout);
    }
    bench.monitor.stop();
    return 0;
}
