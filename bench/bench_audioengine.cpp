// Measures the audio engine on the default output (a null sink whose monitor is recorded with parec),
// always from the trigger on the GUI thread to the first sample on the monitor, beside the floor of the
// same run: a bare push-mode QAudioSink (10 ms buffer, fed every 2 ms) on the same device. Cases:
// starts right after loading and again for WAV/FLAC/OGG/MP3 heads, with 16 other pads playing, stops;
// idle cost (program and sound server) with the first starts after the idle spell and starts that each
// find the output idle; 64 voices at once
// (end times, underruns, mixer load); the mixer alone, offline, with 64 metered voices; what the output
// side costs idle and at 16 and 64 voices (mixing thread, the sound library's threads, the server above
// its floor, wake-ups of each, how the stream is fed); a stalled GUI
// thread under 16 voices beside the same play unstalled (when each gap began); every core kept busy by other processes (dropouts over a long play beside the
// floor's own, what each came from, starts); memory, threads and sound-server streams with many loaded
// pads of long files. Prints figures; asserts nothing.
//
//   bench_audioengine [--quick] [--idle SECONDS] [--load SECONDS] [--output SECONDS] [--pads N]
//                     [onset] [idle] [voices] [mix] [output] [stall] [load] [memory]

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
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QAudioSink>
#include <QMediaDevices>
#include <QTimer>

#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioMixer.h"
#include "audio/AudioPlayer.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

// Times of events noted on one thread and read on another (steady clock, ns): the gaps on the monitor,
// the floor's stream running dry. Few per second at worst, so a lock is no cost here.
class EventTimes
{
public:
    void note(qint64 atNs)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_times.push_back(atNs);
    }
    std::vector<qint64> between(qint64 fromNs, qint64 toNs) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<qint64> out;
        for (qint64 t : m_times) {
            if (t >= fromNs && t <= toNs)
                out.push_back(t);
        }
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<qint64> m_times;
};

// Records the null sink's monitor and notes when sound starts, and every gap inside sound.
class MonitorRecorder
{
public:
    bool start()
    {
        m_stop = false;
        m_loudSince = 0;
        m_frames = 0;
        // The measuring instrument runs at real-time priority where allowed, so a loaded machine
        // delays the figures of the program, not those of the recorder.
        m_pipe = popen("{ chrt -f 10 true 2>/dev/null && exec chrt -f 10 parec --device=kvd_null.monitor "
                       "--format=s16le --rate=48000 --channels=2 --raw --latency-msec=2 || exec parec "
                       "--device=kvd_null.monitor --format=s16le --rate=48000 --channels=2 --raw "
                       "--latency-msec=2; } 2>/dev/null", "r");
        if (!m_pipe)
            return false;
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "kvd monitor");
            run();
        });
        return true;
    }
    void stop()
    {
        m_stop = true;
        if (m_pipe)
            pclose(m_pipe); // ends the reader's read()
        m_pipe = nullptr;
        if (m_thread.joinable())
            m_thread.join();
    }
    // Time the current run of sound began (epoch of the steady clock, ns), 0 while silent.
    qint64 loudSince() const { return m_loudSince.load(); }
    qint64 lastLoud() const { return m_lastLoud.load(); }
    int gaps() const { return m_gaps.load(); }
    // When each gap's silence began.
    std::vector<qint64> gapsBetween(qint64 fromNs, qint64 toNs) const { return m_gapTimes.between(fromNs, toNs); }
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
                        m_gapTimes.note(atNs - qint64(quietRun) * 1000000000 / 48000);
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
    EventTimes m_gapTimes;
};

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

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

// The machine's load average over the last minute: figures taken on a busy machine say so.
double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return NAN;
    return file.readAll().split(' ').value(0).toDouble();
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

// Pads too quiet to cross the monitor's threshold, but mixed all the same; none if one fails to load.
std::vector<std::unique_ptr<AudioPlayer>> quietPlayers(const QTemporaryDir &dir, const QString &prefix, int count)
{
    std::vector<std::unique_ptr<AudioPlayer>> players;
    for (int i = 0; i < count; ++i) {
        auto player = std::make_unique<AudioPlayer>();
        if (!loadPlayer(*player, writeFile(dir.filePath(QStringLiteral("%1-%2.wav").arg(prefix).arg(i)),
                                           kvdtest::sine(200 + 20 * i, 60000, 0.00005, 2, 48000))))
            return {};
        players.push_back(std::move(player));
    }
    return players;
}


// The floor: a bare push-mode QAudioSink on the default device, 10 ms buffer, fed every 2 ms from a
// thread of its own with silence, or with a tone from the first write after a trigger.
class FloorSink : public QObject
{
public:
    FloorSink()
    {
        moveToThread(&m_thread);
        m_thread.start(QThread::TimeCriticalPriority);
        QMetaObject::invokeMethod(this, [this] {
            // Fed at the engine's mixing priority where allowed: a feeder at normal priority runs dry on a
            // busy machine, and it holds the sound library's lock (shared with the engine's stream) while
            // the scheduler has it waiting.
            sched_param param{};
            param.sched_priority = std::min(20, sched_get_priority_max(SCHED_FIFO));
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            open();
        }, Qt::BlockingQueuedConnection);
    }
    ~FloorSink() override
    {
        QMetaObject::invokeMethod(this, [this] {
            if (m_sink)
                m_sink->stop();
            delete m_sink;
            delete m_timer;
            m_sink = nullptr;
        }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool isOpen() const { return m_ok; }
    int underruns() const { return m_empties.load(); }
    int reportedDry() const { return m_reported.load(); }
    // When its stream ran dry (found empty at a write, or so reported by the server), every time.
    std::vector<qint64> dryBetween(qint64 fromNs, qint64 toNs) const { return m_dryTimes.between(fromNs, toNs); }
    void setSounding(bool on) { m_on.store(on); }

private:
    void open()
    {
        QAudioFormat format;
        format.setSampleRate(48000);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        m_sink = new QAudioSink(QMediaDevices::defaultAudioOutput(), format);
        m_sink->setBufferSize(format.bytesForDuration(10000));
        // The sound server's own word that the stream ran dry (Qt's sink turns idle), which the
        // engine's output also counts: a stream can run dry between two writes and be found full.
        QObject::connect(m_sink, &QAudioSink::stateChanged, m_sink, [this](QAudio::State state) {
            if (state != QAudio::IdleState || !m_fed.isValid() || m_fed.elapsed() <= 50)
                return;
            m_dryTimes.note(nowNs());
            if (!m_lastReport.isValid() || m_lastReport.elapsed() >= 50) {
                m_reported.fetch_add(1);
                m_lastReport.start();
            }
        });
        m_io = m_sink->start();
        m_ok = m_io != nullptr;
        m_timer = new QTimer;
        m_timer->setTimerType(Qt::PreciseTimer);
        m_timer->setInterval(2);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { feed(); });
        m_timer->start();
    }
    void feed()
    {
        if (!m_io)
            return;
        const qsizetype free = m_sink->bytesFree() / 4;
        // Found empty: the server has played all there was (counted as the engine counts its own).
        if (free * 4 >= m_sink->bufferSize() && m_fed.isValid() && m_fed.elapsed() > 50) {
            m_dryTimes.note(nowNs());
            if (!m_lastEmpty.isValid() || m_lastEmpty.elapsed() >= 50) {
                m_empties.fetch_add(1);
                m_lastEmpty.start();
            }
        }
        if (!m_fed.isValid())
            m_fed.start();
        m_buffer.resize(size_t(free) * 2);
        const bool on = m_on.load();
        for (qsizetype i = 0; i < free; ++i, ++m_phase) {
            const qint16 v = on ? ((m_phase / 80) % 2 ? 13107 : -13107) : 0;
            m_buffer[size_t(i) * 2] = v;
            m_buffer[size_t(i) * 2 + 1] = v;
        }
        if (free > 0)
            m_io->write(reinterpret_cast<const char *>(m_buffer.data()), free * 4);
    }

    QThread m_thread;
    QAudioSink *m_sink = nullptr;
    QIODevice *m_io = nullptr;
    QTimer *m_timer = nullptr;
    std::vector<qint16> m_buffer;
    qint64 m_phase = 0;
    std::atomic<bool> m_on{false};
    std::atomic<int> m_empties{0};
    std::atomic<int> m_reported{0};
    QElapsedTimer m_fed;
    QElapsedTimer m_lastReport;
    QElapsedTimer m_lastEmpty;
    EventTimes m_dryTimes;
    bool m_ok = false;
};

// How late the machine wakes a thread at the mixing thread's priority: sleeps of 2 ms (the output's
// feed period) and counts how many came more than 5 ms late (a 10 ms buffer holds about 7.5 ms, so a
// wake-up that late may leave any stream fed that way dry). On a virtual machine whose host is busy,
// this is what decides the dropouts, for the floor's sink as for the engine.
class WakeProbe
{
public:
    void start()
    {
        m_stop = false;
        m_late = 0;
        m_worstNs = 0;
        m_thread = std::thread([this] {
            pthread_setname_np(pthread_self(), "kvd wakeprobe");
            sched_param param{};
            param.sched_priority = std::min(20, sched_get_priority_max(SCHED_FIFO));
            pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
            while (!m_stop) {
                const qint64 before = nowNs();
                timespec period{0, 2000000};
                clock_nanosleep(CLOCK_MONOTONIC, 0, &period, nullptr);
                const qint64 late = nowNs() - before - 2000000;
                if (late > 5000000)
                    ++m_late;
                m_worstNs = std::max<qint64>(m_worstNs, late);
            }
        });
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    QString report() const
    {
        return QStringLiteral("a real-time thread's 2 ms sleeps woke over 5 ms late %1 times (worst %2 ms late)")
            .arg(m_late.load()).arg(double(m_worstNs.load()) / 1e6, 0, 'f', 1);
    }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_late{0};
    std::atomic<qint64> m_worstNs{0};
};

// CPU time of every thread of a process, ns (the scheduler's own count, finer than clock ticks); of
// this process, without the benchmark's own threads (the recorder, the wake-up probe), no part of the program.
qint64 processCpuNs(qint64 pid)
{
    const QString base = pid > 0 ? QStringLiteral("/proc/%1/task").arg(pid) : QStringLiteral("/proc/self/task");
    qint64 total = 0;
    for (const QString &task : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(base + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (pid <= 0 && name.open(QIODevice::ReadOnly) && name.readAll().trimmed().startsWith("kvd "))
            continue; // the recorder and the wake-up probe
        QFile file(base + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// CPU time (ns) and wake-ups (voluntary context switches: each a sleep ended by an event or timer) of
// a process's threads, summed by thread name; of this process without the benchmark's own threads.
struct ThreadUse
{
    qint64 ns = 0;
    qint64 wakeups = 0;
    int count = 0;
};

std::map<QString, ThreadUse> threadsByName(qint64 pid)
{
    const QString base = pid > 0 ? QStringLiteral("/proc/%1/task").arg(pid) : QStringLiteral("/proc/self/task");
    std::map<QString, ThreadUse> use;
    for (const QString &task : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(base + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromLatin1(comm.readAll().trimmed());
        if (pid <= 0 && name.startsWith(QLatin1String("kvd ")))
            continue;
        ThreadUse &u = use[name];
        QFile sched(base + QLatin1Char('/') + task + QStringLiteral("/schedstat"));
        if (sched.open(QIODevice::ReadOnly))
            u.ns += sched.readAll().split(' ').value(0).toLongLong();
        QFile status(base + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:"))
                    u.wakeups += line.mid(24).trimmed().toLongLong();
            }
        }
        u.count += 1;
    }
    return use;
}

// What each thread name used between two snapshots, per second of wall time: CPU in % of a core and
// wake-ups a second.
std::map<QString, std::pair<double, double>> usePerSecond(const std::map<QString, ThreadUse> &before,
                                                         const std::map<QString, ThreadUse> &after, double wallNs)
{
    std::map<QString, std::pair<double, double>> out;
    for (const auto &[name, u] : after) {
        const auto b = before.find(name);
        const ThreadUse from = b == before.end() ? ThreadUse() : b->second;
        out[name] = {100.0 * double(u.ns - from.ns) / wallNs, double(u.wakeups - from.wakeups) * 1e9 / wallNs};
    }
    return out;
}

qint64 soundServerPid()
{
    QFile file(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/pid"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.readAll().trimmed().toLongLong();
}

int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return int(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

// Other processes at normal priority, one per usable core, each spinning for as long as it lives.
class BusyLoad
{
public:
    explicit BusyLoad(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile quint64 x = 0;
                for (;;)
                    x = x + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoad()
    {
        for (pid_t pid : m_pids)
            kill(pid, SIGKILL);
        for (pid_t pid : m_pids)
            waitpid(pid, nullptr, 0);
    }
    int count() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

// The same tone as another format, made with the command-line encoder; empty when it cannot be made.
QString encode(const QString &wav, const QString &extension)
{
    const QString out = wav.left(wav.size() - 3) + extension;
    QString command;
    if (extension == QLatin1String("flac"))
        command = QStringLiteral("flac -s -f -o '%2' '%1'");
    else if (extension == QLatin1String("ogg"))
        command = QStringLiteral("oggenc -Q -o '%2' '%1'");
    else if (extension == QLatin1String("mp3"))
        command = QStringLiteral("lame --quiet -b 192 '%1' '%2'");
    else
        return wav;
    const QByteArray line = command.arg(wav, out).toLocal8Bit() + " </dev/null >/dev/null 2>&1";
    return std::system(line.constData()) == 0 && QFile::exists(out) ? out : QString();
}

struct Figures
{
    double medianMs = NAN;
    double worstMs = NAN;
    int count = 0;
};

Figures figures(const std::vector<double> &ms)
{
    return {median(ms), maxOf(ms), int(ms.size())};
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

// The same for the floor's bare sink.
double floorOnset(FloorSink &sink, MonitorRecorder &monitor)
{
    waitUntil([&] { return monitor.loudSince() == 0; }, 3000);
    const qint64 t0 = nowNs();
    sink.setSounding(true);
    const bool heard = waitUntil([&] { return monitor.loudSince() > 0; }, 3000);
    const qint64 t1 = monitor.loudSince();
    spin(60);
    sink.setSounding(false);
    if (!heard)
        return NAN;
    return double(std::max<qint64>(t1 - t0, 0)) / 1e6;
}

// From a stop on the GUI thread to the last sound on the monitor, ms. `start` makes the sound,
// `stop` ends it.
double silenceAfter(const std::function<void()> &start, const std::function<void()> &stop, MonitorRecorder &monitor)
{
    waitUntil([&] { return monitor.loudSince() == 0; }, 3000);
    start();
    if (!waitUntil([&] { return monitor.loudSince() > 0; }, 3000))
        return NAN;
    spin(150);
    const qint64 t0 = nowNs();
    stop();
    if (!waitUntil([&] { return monitor.loudSince() == 0; }, 3000))
        return NAN;
    return double(std::max<qint64>(monitor.lastLoud() - t0, 0)) / 1e6;
}

// The test command's sound server keeps its null sink awake with a loopback from a silent source (a
// bare null sink renders in blocks of 2 s while nothing plays), and the recorder keeps its monitor
// busy: both cost the server a few per cent of a core whatever the program does. A desktop's server
// has neither and suspends a sink that nothing plays on (module-suspend-on-idle): `on` makes the
// test server so (without the recorder), `off` puts it back.
bool desktopLikeServer(bool on, MonitorRecorder &monitor)
{
    if (on) {
        monitor.stop();
        const bool ok = std::system("pactl unload-module module-loopback >/dev/null 2>&1") == 0
            && std::system("pactl load-module module-suspend-on-idle timeout=1 >/dev/null 2>&1") == 0;
        spin(3000); // the sink suspends a second after its last user went quiet
        return ok;
    }
    const bool ok = std::system("pactl unload-module module-suspend-on-idle >/dev/null 2>&1") == 0
        && std::system("pactl load-module module-loopback source=kvd_silence sink=kvd_null latency_msec=20 "
                       "source_dont_move=true sink_dont_move=true >/dev/null 2>&1") == 0;
    return monitor.start() && waitUntil([&] { return monitor.receiving(); }, 5000) && ok;
}

QString nullSinkState()
{
    FILE *p = popen("pactl list short sinks 2>/dev/null | awk '$2 == \"kvd_null\" { print $NF }'", "r");
    if (!p)
        return QString();
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    return read ? QString::fromLatin1(line).trimmed() : QString();
}

// CPU of a process over `ms` of the event loop running, % of a core.
double cpuShare(qint64 pid, int ms)
{
    const qint64 before = processCpuNs(pid);
    const auto wallBefore = Clock::now();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * double(processCpuNs(pid) - before) / (msSince(wallBefore, Clock::now()) * 1e6);
}

// Waits until the decoders are done with every load and every loudness pass that follows the loads:
// a measured play then shares the cores with nothing of the program's but itself. Prints what it
// waited, so a run on a slow machine says so.
void settleDecoders(const char *section)
{
    QElapsedTimer clock;
    clock.start();
    AudioEngine *engine = AudioEngine::instance();
    waitUntil([&] { return engine->pendingLoads() == 0 && engine->pendingMeasures() == 0; }, 120000);
    if (clock.elapsed() > 200)
        std::printf("  (%s: %.1f s for the loudness passes after the loads to end first)\n", section,
                    clock.elapsed() / 1000.0);
}

struct Bench
{
    QTemporaryDir dir;
    MonitorRecorder monitor;
    std::unique_ptr<FloorSink> floorSink;
    int idleSeconds = 60;
    int loadSeconds = 60;
    int pads = 1000;
    int presses = 20;
    Figures floor;
    double floorStopMs = NAN;
    qint64 serverFloorPerSecondNs = -1; // the sound server with the recorder and no engine stream
    std::map<QString, std::pair<double, double>> serverFloorThreads; // the same by thread: % of a core, wake-ups/s
    int outputSeconds = 10;

    double desktopServerFloor = NAN; // the same, set up as a desktop's, without the recorder

    void measureServerFloor()
    {
        const qint64 server = soundServerPid();
        if (server <= 0)
            return;
        const qint64 before = processCpuNs(server);
        const auto threadsBefore = threadsByName(server);
        const auto wallBefore = Clock::now();
        spin(5000);
        serverFloorPerSecondNs = (processCpuNs(server) - before) / 5;
        serverFloorThreads = usePerSecond(threadsBefore, threadsByName(server), msSince(wallBefore, Clock::now()) * 1e6);
        if (desktopLikeServer(true, monitor))
            desktopServerFloor = cpuShare(server, 5000);
        desktopLikeServer(false, monitor);
    }

    Figures measureFloor(const char *label)
    {
        if (!floorSink)
            floorSink = std::make_unique<FloorSink>();
        std::vector<double> ms;
        const int empties = floorSink->underruns();
        const int reported = floorSink->reportedDry();
        for (int i = 0; i < presses; ++i) {
            ms.push_back(floorOnset(*floorSink, monitor));
            spin(100 + QRandomGenerator::global()->bounded(80));
        }
        const Figures f = figures(ms);
        std::printf("floor %s: bare QAudioSink (10 ms buffer, fed every 2 ms), %d starts: median %.1f ms, worst %.1f ms; "
                    "found empty at a write %d times (%d since it opened), reported dry by the server %d times (%d)\n",
                    label, f.count, f.medianMs, f.worstMs, floorSink->underruns() - empties, floorSink->underruns(),
                    floorSink->reportedDry() - reported, floorSink->reportedDry());
        std::fflush(stdout);
        return f;
    }

    void printCase(const char *label, const Figures &pad, const Figures &against, int underruns)
    {
        std::printf("  %-34s median %5.1f ms  worst %5.1f ms  (%2d starts)  ratio to floor %.2f  "
                    "underruns %d\n", label, pad.medianMs, pad.worstMs, pad.count, pad.medianMs / against.medianMs,
                    underruns);
        std::fflush(stdout);
    }

    Figures pressMany(AudioPlayer &player, int count)
    {
        std::vector<double> ms;
        for (int i = 0; i < count; ++i) {
            ms.push_back(onset(player, monitor));
            spin(100 + QRandomGenerator::global()->bounded(80));
        }
        return figures(ms);
    }

    void runOnset()
    {
        AudioEngine *engine = AudioEngine::instance();
        floor = measureFloor("");
        std::printf("onset: trigger on the GUI thread to the first sample on the monitor (targets: median <= 1.5 x "
                    "floor %.1f = %.1f ms, worst < 10 ms)\n", floor.medianMs, 1.5 * floor.medianMs);
        const QString wav = writeFile(dir.filePath(QStringLiteral("onset.wav")), tone(400));
        for (const QString &extension : {QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("ogg"),
                                         QStringLiteral("mp3")}) {
            const QString path = encode(wav, extension);
            AudioPlayer player;
            if (path.isEmpty() || !loadPlayer(player, path)) {
                std::printf("  %s: cannot make or load\n", qPrintable(extension));
                continue;
            }
            const int underruns = engine->underruns();
            // The first press comes right after loading.
            std::vector<double> ms{onset(player, monitor)};
            spin(150);
            for (int i = 1; i < presses; ++i) {
                ms.push_back(onset(player, monitor));
                spin(100 + QRandomGenerator::global()->bounded(80));
            }
            std::printf("  %s, first press right after loading: %.1f ms\n", qPrintable(extension.toUpper()), ms.front());
            const Figures all = figures(ms);
            const QByteArray label = extension.toUpper().toLatin1() + " head";
            printCase(label.constData(), all, floor, engine->underruns() - underruns);
        }

        // With 16 other pads playing.
        std::vector<std::unique_ptr<AudioPlayer>> others = quietPlayers(dir, QStringLiteral("other"), 16);
        if (others.empty())
            return;
        AudioPlayer player;
        if (!loadPlayer(player, wav))
            return;
        for (auto &other : others)
            other->play();
        spin(500);
        int underruns = engine->underruns();
        printCase("WAV with 16 other pads playing", pressMany(player, presses), floor, engine->underruns() - underruns);

        // Stops: from stop() to the last sound on the monitor.
        std::vector<double> stops;
        std::vector<double> floorStops;
        underruns = engine->underruns();
        for (int i = 0; i < presses; ++i) {
            stops.push_back(silenceAfter([&] { player.play(); }, [&] { player.stop(); }, monitor));
            floorStops.push_back(silenceAfter([&] { floorSink->setSounding(true); },
                                              [&] { floorSink->setSounding(false); }, monitor));
        }
        for (auto &other : others)
            other->stop();
        const Figures stop = figures(stops);
        const Figures floorStop = figures(floorStops);
        std::printf("  %-34s median %5.1f ms  worst %5.1f ms  (%2d stops)   floor's stop median %.1f ms, worst %.1f ms; "
                    "ratio %.2f; underruns %d\n", "stop, 16 other pads playing", stop.medianMs, stop.worstMs, stop.count,
                    floorStop.medianMs, floorStop.worstMs, stop.medianMs / floorStop.medianMs,
                    engine->underruns() - underruns);
        std::printf("  output buffer now %d ms; mixing thread %s; the floor's sink found empty %d times since it "
                    "opened, reported dry by the server %d times\n", engine->outputBufferMs(),
                    engine->hasRealTimeMixing() ? "at real-time priority" : "not at real-time priority",
                    floorSink->underruns(), floorSink->reportedDry());
    }

    void runIdle()
    {
        // Pads loaded, none playing: what the program and the sound server cost, then the first starts.
        AudioEngine *engine = AudioEngine::instance();
        std::vector<std::unique_ptr<AudioPlayer>> players;
        for (int i = 0; i < 16; ++i) {
            auto player = std::make_unique<AudioPlayer>();
            if (!loadPlayer(*player, writeFile(dir.filePath(QStringLiteral("idle-%1.wav").arg(i)), tone(300))))
                return;
            players.push_back(std::move(player));
        }
        if (std::isnan(floor.medianMs))
            floor = measureFloor("");
        floorSink.reset(); // its stream is fed all the time: not part of the program's idle cost
        waitUntil([&] { return engine->isOutputIdle(); }, 5000);
        const qint64 server = soundServerPid();
        const qint64 programBefore = processCpuNs(0);
        const qint64 serverBefore = server > 0 ? processCpuNs(server) : 0;
        const auto wallBefore = Clock::now();
        QEventLoop loop;
        QTimer::singleShot(idleSeconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wallNs = msSince(wallBefore, Clock::now()) * 1e6;
        const double program = 100.0 * double(processCpuNs(0) - programBefore) / wallNs;
        const double serverShare = server > 0 ? 100.0 * double(processCpuNs(server) - serverBefore) / wallNs : NAN;
        const double serverFloor = serverFloorPerSecondNs >= 0 ? 100.0 * double(serverFloorPerSecondNs) / 1e9 : NAN;
        std::printf("idle: 16 pads loaded, none playing, %d s: program %.2f %% of a core, sound server %.2f %% "
                    "(its floor with the recorder and no engine stream %.2f %%); program + what it adds to the "
                    "server %.2f %% (target < 0.5); output idle %s\n",
                    idleSeconds, program, serverShare, serverFloor, program + serverShare - serverFloor,
                    engine->isOutputParked() ? "yes (stream open, corked, parked at a larger size)"
                    : engine->isOutputIdle() ? "yes (stream open, not fed)" : "no");
        std::vector<double> ms;
        const int underruns = engine->underruns();
        for (int i = 0; i < 3; ++i) {
            ms.push_back(onset(*players[size_t(i)], monitor));
            spin(400);
        }
        printCase("first starts after the idle spell", figures(ms), floor, engine->underruns() - underruns);
        // Each of these finds the output idle again (its stream put away since the last sound ended), as
        // a pad fired now and then through a quiet show does.
        ms.clear();
        const int fromIdle = idleSeconds >= 60 ? 10 : 5;
        for (int i = 0; i < fromIdle; ++i) {
            waitUntil([&] { return engine->isOutputParked(); }, 5000);
            ms.push_back(onset(*players[size_t(6 + i)], monitor));
        }
        printCase("each start from an idle output", figures(ms), floor, engine->underruns() - underruns);
        // What follows needs the output quiet for a while already, as it was after the starts above.
        waitUntil([&] { return engine->isOutputParked(); }, 5000);

        // The same idle on a server set up as a desktop's, beside that server's own floor without the
        // engine (measured before the engine existed).
        if (server > 0 && desktopLikeServer(true, monitor)) {
            waitUntil([&] { return engine->isOutputIdle(); }, 5000);
            const QString state = nullSinkState();
            const qint64 programBefore2 = processCpuNs(0);
            const qint64 serverBefore2 = processCpuNs(server);
            const auto wallBefore2 = Clock::now();
            QEventLoop quiet; // the event loop sleeps as the program's does
            QTimer::singleShot(idleSeconds * 1000 / 2, &quiet, &QEventLoop::quit);
            quiet.exec();
            const double wallNs2 = msSince(wallBefore2, Clock::now()) * 1e6;
            const double program2 = 100.0 * double(processCpuNs(0) - programBefore2) / wallNs2;
            const double server2 = 100.0 * double(processCpuNs(server) - serverBefore2) / wallNs2;
            std::printf("idle, server set up as a desktop's (suspend on idle, no loopback, no recorder), %d s: sink %s; "
                        "program %.2f %% of a core, sound server %.2f %% (%.2f %% before the engine existed); "
                        "program + server %.2f %% (target < 0.5)\n", idleSeconds / 2, qPrintable(state), program2,
                        server2, desktopServerFloor, program2 + server2);
        }
        desktopLikeServer(false, monitor);
        spin(200);
        ms.clear();
        for (int i = 0; i < 3; ++i) {
            ms.push_back(onset(*players[size_t(3 + i)], monitor));
            spin(400);
        }
        printCase("first starts after that (recorder on again)", figures(ms), floor, engine->underruns() - underruns);
    }

    void runLoad()
    {
        // Every usable core kept busy by other processes at normal priority.
        AudioEngine *engine = AudioEngine::instance();
        std::vector<std::unique_ptr<AudioPlayer>> steady;
        for (int i = 0; i < 16; ++i) {
            // A small constant level per pad: the sum never crosses zero, so any gap is silence.
            auto player = std::make_unique<AudioPlayer>();
            if (!loadPlayer(*player, writeFile(dir.filePath(QStringLiteral("load-%1.wav").arg(i)),
                                               kvdtest::stereoConstant(0.02f, 0.02f, (loadSeconds + 5) * 1000, 48000))))
                return;
            steady.push_back(std::move(player));
        }
        std::vector<std::unique_ptr<AudioPlayer>> quiet = quietPlayers(dir, QStringLiteral("quiet"), 16);
        if (quiet.empty())
            return;
        AudioPlayer pad;
        if (!loadPlayer(pad, writeFile(dir.filePath(QStringLiteral("load-pad.wav")), tone(400))))
            return;
        // The same play on the machine as it is first: what the output counts as underruns beside
        // what is heard (a run of silence on the monitor), with nothing else to blame.
        settleDecoders("load");
        playFloor("with no other load");
        playSteady(steady, "no other load");
        BusyLoad load(usableCores());
        spin(1000);
        const Figures loadedFloor = measureFloor("under load");
        playFloor("under load");
        playSteady(steady, "load");
        int underruns = 0;
        for (auto &player : quiet)
            player->play();
        spin(500);
        underruns = engine->underruns();
        const Figures starts = pressMany(pad, presses);
        for (auto &player : quiet)
            player->stop();
        printCase("under load, 16 other pads playing", starts, loadedFloor, engine->underruns() - underruns);
        std::printf("  (target: no start later than 20 ms)\n");
    }

    // The floor's bare sink sounding its tone for loadSeconds: the dropouts the machine and the server
    // make on their own, read on the monitor as the engine's are.
    void playFloor(const char *label)
    {
        if (!floorSink)
            floorSink = std::make_unique<FloorSink>();
        const int gapsBefore = monitor.gaps();
        const int reported = floorSink->reportedDry();
        const int empties = floorSink->underruns();
        WakeProbe probe;
        probe.start();
        floorSink->setSounding(true);
        spin(loadSeconds * 1000);
        const int gaps = monitor.gaps() - gapsBefore;
        floorSink->setSounding(false);
        probe.stop();
        std::printf("floor %s: bare QAudioSink sounding for %d s alone: dropouts (>= 1 ms of silence) %d; found "
                    "empty at a write %d times, reported dry by the server %d times; meanwhile %s\n", label,
                    loadSeconds, gaps, floorSink->underruns() - empties, floorSink->reportedDry() - reported,
                    qPrintable(probe.report()));
        std::fflush(stdout);
        spin(300);
    }

    // 16 pads of a constant level for loadSeconds: dropouts on the monitor, underruns counted by the
    // output with what each came from, the floor's sink found empty meanwhile.
    void playSteady(std::vector<std::unique_ptr<AudioPlayer>> &steady, const char *label)
    {
        AudioEngine *engine = AudioEngine::instance();
        const int gapsBefore = monitor.gaps();
        const int underruns = engine->underruns();
        const int floorEmpties = floorSink ? floorSink->underruns() : 0;
        const int floorReported = floorSink ? floorSink->reportedDry() : 0;
        const qint64 starvedBefore = engine->starvedFrames();
        const int bufferBefore = engine->outputBufferMs();
        const AudioOutput::FeedCounts before = engine->outputFeedCounts();
        const qint64 fromNs = nowNs();
        for (auto &player : steady)
            player->play();
        spin(200);
        engine->takeLongestOutputWriteGapUs(); // the start's own wake-up is no part of the play
        WakeProbe probe;
        probe.start();
        spin(loadSeconds * 1000);
        probe.stop();
        const int gaps = monitor.gaps() - gapsBefore;
        const AudioOutput::FeedCounts after = engine->outputFeedCounts();
        const int longestGapUs = engine->takeLongestOutputWriteGapUs();
        const int bufferAfter = engine->outputBufferMs(); // before a calm spell brings it back
        for (auto &player : steady)
            player->stop();
        spin(200); // the monitor hears the last of it a little later
        const Split split = splitGaps(fromNs, nowNs());
        std::printf("%s: %d busy processes on %d cores; 16 pads for %d s: dropouts (>= 1 ms of silence) %d, "
                    "underruns %d, starved frames %lld (target: 0 dropouts); output buffer %d -> %d ms; the "
                    "floor's sink found empty %d times meanwhile, reported dry by the server %d times\n",
                    label, std::strcmp(label, "load") == 0 ? usableCores() : 0, usableCores(), loadSeconds, gaps,
                    engine->underruns() - underruns, (long long)(engine->starvedFrames() - starvedBefore),
                    bufferBefore, bufferAfter, (floorSink ? floorSink->underruns() : 0) - floorEmpties,
                    (floorSink ? floorSink->reportedDry() : 0) - floorReported);
        std::printf("  what the output saw: writes later than what the stream held %d (longest time between "
                    "two writes %.1f ms), stream found empty at a write %d, reported dry by the server %d, "
                    "stream restarts %d; %s\n", after.lateWrites - before.lateWrites, longestGapUs / 1000.0,
                    after.foundEmpty - before.foundEmpty, after.serverDry - before.serverDry,
                    after.restarts - before.restarts, qPrintable(probe.report()));
        std::printf("  %s dropouts: %d ours alone, %d while the floor's stream (fed silence meanwhile) ran dry too "
                    "(the server's or the machine's) (target: 0 ours)\n", label, split.ours, split.shared);
        std::fflush(stdout);
        spin(300);
    }

    // The gaps on the monitor between two times, split by whether the floor's own stream ran dry
    // within 30 ms of each: a gap the server or the machine makes shows on both streams at once, one
    // of the engine's own only on its stream.
    struct Split
    {
        int ours = 0;
        int shared = 0;
    };
    Split splitGaps(qint64 fromNs, qint64 toNs) const
    {
        Split split;
        const std::vector<qint64> dry = floorSink ? floorSink->dryBetween(fromNs - 100000000, toNs + 100000000)
                                                  : std::vector<qint64>();
        for (qint64 gap : monitor.gapsBetween(fromNs, toNs)) {
            const bool both = std::any_of(dry.begin(), dry.end(), [gap](qint64 d) { return std::llabs(d - gap) <= 30000000; });
            (both ? split.shared : split.ours) += 1;
        }
        return split;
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
        settleDecoders("voices");
        std::vector<double> endedAt(count, NAN);
        std::vector<double> pressedAt(count, NAN);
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
        const AudioOutput::FeedCounts feedBefore = engine->outputFeedCounts();
        const qint64 cpuBefore = engine->mixerCpuNanoseconds();
        const auto wallBefore = Clock::now();
        // Each pad's end is taken from its own press, as its operator meets it; the presses themselves
        // take a while on the GUI thread, printed beside.
        for (int i = 0; i < count; ++i) {
            pressedAt[i] = msSince(t0, Clock::now());
            players[i]->play();
        }
        const double pressesMs = msSince(t0, Clock::now());
        waitUntil([&] { return std::none_of(endedAt.begin(), endedAt.end(), [](double v) { return std::isnan(v); }); },
                  20000);
        const double wallMs = msSince(wallBefore, Clock::now());
        const double cpuMs = double(engine->mixerCpuNanoseconds() - cpuBefore) / 1e6;
        const AudioOutput::FeedCounts feedAfter = engine->outputFeedCounts();
        std::vector<double> errors;
        std::vector<double> signedErrors;
        int ended = 0;
        int worst = -1;
        for (int i = 0; i < count; ++i) {
            if (!std::isnan(endedAt[i])) {
                ++ended;
                const double error = endedAt[i] - pressedAt[i] - double(lengths[i]);
                errors.push_back(std::fabs(error));
                signedErrors.push_back(error);
                if (worst < 0 || std::fabs(error) > std::fabs(endedAt[worst] - pressedAt[worst] - double(lengths[worst])))
                    worst = i;
            }
        }
        for (auto &c : connections)
            QObject::disconnect(c);
        if (qEnvironmentVariableIsSet("KVD_BENCH_VERBOSE")) {
            for (int i = 0; i < count; ++i)
                std::printf("  voice %d: length %lld ms, pressed at %.1f ms, ended after %.1f ms\n", i,
                            (long long)lengths[i], pressedAt[i], endedAt[i]);
        }
        std::printf("voices: %d of %d ended; |end - press - length| median %.1f ms, max %.1f ms (target: each < 20; "
                    "signed: median %+.1f, least %+.1f, most %+.1f, the worst voice %d of %.0f ms); the %d presses took "
                    "%.1f ms; underruns %d (stream restarts %d); starved frames %lld; mixer thread %.1f %% of one core "
                    "(target: about 3)\n",
                    ended, count, median(errors), maxOf(errors), median(signedErrors),
                    signedErrors.empty() ? NAN : *std::min_element(signedErrors.begin(), signedErrors.end()),
                    maxOf(signedErrors), worst, worst >= 0 ? double(lengths[worst]) : NAN, count, pressesMs,
                    engine->underruns() - underrunsBefore, feedAfter.restarts - feedBefore.restarts,
                    (long long)(engine->starvedFrames() - starvedBefore), 100.0 * cpuMs / wallMs);
    }

    // The mixer alone, offline, as fast as it goes: 64 voices of clips held in memory, each metered as a
    // pad's is, rendered in blocks of the output's usual feed (2 ms) and of its largest (10 ms). Its
    // CPU per second of audio is the mixing thread's share of a core, without the sound library's.
    void runMix()
    {
        const int rate = 48000;
        const int count = 64;
        const int seconds = 20;
        std::vector<std::shared_ptr<const AudioClip>> clips;
        for (int i = 0; i < count; ++i) {
            auto clip = std::make_shared<AudioClip>();
            clip->samples.resize(qsizetype(rate) * 2 * (seconds + 1));
            for (qsizetype j = 0; j < clip->samples.size(); ++j)
                clip->samples[j] = float(0.01 * std::sin(double(j / 2) * (200 + 10 * i) * 2 * M_PI / rate));
            clip->totalFrames = clip->frames();
            clips.push_back(std::move(clip));
        }
        for (int block : {rate / 500, rate / 100}) {
            std::vector<double> shares;
            for (int run = 0; run < 3; ++run) {
                AudioMixer mixer(rate);
                std::vector<std::unique_ptr<AudioVoice>> voices;
                std::vector<std::shared_ptr<AudioLevelRing>> meters;
                for (int i = 0; i < count; ++i) {
                    voices.push_back(std::make_unique<AudioVoice>());
                    meters.push_back(std::make_shared<AudioLevelRing>(64));
                    AudioMixer::Command play;
                    play.type = AudioMixer::Command::Play;
                    play.voice = voices.back().get();
                    play.clip = clips[size_t(i)];
                    play.levels = meters.back();
                    play.gen = 1;
                    mixer.post(play);
                }
                std::vector<float> out(size_t(block) * 2);
                std::vector<BufferLevels> levels(64);
                const qint64 before = threadCpuNs();
                for (qint64 done = 0; done < qint64(rate) * seconds; done += block) {
                    mixer.render(out.data(), block, 360);
                    if (done % (rate / 50) < block) { // the GUI reads the meters at its own pace
                        for (auto &meter : meters)
                            meter->read(levels.data(), int(levels.size()));
                    }
                }
                shares.push_back(100.0 * double(threadCpuNs() - before) / (seconds * 1e9));
            }
            std::printf("mix: %d voices metered, offline, blocks of %d frames: mixer %.2f %% of one core "
                        "(median of 3 runs of %d s of audio; %.2f .. %.2f)\n", count, block, median(shares), seconds,
                        *std::min_element(shares.begin(), shares.end()), maxOf(shares));
        }
    }

    // What the output side costs with nothing sounding (the stream open and corked), 16 and 64 voices:
    // the mixing thread, the sound library's client threads and the sound server above its floor, how
    // often each woke, and how the stream was fed (polls of its free room, writes, audio per write).
    void runOutput()
    {
        AudioEngine *engine = AudioEngine::instance();
        const qint64 server = soundServerPid();
        floorSink.reset(); // its stream would be counted as the program's
        std::vector<std::unique_ptr<AudioPlayer>> players;
        const int fileMs = (outputSeconds + 3) * 1000;
        for (int i = 0; i < 64; ++i) {
            auto player = std::make_unique<AudioPlayer>();
            if (!loadPlayer(*player, writeFile(dir.filePath(QStringLiteral("output-%1.wav").arg(i)),
                                               kvdtest::sine(200 + 10 * i, fileMs, 0.0005, 1, 48000))))
                return;
            players.push_back(std::move(player));
        }
        settleDecoders("output");
        std::printf("output side, %d s a case (%% of one core; wake-ups a second; the server beside its floor "
                    "measured before the engine existed):\n", outputSeconds);
        for (int voices : {0, 16, 64}) {
            for (int i = 0; i < voices; ++i)
                players[size_t(i)]->play();
            if (voices == 0)
                waitUntil([&] { return engine->isOutputIdle(); }, 5000);
            spin(voices == 0 ? 3000 : 1000); // idle: the stream has been corked; else the starts have settled
            const AudioOutput::FeedCounts feed0 = engine->outputFeedCounts();
            const auto own0 = threadsByName(0);
            const auto server0 = server > 0 ? threadsByName(server) : std::map<QString, ThreadUse>();
            const int underruns0 = engine->underruns();
            const auto wall0 = Clock::now();
            QEventLoop loop; // the event loop sleeps as the program's does
            QTimer::singleShot(outputSeconds * 1000, &loop, &QEventLoop::quit);
            loop.exec();
            const double wallNs = msSince(wall0, Clock::now()) * 1e6;
            const auto own = usePerSecond(own0, threadsByName(0), wallNs);
            const auto srv = server > 0 ? usePerSecond(server0, threadsByName(server), wallNs)
                                        : std::map<QString, std::pair<double, double>>();
            const AudioOutput::FeedCounts feed = engine->outputFeedCounts();
            const auto of = [](const std::map<QString, std::pair<double, double>> &m, const char *name) {
                const auto it = m.find(QString::fromLatin1(name));
                return it == m.end() ? std::pair<double, double>(0, 0) : it->second;
            };
            const auto mixer = of(own, "kavadeck mixer");
            const auto client = of(own, "threaded-ml");
            double serverCpu = 0;
            double serverFloor = 0;
            QString serverThreads;
            for (const auto &[name, use] : srv) {
                const auto floorUse = of(serverFloorThreads, name.toLatin1().constData());
                serverCpu += use.first;
                serverFloor += floorUse.first;
                serverThreads += QStringLiteral(" %1 %2 %/%3 a s (floor %4/%5);").arg(name).arg(use.first, 0, 'f', 2)
                                     .arg(use.second, 0, 'f', 0).arg(floorUse.first, 0, 'f', 2).arg(floorUse.second, 0, 'f', 0);
            }
            const double seconds = wallNs / 1e9;
            const int writes = feed.writes - feed0.writes;
            const double msPerWrite = writes > 0 ? double(feed.framesWritten - feed0.framesWritten) * 1000.0
                                                       / engine->sampleRate() / writes : 0;
            std::printf("  %2d voices: mixer %.2f %% (%.0f wake-ups/s), client threads %.2f %% (%.0f/s), server "
                        "%.2f %% above its floor of %.2f; output side %.2f %%; polls %.0f/s, writes %.0f/s of %.2f ms "
                        "each; underruns %d, output buffer %d ms\n    server by thread:%s\n",
                        voices, mixer.first, mixer.second, client.first, client.second, serverCpu - serverFloor,
                        serverFloor, mixer.first + client.first + serverCpu - serverFloor,
                        (feed.polls - feed0.polls) / seconds, writes / seconds, msPerWrite,
                        engine->underruns() - underruns0, engine->outputBufferMs(), qPrintable(serverThreads));
            std::fflush(stdout);
            for (auto &player : players)
                player->stop();
        }
    }

    void runStall()
    {
        std::vector<std::unique_ptr<AudioPlayer>> players;
        for (int i = 0; i < 16; ++i) {
            // A small constant level per voice: the sum never crosses zero, so any gap is silence.
            kvdtest::AudioData data = kvdtest::stereoConstant(0.02f, 0.02f, 8000, 48000);
            auto player = std::make_unique<AudioPlayer>();
            if (!loadPlayer(*player, writeFile(dir.filePath(QStringLiteral("stall-%1.wav").arg(i)), data)))
                return;
            players.push_back(std::move(player));
        }
        settleDecoders("stall");
        // The same play twice, with the stall and, as its floor, with the GUI thread turning its event
        // loop throughout: a gap the floor shows too is the machine's, not the stall's. Both start on
        // the same output buffer (an underrun in the first grows it; a calm spell brings it back).
        const int bufferMs = AudioEngine::instance()->outputBufferMs();
        playThroughStall(players, true);
        waitUntil([&] { return AudioEngine::instance()->outputBufferMs() <= bufferMs; },
                  AudioOutput::CalmMs + 5000);
        spin(300);
        playThroughStall(players, false);
    }

    void playThroughStall(std::vector<std::unique_ptr<AudioPlayer>> &players, bool stalled)
    {
        AudioEngine *engine = AudioEngine::instance();
        const int bufferMs = engine->outputBufferMs();
        const int gapsBefore = monitor.gaps();
        const int underrunsBefore = engine->underruns();
        const qint64 starvedBefore = engine->starvedFrames();
        const AudioOutput::FeedCounts feedBefore = engine->outputFeedCounts();
        const qint64 fromNs = nowNs();
        WakeProbe probe; // whether the machine itself was late meanwhile
        probe.start();
        for (auto &player : players)
            player->play();
        spin(1500);
        engine->takeLongestOutputWriteGapUs();
        const qint64 stallNs = nowNs();
        if (stalled) {
            QElapsedTimer stall;
            stall.start();
            while (stall.elapsed() < 500) {
            } // the GUI thread does nothing else for 500 ms
        } else {
            spin(500);
        }
        const int longestInStallUs = engine->takeLongestOutputWriteGapUs();
        spin(1500);
        const int gaps = monitor.gaps() - gapsBefore;
        const AudioOutput::FeedCounts feed = engine->outputFeedCounts();
        probe.stop();
        for (auto &player : players)
            player->stop();
        // When each gap began, from the start of the stall (negative: before it), and what the output saw.
        QString at;
        for (qint64 t : monitor.gapsBetween(fromNs, nowNs()))
            at += QStringLiteral(" %1").arg(double(t - stallNs) / 1e6, 0, 'f', 1);
        std::printf("%s: %s under 16 voices (1.5 s before, 1.5 s after), output buffer %d ms: gaps on the "
                    "output %d, underruns %d, starved frames %lld%s\n"
                    "  gaps at%s ms from the stall's start; writes later than what the stream held %d, found empty "
                    "%d, reported dry by the server %d, restarts %d; longest time between two writes in those "
                    "500 ms %.1f ms; %s\n",
                    stalled ? "stall" : "stall's floor", stalled ? "500 ms GUI stall" : "the same 500 ms unstalled",
                    bufferMs, gaps, engine->underruns() - underrunsBefore,
                    (long long)(engine->starvedFrames() - starvedBefore), stalled ? " (target: no gap)" : "", at.isEmpty() ? " (none)" : qPrintable(at),
                    feed.lateWrites - feedBefore.lateWrites, feed.foundEmpty - feedBefore.foundEmpty,
                    feed.serverDry - feedBefore.serverDry, feed.restarts - feedBefore.restarts,
                    longestInStallUs / 1000.0, qPrintable(probe.report()));
        std::fflush(stdout);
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
            bench.loadSeconds = 10;
            bench.pads = 100;
            bench.outputSeconds = 6;
        } else if (args[i] == QLatin1String("--load") && i + 1 < args.size()) {
            bench.loadSeconds = args[++i].toInt();
        } else if (args[i] == QLatin1String("--idle") && i + 1 < args.size()) {
            bench.idleSeconds = args[++i].toInt();
        } else if (args[i] == QLatin1String("--output") && i + 1 < args.size()) {
            bench.outputSeconds = args[++i].toInt();
        } else if (args[i] == QLatin1String("--pads") && i + 1 < args.size()) {
            bench.pads = args[++i].toInt();
        } else if (QStringList{QStringLiteral("onset"), QStringLiteral("idle"), QStringLiteral("voices"),
                               QStringLiteral("stall"), QStringLiteral("load"), QStringLiteral("memory"),
                               QStringLiteral("mix"), QStringLiteral("output")}.contains(args[i])) {
            sections << args[i];
        } // anything else is meant for another benchmark
    }
    if (sections.isEmpty())
        sections = {QStringLiteral("onset"), QStringLiteral("idle"), QStringLiteral("voices"),
                    QStringLiteral("mix"), QStringLiteral("output"), QStringLiteral("stall"), QStringLiteral("load"),
                    QStringLiteral("memory")};
    if (!bench.monitor.start() || !waitUntil([&] { return bench.monitor.receiving(); }, 5000)) {
        std::printf("cannot record the null sink's monitor (parec)\n");
        return 1;
    }
    // The sound server's own cost with the recorder and no stream of the engine, before it exists.
    bench.measureServerFloor();
    AudioEngine *engine = AudioEngine::instance();
    if (!waitUntil([&] { return engine->hasOutputDevice(); }, 5000)) {
        std::printf("no output device\n");
        return 1;
    }
    std::printf("engine: %d Hz, output buffer %d ms to start with, %d usable cores, load average %.1f\n",
                engine->sampleRate(), engine->outputBufferMs(), usableCores(), loadAverage());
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
        else if (section == QLatin1String("load"))
            bench.runLoad();
        else if (section == QLatin1String("memory"))
            bench.runMemory();
        else if (section == QLatin1String("mix"))
            bench.runMix();
        else if (section == QLatin1String("output"))
            bench.runOutput();
        std::printf("  (load average %.1f)\n", loadAverage());
        std::fflush(stdout);
    }
    bench.monitor.stop();
    return 0;
}
