#include "audio/AudioOutput.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "audio/AudioLogging.h"
#include "audio/AudioMixer.h"

#ifdef Q_OS_UNIX
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <dirent.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#endif

namespace {

qint64 threadCpuNanoseconds()
{
#ifdef Q_OS_UNIX
    timespec ts{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0)
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#endif
    return 0;
}

#ifdef Q_OS_LINUX
// The sound server's client library hands what the mixer writes over to the server on threads of its
// own (PulseAudio's are named "threaded-ml"), and the mixer waits for a lock they hold. Left at
// normal priority they are what a busy machine delays: the mix is on time, yet the server runs dry.
// They are given the mixing thread's scheduling. Returns how many were changed.
int raiseClientThreads(bool realTime, int priority, int nice)
{
    int raised = 0;
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        char path[300];
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
        FILE *file = std::fopen(path, "re");
        if (!file)
            continue;
        char name[32] = {};
        const bool read = std::fgets(name, sizeof name, file) != nullptr;
        std::fclose(file);
        if (!read || std::strncmp(name, "threaded-ml", 11) != 0)
            continue;
        const pid_t tid = pid_t(std::atol(entry->d_name));
        if (realTime) {
            sched_param param{};
            param.sched_priority = priority;
            if (sched_getscheduler(tid) != SCHED_FIFO && sched_setscheduler(tid, SCHED_FIFO, &param) == 0)
                ++raised;
        } else if (getpriority(PRIO_PROCESS, id_t(tid)) > nice && setpriority(PRIO_PROCESS, id_t(tid), nice) == 0) {
            ++raised;
        }
    }
    closedir(tasks);
    return raised;
}
#endif

} // namespace

AudioOutput::AudioOutput(AudioMixer *mixer, std::function<void()> eventsWaiting, std::function<void()> underrun)
    : m_mixer(mixer)
    , m_eventsWaiting(std::move(eventsWaiting))
    , m_underrun(std::move(underrun))
    , m_policy(MinBufferMs, MaxBufferMs, BufferStepMs, CalmMs, BurstMs)
{
    m_steady.start();
    m_maxChunkFrames = std::max(1, mixer->sampleRate() * MaxChunkMs / 1000);
    m_mix.resize(size_t(m_maxChunkFrames) * 2);
    m_bytes.resize(qsizetype(m_maxChunkFrames) * 2 * qsizetype(sizeof(float)));
#ifdef Q_OS_LINUX
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
#endif
}

AudioOutput::~AudioOutput()
{
#ifdef Q_OS_LINUX
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
#endif
}

void AudioOutput::raisePriority()
{
#ifdef Q_OS_UNIX
    // Real-time scheduling keeps the mix on time however busy the other cores are; the thread takes
    // a few per cent of one core, so it cannot starve the machine. Where that is not allowed, a
    // better nice value; else it stays as it is.
    sched_param param{};
    param.sched_priority = std::min(20, sched_get_priority_max(SCHED_FIFO));
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) {
        m_priority.store(RealTimePriority);
        m_schedPriority = param.sched_priority;
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: mixing at real-time priority" << param.sched_priority;
        return;
    }
#ifdef Q_OS_LINUX
    const auto tid = id_t(syscall(SYS_gettid));
    for (int nice : {-11, -5}) {
        if (setpriority(PRIO_PROCESS, tid, nice) == 0) {
            m_priority.store(RaisedPriority);
            m_niceLevel = nice;
            qCDebug(lcAudio) << ">>> AUDIO OUTPUT: no real-time priority allowed; mixing at nice" << nice;
            return;
        }
    }
#endif
    qCDebug(lcAudio) << ">>> AUDIO OUTPUT: no raised priority allowed; mixing at normal priority";
#endif
}

void AudioOutput::raiseClientPriority()
{
#ifdef Q_OS_LINUX
    if (priority() == NormalPriority)
        return;
    const int raised = raiseClientThreads(priority() == RealTimePriority, m_schedPriority, m_niceLevel);
    if (raised > 0)
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: the sound library's" << raised << "thread(s) raised to the mixing thread's priority";
#endif
}

void AudioOutput::start()
{
    raisePriority();
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &AudioOutput::checkDevice);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(TickMs);
    connect(m_timer, &QTimer::timeout, this, [this] { tick(false); });
    m_deviceTimer = new QTimer(this);
    m_deviceTimer->setInterval(1000);
    connect(m_deviceTimer, &QTimer::timeout, this, [this] {
        checkDevice();
        // A buffer grown before the output went idle steps back as soon as the calm spell has passed,
        // not only once the next sound has ended: the first start after a pause is as quick as any.
        if (m_idle)
            maybeShrink();
    });
#ifdef Q_OS_LINUX
    if (m_wakeFd >= 0) {
        m_wakeNotifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        connect(m_wakeNotifier, &QSocketNotifier::activated, this, &AudioOutput::onWake);
    }
#endif
    m_clock.start();
    m_sinceActive.start();
    checkDevice();
    m_timer->start();
    m_deviceTimer->start();
}

void AudioOutput::shutdown()
{
    if (m_timer)
        m_timer->stop();
    if (m_deviceTimer)
        m_deviceTimer->stop();
    if (m_wakeNotifier)
        m_wakeNotifier->setEnabled(false);
    if (m_devices) {
        // Qt 6.4's PulseAudio layer announces device changes from the sound server's thread, with
        // nothing to stop it from reaching a QMediaDevices that is being deleted (a crash while the
        // program ends, whenever another client of the server starts or stops a stream just then).
        // The watcher is therefore only cut off here and left to the end of the process.
        m_devices->disconnect(this);
        m_devices->setParent(nullptr);
        m_devices = nullptr;
    }
    closeDevice();
}

void AudioOutput::wake()
{
    if (m_wakePending.exchange(true, std::memory_order_acq_rel))
        return; // already on its way
#ifdef Q_OS_LINUX
    if (m_wakeFd >= 0) {
        const quint64 one = 1;
        if (::write(m_wakeFd, &one, sizeof one) == sizeof one)
            return;
    }
#endif
    QMetaObject::invokeMethod(this, &AudioOutput::onWake, Qt::QueuedConnection);
}

void AudioOutput::onWake()
{
#ifdef Q_OS_LINUX
    if (m_wakeFd >= 0) {
        quint64 count = 0;
        while (::read(m_wakeFd, &count, sizeof count) == sizeof count) {
        }
    }
#endif
    m_wakePending.store(false, std::memory_order_release);
    if (m_idle)
        leaveIdle();
    tick(true);
}

void AudioOutput::setWantedDevice(const QByteArray &id, bool followsDefault)
{
    QMetaObject::invokeMethod(this, [this, id, followsDefault] {
        if (id == m_wantedId && followsDefault == m_followsDefault)
            return;
        m_wantedId = id;
        m_followsDefault = followsDefault;
        m_wantedMissing = false;
        if (m_devices) // started: move now, else at the start
            checkDevice();
    }, Qt::QueuedConnection);
}

void AudioOutput::checkDevice()
{
    QAudioDevice device;
    if (!m_wantedId.isEmpty()) {
        const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
        for (const QAudioDevice &output : outputs) {
            if (output.id() == m_wantedId)
                device = output;
        }
        if (device.isNull() && !m_wantedMissing) {
            m_wantedMissing = true;
            qCDebug(lcAudio) << ">>> AUDIO OUTPUT: wanted device missing" << m_wantedId;
            emit wantedDeviceMissing(m_wantedId);
        } else if (!device.isNull() && m_wantedMissing) {
            m_wantedMissing = false;
            emit wantedDeviceBack(m_wantedId, device.description());
        }
    }
    if (device.isNull() && m_followsDefault)
        device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        if (m_sink) {
            qCDebug(lcAudio) << ">>> AUDIO OUTPUT: no output device, playing on silently";
            closeDevice();
        }
        return;
    }
    if (m_sink && device.id() == m_deviceId)
        return;
    openDevice(device);
}

void AudioOutput::openDevice(const QAudioDevice &device)
{
    closeDevice();
    QAudioFormat format;
    format.setSampleRate(m_mixer->sampleRate());
    format.setChannelCount(2);
    format.setChannelConfig(QAudioFormat::ChannelConfigStereo);
    const QAudioFormat::SampleFormat preferred = device.preferredFormat().sampleFormat();
    format.setSampleFormat(preferred == QAudioFormat::Float ? QAudioFormat::Float : QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        format.setSampleFormat(format.sampleFormat() == QAudioFormat::Float ? QAudioFormat::Int16
                                                                           : QAudioFormat::Float);
    }
    m_format = format;
    m_sink = new QAudioSink(device, format, this);
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        // In push mode the sink turns idle only when it ran dry (the error may already be cleared by
        // the next write when this arrives).
        if (state == QAudio::IdleState)
            noteUnderrun(ServerReport);
    });
    m_deviceId = device.id();
    if (!startStream()) {
        if (m_failedId != device.id()) // tried again every second: say it once
            qCDebug(lcAudio) << ">>> AUDIO OUTPUT: cannot open" << device.description() << m_sink->error();
        m_failedId = device.id();
        closeDevice();
        return;
    }
    m_failedId.clear();
    m_openings.fetch_add(1, std::memory_order_relaxed);
    raiseClientPriority();
    qCDebug(lcAudio).noquote() << ">>> AUDIO OUTPUT:" << device.description() << device.id() << format.sampleRate() << "Hz"
                       << (format.sampleFormat() == QAudioFormat::Float ? "float" : "int16")
                       << "buffer" << bufferMs() << "ms";
}

bool AudioOutput::startSink(int streamMs)
{
    m_bufferMs.store(m_policy.bufferMs(), std::memory_order_relaxed);
    m_sink->setBufferSize(m_format.bytesForDuration(qint64(streamMs) * 1000));
    // A new stream starts empty (the sink reports that as idle, from inside start()): what sounds now
    // goes out at once.
    m_sinceActive.restart();
    m_sinceWrite.invalidate();
    m_io = m_sink->start();
    if (!m_io || m_sink->error() == QAudio::OpenError || m_sink->state() == QAudio::StoppedState) {
        m_io = nullptr;
        m_hasDevice.store(false, std::memory_order_relaxed);
        return false;
    }
    m_hasDevice.store(true, std::memory_order_relaxed);
    m_sinceActive.restart();
    return true;
}

void AudioOutput::closeDevice()
{
    // Qt 6.4's PulseAudio sink runs the event loop inside its destructor, so timers of this thread can
    // fire while it goes: the sink is out of reach before it is stopped, and deleted later from the
    // event loop rather than from inside a call that may be nested in it.
    QAudioSink *sink = std::exchange(m_sink, nullptr);
    if (sink) {
        sink->disconnect(this);
        sink->stop();
        sink->deleteLater();
    }
    m_io = nullptr;
    m_deviceId.clear();
    m_parkedFlag.store(false, std::memory_order_relaxed);
    m_drainForRestart = false;
    m_sinceWrite.invalidate();
    m_hasDevice.store(false, std::memory_order_relaxed);
    // From here on time is kept by the clock alone, until a device opens.
    m_clock.restart();
    m_silentFrames = 0;
}

AudioOutput::FeedCounts AudioOutput::feedCounts() const
{
    FeedCounts counts;
    counts.lateWrites = m_lateWrites.load(std::memory_order_relaxed);
    counts.foundEmpty = m_foundEmpty.load(std::memory_order_relaxed);
    counts.serverDry = m_serverDry.load(std::memory_order_relaxed);
    counts.restarts = m_restarts.load(std::memory_order_relaxed);
    counts.polls = m_polls.load(std::memory_order_relaxed);
    counts.writes = m_writes.load(std::memory_order_relaxed);
    counts.framesWritten = m_framesWritten.load(std::memory_order_relaxed);
    return counts;
}

void AudioOutput::noteUnderrun(DrySign sign)
{
    // Running dry on purpose (nothing sounds) is no underrun, nor is a new stream that has not been
    // fed yet. Qt's sink turns idle when a drain it asked for at an earlier underrun ends: the
    // server answers that only when it finds the stream empty again, which is a dropout of its own,
    // even when what was written last shows plenty queued (the server had not read it in time).
    // One dropout is counted once, however many ways it is reported.
    if (m_idle || m_drainForRestart || m_sinceActive.elapsed() < 50)
        return;
    // Nor is running dry while all the stream held was silence (the tail fed after the last sound):
    // no one hears it, and a buffer grown for it would only make the next start later.
    if (m_quietFrames > qint64(bufferMs()) * m_mixer->sampleRate() / 1000)
        return;
    (sign == ServerReport ? m_serverDry : m_foundEmpty).fetch_add(1, std::memory_order_relaxed);
    if (m_sinceUnderrun.isValid() && m_sinceUnderrun.elapsed() < 50)
        return;
    m_sinceUnderrun.restart();
    m_underruns.fetch_add(1, std::memory_order_relaxed);
    if (m_underrun)
        m_underrun();
    // This machine needs more room: the stream is restarted with a larger buffer a moment later,
    // outside the sink's own calls. Not at once: a device that is going away shows first as an
    // underrun, and Qt 6.4 waits for ever on a stream opened on a device that has gone; by then its
    // departure is known. Underruns meanwhile grow it no further.
    const qint64 now = m_steady.elapsed();
    if (m_policy.noteUnderrun(now, !m_growPending)) {
        m_growPending = true;
        m_growAt = now + GrowDelayMs;
    }
}

bool AudioOutput::deviceStillThere() const
{
    // Qt 6.4's sink waits for ever for a stream that cannot become ready: never restart one on a
    // device that has gone.
    if (!m_sink || m_sink->state() == QAudio::StoppedState || m_sink->error() == QAudio::FatalError)
        return false;
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    return std::any_of(devices.cbegin(), devices.cend(), [this](const QAudioDevice &d) { return d.id() == m_deviceId; });
}

bool AudioOutput::startStream()
{
    // A corked stream still holds the device to the latency it asked for: on the null sink the server
    // wakes twice as often for a corked 10 ms stream as for none (some 0.6 % of a core for nothing).
    // While idle the stream is therefore opened at a size that asks for no short latency, and corked
    // (parked); the next sound opens it at its own size. That costs the start nothing: a stream with
    // nothing queued plays what it is given at once, whatever its size.
    m_parkedFlag.store(false, std::memory_order_relaxed);
    if (!startSink(m_idle ? ParkedBufferMs : m_policy.bufferMs()))
        return false;
    if (m_idle) {
        m_sink->suspend();
        m_parkedFlag.store(true, std::memory_order_relaxed);
    }
    return true;
}

bool AudioOutput::reopenSink()
{
    if (!deviceStillThere()) {
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: device lost";
        closeDevice();
        return false;
    }
    m_sink->stop();
    if (!startStream()) {
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: device lost" << m_sink->error();
        closeDevice();
        return false;
    }
    return true;
}

void AudioOutput::restartSink()
{
    if (!m_idle) // a restart while idle is heard by no one
        m_restarts.fetch_add(1, std::memory_order_relaxed);
    reopenSink();
}

void AudioOutput::maybeShrink()
{
    // A buffer grown by a passing spell of load steps back once it has gone a while without an
    // underrun. Only a restart resizes the stream, so it happens while nothing sounds, after the last
    // sound has left the stream, and with no command waiting: no one hears it.
    if (!m_sink || m_mixer->soundingVoices() > 0 || m_mixer->hasPendingWork())
        return;
    if (m_quietFrames < qint64(bufferMs()) * 2 * m_mixer->sampleRate() / 1000)
        return;
    const int target = m_policy.shrinkTo(m_steady.elapsed());
    if (target >= bufferMs())
        return;
    qCDebug(lcAudio) << ">>> AUDIO OUTPUT: no underrun for a while, buffer back to" << target << "ms";
    m_policy.setBufferMs(target, m_steady.elapsed());
    if (isParked())
        m_bufferMs.store(target, std::memory_order_relaxed); // the next sound opens the stream at that size
    else
        restartSink();
}

void AudioOutput::enterIdle()
{
    m_idle = true;
    m_sinceWrite.invalidate();
    m_idleFlag.store(true, std::memory_order_relaxed);
    m_timer->stop();
    if (m_growPending && m_sink) {
        // Grown now, while nothing sounds, rather than at the next start.
        m_growPending = false;
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: underruns, buffer grown to" << m_policy.bufferMs() << "ms";
        restartSink();
    } else {
        maybeShrink();
    }
    if (!m_sink)
        return;
    // Once what the stream holds has played out, it is parked (corked, at a size that holds the device
    // to no short latency): the sound server then has nothing of ours to mix, and Qt's sink stops its
    // own timer.
    QTimer::singleShot(bufferMs() * 3, this, [this] {
        if (m_idle && m_sink && m_sink->state() != QAudio::SuspendedState && m_sink->state() != QAudio::StoppedState)
            reopenSink(); // parked
    });
}

void AudioOutput::leaveIdle()
{
    m_idle = false;
    m_idleFlag.store(false, std::memory_order_relaxed);
    m_quietFrames = 0;
    m_sinceActive.restart();
    // Without a device, time starts again now: nothing is owed for the idle spell.
    m_clock.restart();
    m_silentFrames = 0;
    if (m_sink && isParked())
        reopenSink(); // at its own size again
    else if (m_sink && m_sink->state() == QAudio::SuspendedState)
        m_sink->resume(); // empty: what is written next plays at once
    m_timer->start();
}

void AudioOutput::writeToSink(bool woken)
{
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: device lost" << m_sink->error();
        closeDevice();
        return;
    }
    const int bytesPerFrame = m_format.bytesPerFrame();
    const qsizetype bufferBytes = m_sink->bufferSize();
    const qsizetype free = m_sink->bytesFree();
    m_polls.fetch_add(1, std::memory_order_relaxed);
    // A stream that failed under the sink (its server went away) reports a huge free size; writing
    // to it is what must not happen.
    if (free < 0 || free > bufferBytes * 8) {
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: device lost";
        closeDevice();
        return;
    }
    qint64 queued = std::max<qint64>(0, (bufferBytes - free) / bytesPerFrame);
    if (queued == 0)
        noteUnderrun(FoundEmpty); // the server has taken all there was: it plays silence until this write lands
    qint64 wanted = std::min<qint64>(free, bufferBytes) / bytesPerFrame;
    // Mixing a handful of frames at a time costs more than it gains, unless a command is waiting.
    if (!woken && wanted < m_mixer->sampleRate() / 1000)
        return;
    if (m_sinceWrite.isValid() && m_quietFrames == 0) {
        // Sound was written last time: had the stream played out all it then held before this write?
        const qint64 gapNs = m_sinceWrite.nsecsElapsed();
        m_longestWriteGapUs.store(std::max<int>(m_longestWriteGapUs.load(std::memory_order_relaxed),
                                                int(std::min<qint64>(gapNs / 1000, 1 << 30))),
                                  std::memory_order_relaxed);
        if (gapNs > m_queuedAfterWriteNs + 500000)
            m_lateWrites.fetch_add(1, std::memory_order_relaxed);
    }
    const bool isFloat = m_format.sampleFormat() == QAudioFormat::Float;
    while (wanted > 0) {
        const int frames = int(std::min<qint64>(wanted, m_maxChunkFrames));
        m_mixer->render(m_mix.data(), frames, queued);
        const qsizetype bytes = qsizetype(frames) * bytesPerFrame;
        if (isFloat) {
            std::memcpy(m_bytes.data(), m_mix.data(), size_t(bytes));
        } else {
            auto *dst = reinterpret_cast<qint16 *>(m_bytes.data());
            for (int i = 0; i < frames * 2; ++i) {
                const float v = std::clamp(m_mix[size_t(i)], -1.0f, 1.0f);
                dst[i] = qint16(std::lrint(v * 32767.0f));
            }
        }
        const qint64 written = m_io->write(m_bytes.constData(), bytes);
        m_writes.fetch_add(1, std::memory_order_relaxed);
        m_framesWritten.fetch_add(std::max<qint64>(0, written) / bytesPerFrame, std::memory_order_relaxed);
        wanted -= frames;
        queued += frames;
        m_quietFrames = m_mixer->soundingVoices() > 0 ? 0 : m_quietFrames + frames;
        if (written != bytes)
            break;
    }
    m_queuedAfterWriteNs = queued * 1000000000 / m_mixer->sampleRate();
    m_sinceWrite.restart();
}

void AudioOutput::renderSilently()
{
    const qint64 due = m_clock.nsecsElapsed() / 1000 * m_mixer->sampleRate() / 1000000;
    while (m_silentFrames < due) {
        const int frames = int(std::min<qint64>(due - m_silentFrames, m_maxChunkFrames));
        m_mixer->render(m_mix.data(), frames, 0);
        m_silentFrames += frames;
        m_quietFrames = m_mixer->soundingVoices() > 0 ? 0 : m_quietFrames + frames;
    }
}

void AudioOutput::tick(bool woken)
{
    if (m_growPending && m_steady.elapsed() >= m_growAt) {
        m_growPending = false;
        if (m_sink) {
            // The restart would drop what the stream holds, and every voice would skip that much: it
            // is played out first, with the mix held meanwhile (a stream that never shows empty is
            // restarted when it must have played out). A start pressed in that moment waits for it.
            m_drainForRestart = true;
            m_restartBy = m_steady.elapsed() + bufferMs() + 20;
        }
    }
    if (m_drainForRestart && m_sink
        && (m_sink->bytesFree() >= m_sink->bufferSize() || m_steady.elapsed() >= m_restartBy)) {
        m_drainForRestart = false;
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: underruns, buffer grown to" << m_policy.bufferMs() << "ms"
                         << "(what it held played out for" << m_steady.elapsed() - (m_restartBy - bufferMs() - 20)
                         << "ms first)";
        restartSink();
    }
    if (m_sink && !m_drainForRestart)
        writeToSink(woken);
    else if (!m_sink && !m_idle)
        renderSilently();
    if (m_mixer->publishEvents() && m_eventsWaiting)
        m_eventsWaiting();
    // Nothing has sounded for a while and nothing is waiting: stop feeding the stream. What it still
    // holds plays out, then it runs dry and waits, open, for the next sound.
    if (!m_idle && m_quietFrames >= qint64(IdleAfterMs) * m_mixer->sampleRate() / 1000
        && !m_mixer->hasPendingWork())
        enterIdle();
    else if (!m_idle && !m_drainForRestart && m_quietFrames > 0)
        maybeShrink();
    m_cpuNs.store(threadCpuNanoseconds(), std::memory_order_relaxed);
}
