#include "audio/AudioOutput.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cmath>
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

} // namespace

AudioOutput::AudioOutput(AudioMixer *mixer, std::function<void()> eventsWaiting, std::function<void()> underrun)
    : m_mixer(mixer)
    , m_eventsWaiting(std::move(eventsWaiting))
    , m_underrun(std::move(underrun))
{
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
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: mixing at real-time priority" << param.sched_priority;
        return;
    }
#ifdef Q_OS_LINUX
    const auto tid = id_t(syscall(SYS_gettid));
    for (int nice : {-11, -5}) {
        if (setpriority(PRIO_PROCESS, tid, nice) == 0) {
            m_priority.store(RaisedPriority);
            qCDebug(lcAudio) << ">>> AUDIO OUTPUT: no real-time priority allowed; mixing at nice" << nice;
            return;
        }
    }
#endif
    qCDebug(lcAudio) << ">>> AUDIO OUTPUT: no raised priority allowed; mixing at normal priority";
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
    connect(m_deviceTimer, &QTimer::timeout, this, &AudioOutput::checkDevice);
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
            noteUnderrun();
    });
    m_deviceId = device.id();
    if (!startSink()) {
        if (m_failedId != device.id()) // tried again every second: say it once
            qCDebug(lcAudio) << ">>> AUDIO OUTPUT: cannot open" << device.description() << m_sink->error();
        m_failedId = device.id();
        closeDevice();
        return;
    }
    m_failedId.clear();
    m_openings.fetch_add(1, std::memory_order_relaxed);
    qCDebug(lcAudio).noquote() << ">>> AUDIO OUTPUT:" << device.description() << device.id() << format.sampleRate() << "Hz"
                       << (format.sampleFormat() == QAudioFormat::Float ? "float" : "int16")
                       << "buffer" << bufferMs() << "ms";
}

bool AudioOutput::startSink()
{
    m_sink->setBufferSize(m_format.bytesForDuration(qint64(bufferMs()) * 1000));
    // A new stream starts empty (the sink reports that as idle, from inside start()): what sounds now
    // goes out at once.
    m_sinceActive.restart();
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
    m_hasDevice.store(false, std::memory_order_relaxed);
    // From here on time is kept by the clock alone, until a device opens.
    m_clock.restart();
    m_silentFrames = 0;
}

void AudioOutput::noteUnderrun()
{
    // Running dry on purpose (nothing sounds) is no underrun, nor is a new stream that has not been
    // fed yet. Qt's sink also reports the end of a drain it started at an earlier underrun as idle,
    // long after: only a report that finds the stream about empty at the last write counts. One
    // dropout is counted once, however many ways it is reported.
    if (m_idle || m_sinceActive.elapsed() < 50 || m_lastQueued > qint64(m_mixer->sampleRate()) * 2 / 1000)
        return;
    if (m_sinceUnderrun.isValid() && m_sinceUnderrun.elapsed() < 50)
        return;
    m_sinceUnderrun.restart();
    m_underruns.fetch_add(1, std::memory_order_relaxed);
    if (m_underrun)
        m_underrun();
    // This machine needs more room: the stream is restarted with a larger buffer at the next tick,
    // outside the sink's own calls (the sound has already broken up, so the restart costs little more).
    if (bufferMs() < MaxBufferMs)
        m_growPending = true;
}

bool AudioOutput::deviceStillThere() const
{
    // Qt 6.4's sink waits for ever for a stream that cannot become ready: never restart one on a
    // device that has gone.
    if (!m_sink || m_sink->state() == QAudio::StoppedState)
        return false;
    const QList<QAudioDevice> devices = QMediaDevices::audioOutputs();
    return std::any_of(devices.cbegin(), devices.cend(), [this](const QAudioDevice &d) { return d.id() == m_deviceId; });
}

void AudioOutput::restartSink(int newBufferMs)
{
    if (!deviceStillThere()) {
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: device lost";
        closeDevice();
        return;
    }
    m_bufferMs.store(newBufferMs, std::memory_order_relaxed);
    m_sink->stop();
    if (!startSink()) {
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: device lost" << m_sink->error();
        closeDevice();
    }
}

void AudioOutput::enterIdle()
{
    m_idle = true;
    m_idleFlag.store(true, std::memory_order_relaxed);
    m_timer->stop();
    // A buffer grown by a passing spell of load steps back once it has gone a long while without an
    // underrun; the stream is restarted now, while nothing sounds, so no one hears it.
    if (m_sink && bufferMs() > MinBufferMs
        && (!m_sinceUnderrun.isValid() || m_sinceUnderrun.elapsed() > ShrinkAfterMs)) {
        m_sinceUnderrun.restart();
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: no underrun for a while, buffer back to" << bufferMs() - BufferStepMs << "ms";
        restartSink(bufferMs() - BufferStepMs);
        if (!m_sink)
            return;
    }
    // Once what the stream holds has played out, it is corked: the sound server then has nothing of
    // ours to mix, and Qt's sink stops its own timer.
    QTimer::singleShot(bufferMs() * 3, this, [this] {
        if (m_idle && m_sink && m_sink->state() != QAudio::SuspendedState && m_sink->state() != QAudio::StoppedState)
            m_sink->suspend();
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
    if (m_sink && m_sink->state() == QAudio::SuspendedState)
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
    // A stream that failed under the sink (its server went away) reports a huge free size; writing
    // to it is what must not happen.
    if (free < 0 || free > bufferBytes * 8) {
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: device lost";
        closeDevice();
        return;
    }
    qint64 queued = std::max<qint64>(0, (bufferBytes - free) / bytesPerFrame);
    m_lastQueued = queued;
    if (queued == 0)
        noteUnderrun(); // the server has taken all there was: it plays silence until this write lands
    qint64 wanted = std::min<qint64>(free, bufferBytes) / bytesPerFrame;
    // Mixing a handful of frames at a time costs more than it gains, unless a command is waiting.
    if (!woken && wanted < m_mixer->sampleRate() / 1000)
        return;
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
        wanted -= frames;
        queued += frames;
        m_quietFrames = m_mixer->soundingVoices() > 0 ? 0 : m_quietFrames + frames;
        if (written != bytes)
            break;
    }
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
    if (m_growPending) {
        m_growPending = false;
        if (m_sink) {
            qCDebug(lcAudio) << ">>> AUDIO OUTPUT: underruns, buffer grown to" << bufferMs() + BufferStepMs << "ms";
            restartSink(std::min(MaxBufferMs, bufferMs() + BufferStepMs));
        }
    }
    if (m_sink)
        writeToSink(woken);
    else if (!m_idle)
        renderSilently();
    if (m_mixer->publishEvents() && m_eventsWaiting)
        m_eventsWaiting();
    // Nothing has sounded for a while and nothing is waiting: stop feeding the stream. What it still
    // holds plays out, then it runs dry and waits, open, for the next sound.
    if (!m_idle && m_quietFrames >= qint64(IdleAfterMs) * m_mixer->sampleRate() / 1000
        && !m_mixer->hasPendingWork())
        enterIdle();
    m_cpuNs.store(threadCpuNanoseconds(), std::memory_order_relaxed);
}
