#include "audio/AudioOutput.h"

#include <QAudioSink>
#include <QDebug>
#include <QMediaDevices>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "audio/AudioLogging.h"
#include "audio/AudioMixer.h"

#ifdef Q_OS_UNIX
#include <time.h>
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

AudioOutput::AudioOutput(AudioMixer *mixer, std::function<void()> eventsWaiting)
    : m_mixer(mixer)
    , m_eventsWaiting(std::move(eventsWaiting))
{
    m_blockFrames = std::max(1, mixer->sampleRate() * BlockMs / 1000);
    m_mix.resize(size_t(m_blockFrames) * 2);
}

AudioOutput::~AudioOutput() = default;

void AudioOutput::start()
{
    m_devices = new QMediaDevices(this);
    connect(m_devices, &QMediaDevices::audioOutputsChanged, this, &AudioOutput::checkDevice);
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(2);
    connect(m_timer, &QTimer::timeout, this, &AudioOutput::tick);
    m_deviceTimer = new QTimer(this);
    m_deviceTimer->setInterval(1000);
    connect(m_deviceTimer, &QTimer::timeout, this, &AudioOutput::checkDevice);
    m_clock.start();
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
    m_sink->setBufferSize(format.bytesForDuration(qint64(BufferMs) * 1000));
    connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
        if (state == QAudio::IdleState && m_sink && m_sink->error() == QAudio::UnderrunError)
            m_underruns.fetch_add(1, std::memory_order_relaxed);
    });
    m_io = m_sink->start();
    if (!m_io || m_sink->error() == QAudio::OpenError || m_sink->state() == QAudio::StoppedState) {
        if (m_failedId != device.id()) // tried again every second: say it once
            qCDebug(lcAudio) << ">>> AUDIO OUTPUT: cannot open" << device.description() << m_sink->error();
        m_failedId = device.id();
        closeDevice();
        return;
    }
    m_failedId.clear();
    m_deviceId = device.id();
    m_hasDevice.store(true, std::memory_order_relaxed);
    m_openings.fetch_add(1, std::memory_order_relaxed);
    qCDebug(lcAudio).noquote() << ">>> AUDIO OUTPUT:" << device.description() << device.id() << format.sampleRate() << "Hz"
                       << (format.sampleFormat() == QAudioFormat::Float ? "float" : "int16");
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

void AudioOutput::renderBlock(qint64 latencyFrames)
{
    m_mixer->render(m_mix.data(), m_blockFrames, latencyFrames);
}

void AudioOutput::writeToSink()
{
    if (m_sink->state() == QAudio::StoppedState && m_sink->error() != QAudio::NoError) {
        qCDebug(lcAudio) << ">>> AUDIO OUTPUT: device lost" << m_sink->error();
        closeDevice();
        return;
    }
    const int bytesPerFrame = m_format.bytesPerFrame();
    const qsizetype blockBytes = qsizetype(m_blockFrames) * bytesPerFrame;
    qsizetype free = m_sink->bytesFree();
    qint64 queued = std::max<qint64>(0, (m_sink->bufferSize() - free) / bytesPerFrame);
    const bool isFloat = m_format.sampleFormat() == QAudioFormat::Float;
    m_bytes.resize(blockBytes);
    while (free >= blockBytes) {
        renderBlock(queued);
        if (isFloat) {
            std::memcpy(m_bytes.data(), m_mix.data(), size_t(blockBytes));
        } else {
            auto *dst = reinterpret_cast<qint16 *>(m_bytes.data());
            for (int i = 0; i < m_blockFrames * 2; ++i) {
                const float v = std::clamp(m_mix[size_t(i)], -1.0f, 1.0f);
                dst[i] = qint16(std::lrint(v * 32767.0f));
            }
        }
        const qint64 written = m_io->write(m_bytes.constData(), blockBytes);
        if (written != blockBytes)
            break;
        free -= blockBytes;
        queued += m_blockFrames;
    }
}

void AudioOutput::renderSilently()
{
    const qint64 due = m_clock.nsecsElapsed() / 1000 * m_mixer->sampleRate() / 1000000;
    while (m_silentFrames + m_blockFrames <= due) {
        renderBlock(0);
        m_silentFrames += m_blockFrames;
    }
}

void AudioOutput::tick()
{
    if (m_sink)
        writeToSink();
    else
        renderSilently();
    if (m_mixer->publishEvents() && m_eventsWaiting)
        m_eventsWaiting();
    m_cpuNs.store(threadCpuNanoseconds(), std::memory_order_relaxed);
}
