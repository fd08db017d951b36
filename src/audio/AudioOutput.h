#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include "audio/AudioBufferPolicy.h"

#include <atomic>
#include <functional>
#include <vector>

class AudioMixer;
class QAudioSink;
class QIODevice;
class QMediaDevices;
class QSocketNotifier;
class QTimer;

// The engine's one output stream. Lives on a thread of its own (at real-time priority where the
// system allows it): a precise timer keeps the QAudioSink (push mode) topped up with as much mix as it
// takes, so only about one buffer of audio (10 ms to start with) is ever queued ahead of a new voice,
// and a posted command wakes the thread at once instead of waiting for the next tick. The buffer grows
// after an underrun that follows another within a few seconds, and steps back after a spell without
// one, at a moment nothing sounds.
// With nothing sounding it writes nothing and its timer stops, yet the stream stays open, so the next
// start is as quick as ever. It follows the default output device; with no device at all (or after one
// disappeared, or the sound server died) it keeps rendering at the real-time pace into nothing, so
// voices go on, end and report as if heard, and it reopens a device once one exists.
class AudioOutput : public QObject
{
    Q_OBJECT
public:
    // `eventsWaiting` and `underrun` are called on the output thread.
    AudioOutput(AudioMixer *mixer, std::function<void()> eventsWaiting, std::function<void()> underrun = {});
    ~AudioOutput() override;

    // On the output thread.
    void start();
    void shutdown();

    // Any thread: render now, a command is waiting. Never blocks.
    void wake();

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
    int bufferMs() const { return m_bufferMs.load(std::memory_order_relaxed); }
    bool isIdle() const { return m_idleFlag.load(std::memory_order_relaxed); }
    // Idle, with the stream put away: corked, at a size that holds the device to no short latency.
    bool isParked() const { return m_parkedFlag.load(std::memory_order_relaxed); }
    // Where the output's dropouts came from, counted since the start while something sounded: writes
    // that came later than what the stream held at the write before (the mixing thread was late),
    // writes that found the stream empty, the server's own reports of running dry (Qt's sink turning
    // idle), and restarts of the stream (each one a short silence of its own). Beside them, how the
    // stream is fed: each poll of its free room and each write is a call into the sound library.
    struct FeedCounts
    {
        int lateWrites = 0;
        int foundEmpty = 0;
        int serverDry = 0;
        int restarts = 0;
        int polls = 0;
        int writes = 0;
        qint64 framesWritten = 0;
    };
    FeedCounts feedCounts() const;
    // The longest time between two writes while sounding since the last call, microseconds.
    int takeLongestWriteGapUs() { return m_longestWriteGapUs.exchange(0, std::memory_order_relaxed); }
    // How the mixing thread is scheduled.
    enum Priority { NormalPriority, RaisedPriority, RealTimePriority };
    Priority priority() const { return Priority(m_priority.load(std::memory_order_relaxed)); }

    static constexpr int MinBufferMs = 10;
    // A new voice is heard behind what the stream holds (about three quarters of the buffer): at 25 ms
    // a start under load is still heard within 20 ms, at 40 ms one came 30 ms late. Growing restarts
    // the stream, itself a short gap, so a burst of underruns takes it to the ceiling in one restart.
    static constexpr int MaxBufferMs = 25;
    static constexpr int BufferStepMs = 15;
    static constexpr int CalmMs = 10000; // each spell this long without an underrun earns a step back
    // An underrun grows the buffer only this soon after the one before it: a lone one on a machine
    // that is not overloaded would cost every start the step's latency for no gain.
    static constexpr int BurstMs = 10000;
    static constexpr int GrowDelayMs = 150; // from an underrun to the restart that grows the buffer
    // How often the stream's free room is looked at (a command wakes the thread at once). The server
    // hands room back about a quarter of the buffer at a time (some 2.5 ms at 10 ms): looked at every
    // 2 ms, two looks in five found none, each a wake-up of this thread. Every 3 ms: a third fewer
    // wake-ups, a tenth fewer writes (each one wakes the sound library's thread and the server), and
    // no more audio queued ahead of a new voice.
    static constexpr int TickMs = 3;
    static constexpr int MaxChunkMs = 10;  // the most mixed in one go
    // Silence written after the last sound before the stream runs dry and is corked. Measured on the
    // null sink: a start within a few hundred ms of that moment came about 3 ms later than one on a
    // stream kept fed, so pads fired in quick succession find it fed.
    static constexpr int IdleAfterMs = 2000;
    // The stream's size while idle and corked: large enough that the device is not held to a short
    // latency for it (50 ms already was, on the null sink).
    static constexpr int ParkedBufferMs = 100;

private:
    void tick(bool woken);
    void onWake();
    void checkDevice();
    void openDevice(const QAudioDevice &device);
    bool startSink(int streamMs);
    void closeDevice();
    void writeToSink(bool woken);
    void renderSilently();
    enum DrySign { ServerReport, FoundEmpty };
    void noteUnderrun(DrySign sign);
    bool deviceStillThere() const;
    bool startStream(); // at the policy's size while sounding; parked while idle
    bool reopenSink();  // the same on the open device; false: the device has gone, and is closed
    void restartSink(); // at the size the policy holds now (parked when idle)
    void maybeShrink();
    void enterIdle();
    void leaveIdle();
    void raisePriority();
    void raiseClientPriority();

    AudioMixer *m_mixer;
    std::function<void()> m_eventsWaiting;
    std::function<void()> m_underrun;
    QMediaDevices *m_devices = nullptr;
    QTimer *m_timer = nullptr;
    QTimer *m_deviceTimer = nullptr;
    QSocketNotifier *m_wakeNotifier = nullptr;
    int m_wakeFd = -1;
    std::atomic<bool> m_wakePending{false};
    QAudioSink *m_sink = nullptr;
    QIODevice *m_io = nullptr;
    QByteArray m_deviceId;
    QByteArray m_failedId; // the device that would not open at the last try
    QByteArray m_wantedId; // output thread
    bool m_followsDefault = true;
    bool m_wantedMissing = false;
    QAudioFormat m_format;
    int m_maxChunkFrames = 480;
    std::vector<float> m_mix;
    QByteArray m_bytes;
    QElapsedTimer m_clock;        // pace while there is no device
    qint64 m_silentFrames = 0;    // frames rendered into nothing since m_clock started
    qint64 m_quietFrames = 0;     // frames mixed since a voice last sounded
    bool m_idle = false;
    bool m_growPending = false;
    qint64 m_growAt = 0; // m_steady time of the restart that grows the buffer
    bool m_drainForRestart = false; // the stream plays out what it holds before that restart
    qint64 m_restartBy = 0;         // m_steady time by which it has, whatever it reports
    QElapsedTimer m_sinceActive;  // since the stream was last fed after an idle spell
    QElapsedTimer m_sinceUnderrun;
    QElapsedTimer m_steady;
    AudioBufferPolicy m_policy;
    std::atomic<int> m_priority{NormalPriority};
    int m_schedPriority = 0; // SCHED_FIFO priority of the mixing thread, when it has one
    int m_niceLevel = 0;     // else its raised nice value
    std::atomic<int> m_underruns{0};
    std::atomic<qint64> m_cpuNs{0};
    std::atomic<bool> m_hasDevice{false};
    std::atomic<int> m_openings{0};
    std::atomic<int> m_bufferMs{MinBufferMs};
    std::atomic<bool> m_idleFlag{false};
    std::atomic<bool> m_parkedFlag{false};
    QElapsedTimer m_sinceWrite;    // since the last write while sounding
    qint64 m_queuedAfterWriteNs = 0; // what the stream held right after that write
    std::atomic<int> m_lateWrites{0};
    std::atomic<int> m_foundEmpty{0};
    std::atomic<int> m_serverDry{0};
    std::atomic<int> m_restarts{0};
    std::atomic<int> m_polls{0};
    std::atomic<int> m_writes{0};
    std::atomic<qint64> m_framesWritten{0};
    std::atomic<int> m_longestWriteGapUs{0};
};
