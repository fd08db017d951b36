#pragma once

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QHash>
#include <QMediaPlayer>
#include <QObject>
#include <QSet>
#include <QVector>

#include <atomic>
#include <memory>

#include "audio/AudioClip.h"
#include "audio/AudioMixer.h"
#include "audio/AudioOutput.h"
#include "audio/AudioStream.h"

class AudioBus;
class AudioDecodeShared;
class AudioDecodeWorker;
class AudioOutput;
class AudioPlayer;
class QThread;
class QTimer;

// The process's one audio engine, created on first use: a mixer on one output stream (its own thread),
// and a decoding thread for loads and streams. Players talk to it on the GUI thread; it brings what the
// other threads did back to them as queued signals.
//
// An offline engine has no device at all: the same mixer renders into memory at a chosen rate when a
// test asks for it, so mixing, ends, loops, positions and taps can be checked sample by sample.
class AudioEngine : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int sampleRate = 0;        // 0: the default device's preferred rate (48000 without a device)
        int headMs = 1000;         // decoded start kept in memory for every loaded source
        int wholeFileMs = 3000;    // sources up to this long are kept whole
        int readAheadMs = 2000;    // what a stream decodes ahead of the voice
        int decodeTimeoutMs = 10000; // a decoder that makes no progress for this long has failed
        int maxLoads = 0;          // loads decoding at once; 0: one per core, at least two
    };

    // The engine, with the real output, created on first use.
    static AudioEngine *instance();
    // Makes an offline engine the process's engine; null when an engine exists already.
    static AudioEngine *createOffline(const Options &options);
    // Ends the engine (also done when the application object goes away).
    static void destroy();

    ~AudioEngine() override;

    bool isOffline() const { return m_offline; }
    int sampleRate() const { return m_format.sampleRate(); }
    // What every source is decoded to and what the mixer works in: stereo float at sampleRate().
    QAudioFormat format() const { return m_format; }
    const Options &options() const { return m_options; }

    // Offline engines only: mixes the next `frames` frames (interleaved stereo) and delivers what they
    // caused (ends, positions, tap buffers) before returning.
    QVector<float> render(int frames);

    // Where what full decodes found is kept between runs (AudioAnalysisCache); empty: nowhere.
    void setCacheFolder(const QString &folder);

    // Loads asked for and not yet finished or failed.
    int pendingLoads() const { return int(m_loads.size()); }
    // Whether a load measures the file's loudness itself (a normalisation target is on: the pad's gain
    // depends on it), or leaves it to a later pass once no load waits (the default: showing a board's
    // waveforms does not wait for a measure that costs twice the decoding). For the engine of the
    // process, now or once it is made.
    static void setLoudnessInLoadPass(bool inLoadPass);
    // Loudness passes asked for and not yet done.
    int pendingMeasures() const { return int(m_measures.size()); }
    // The least read-ahead (ms) a playing stream had left when its decoder came to refill it, since
    // the last call; -1 when no stream was refilled meanwhile.
    int takeLowestReadAheadMs();

    // The level of everything sent to the output, linear (1 = unchanged); moved smoothly.
    void setOutputGain(float gain);

    // Figures for benchmarks and diagnostics.
    int liveVoices() const;
    int underruns() const; // since the engine started
    int outputBufferMs() const;  // what the output keeps queued now (it grows after underruns)
    bool isOutputIdle() const;   // nothing sounds: the output stream is open but not fed
    bool isOutputParked() const; // idle, the stream corked at a size that costs the server nothing
    bool hasRealTimeMixing() const;
    qint64 starvedFrames() const;
    AudioOutput::FeedCounts outputFeedCounts() const; // where dropouts came from
    int takeLongestOutputWriteGapUs(); // since the last call
    qint64 mixerCpuNanoseconds() const;
    bool hasOutputDevice() const;

    // The devices to play on, by id (QAudioDevice::id()). The program's empty id follows the system
    // default, and while a chosen device is missing the program plays on the default. The pre-listen
    // output (a mixer and stream of its own, opened at the first choice) has none for an empty id,
    // and while its device is missing it plays into nothing: pre-listen never reaches the program.
    void setOutputDevice(const QByteArray &id);
    void setPrelistenDevice(const QByteArray &id);
    QByteArray outputDevice() const { return m_outputDeviceId; }
    QByteArray prelistenDevice() const { return m_prelistenDeviceId; }
    bool hasPrelistenDevice() const { return !m_prelistenDeviceId.isEmpty(); }
    bool hasPrelistenOutput() const; // the pre-listen stream is open on its device
    int prelistenOutputOpenings() const;

signals:
    // A chosen device is not there (once per choice) or has come back.
    void outputDeviceMissing(bool prelisten, const QByteArray &id);
    void outputDeviceBack(bool prelisten, const QByteArray &id, const QString &description);
    void prelistenDeviceChanged();

public:
    int outputOpenings() const; // how often an output device was opened (a new default, a return)

signals:
    // GUI thread: the output ran dry again (an audible dropout); `total` counts them since the start.
    void underrunsChanged(int total);
    // The loads still to decode changed: `pending` of the `total` asked for since the engine was last idle.
    void loadProgressChanged(int pending, int total);

private:
    friend class AudioPlayer;

    explicit AudioEngine(const Options &options, bool offline);

    // For AudioPlayer, on the GUI thread.
    AudioVoice *addVoice(AudioPlayer *player);
    // A voice that is not live may move to the pre-listen mixer and back.
    void setVoicePrelisten(AudioVoice *voice, bool prelisten);
    AudioMixer *mixerFor(AudioVoice *voice) const;
    void takeEvents(AudioMixer *mixer);
    void watchOutput(AudioOutput *output, bool prelisten);
    void removeVoice(AudioVoice *voice);
    void post(AudioMixer::Command command);
    quint64 startLoad(AudioPlayer *player, const QString &filePath);
    void cancelLoad(quint64 id);
    void setLoadPriority(quint64 id, int priority);
    void moveLoad(quint64 id, AudioPlayer *player);
    void cancelMeasure(quint64 id);
    void moveMeasure(quint64 id, AudioPlayer *player);
    void startStream(const std::shared_ptr<AudioStream> &stream, qint64 expectedFrames);
    void activate(AudioPlayer *player);

    void flushLoads();
    void reportLoadProgress();
    void announceLoadProgress();
    void releaseFreedMemory();
    void requestPump();
    void pump();
    AudioPlayer *loadOwner(quint64 id) const;

    const Options m_options;
    const bool m_offline;
    QAudioFormat m_format;
    std::unique_ptr<AudioMixer> m_mixer;
    // The decoding threads, one per core (at least two): each runs one load at a time, taken in order of
    // need from the queue they share, and streams for the voices, spread over them.
    std::shared_ptr<AudioDecodeShared> m_decodeShared;
    QList<QThread *> m_decodeThreads;
    QList<AudioDecodeWorker *> m_decoders;
    int m_nextQueueWorker = 0;
    std::atomic<bool> m_closing{false};
    QThread *m_outputThread = nullptr;
    AudioOutput *m_output = nullptr;
    QTimer *m_pumpTimer = nullptr;
    std::atomic<bool> m_pumpRequested{false};
    quint64 m_nextLoadId = 1;
    QHash<quint64, AudioPlayer *> m_loads;
    QHash<quint64, AudioPlayer *> m_measures; // loudness passes, by the id of the load they follow
    QList<quint64> m_unsent;     // asked for on this turn of the event loop, sent to the decoder at its end
    QTimer *m_flushTimer = nullptr;
    QTimer *m_progressTimer = nullptr;
    int m_loadsAsked = 0;        // since the engine was last idle
    int m_reportedPending = -1;
    QHash<AudioVoice *, AudioPlayer *> m_voices;
    QSet<AudioPlayer *> m_active;
    QSet<AudioVoice *> m_removing; // handed to the mixer for removal, deleted once it confirms
    std::unique_ptr<AudioBus> m_prelisten;
    QSet<AudioVoice *> m_prelistenVoices;
    QByteArray m_outputDeviceId;
    QByteArray m_prelistenDeviceId;
};
