#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <functional>
#include <vector>

class AudioMixer;
class QAudioSink;
class QIODevice;
class QMediaDevices;
class QTimer;

// The engine's one output stream. Lives on a thread of its own: a precise timer keeps the QAudioSink
// (push mode, a buffer of about 20 ms) topped up with mixer blocks. It follows the default output
// device; with no device at all (or after one disappeared) it keeps rendering at the real-time pace
// into nothing, so voices go on, end and report as if heard, and it reopens a device once one exists.
class AudioOutput : public QObject
{
    Q_OBJECT
public:
    AudioOutput(AudioMixer *mixer, std::function<void()> eventsWaiting);
    ~AudioOutput() override;

    // On the output thread.
    void start();
    void shutdown();

    // Any thread: the device to play on, by id; empty follows the system default. A wanted device
    // that is not there: a stream that `followsDefault` plays on the default meanwhile, another plays
    // into nothing; either moves to the device as soon as it appears. The mix goes on throughout.
    void setWantedDevice(const QByteArray &id, bool followsDefault);

signals:
    // On the output thread, once each time the wanted device turns out to be missing or comes back.
    void wantedDeviceMissing(const QByteArray &id);
    void wantedDeviceBack(const QByteArray &id, const QString &description);

public:

    // Any thread.
    int underruns() const { return m_underruns.load(std::memory_order_relaxed); }
    qint64 cpuNanoseconds() const { return m_cpuNs.load(std::memory_order_relaxed); }
    bool hasDevice() const { return m_hasDevice.load(std::memory_order_relaxed); }
    int deviceOpenings() const { return m_openings.load(std::memory_order_relaxed); }

    static constexpr int BufferMs = 20;
    static constexpr int BlockMs = 5;

private:
    void tick();
    void checkDevice();
    void openDevice(const QAudioDevice &device);
    void closeDevice();
    void writeToSink();
    void renderSilently();
    void renderBlock(qint64 latencyFrames);

    AudioMixer *m_mixer;
    std::function<void()> m_eventsWaiting;
    QMediaDevices *m_devices = nullptr;
    QTimer *m_timer = nullptr;
    QTimer *m_deviceTimer = nullptr;
    QAudioSink *m_sink = nullptr;
    QIODevice *m_io = nullptr;
    QByteArray m_deviceId;
    QByteArray m_failedId; // the device that would not open at the last try
    QByteArray m_wantedId; // output thread
    bool m_followsDefault = true;
    bool m_wantedMissing = false;
    QAudioFormat m_format;
    int m_blockFrames = 240;
    std::vector<float> m_mix;
    QByteArray m_bytes;
    QElapsedTimer m_clock;        // pace while there is no device
    qint64 m_silentFrames = 0;    // frames rendered into nothing since m_clock started
    std::atomic<int> m_underruns{0};
    std::atomic<qint64> m_cpuNs{0};
    std::atomic<bool> m_hasDevice{false};
    std::atomic<int> m_openings{0};
};
