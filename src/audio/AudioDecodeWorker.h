#pragma once

#include <QAudioBuffer>
#include <QAudioFormat>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMediaPlayer>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "audio/AudioAnalysis.h"
#include "audio/AudioClip.h"
#include "audio/AudioDecodeShared.h"
#include "audio/AudioFileProblem.h"
#include "audio/AudioLoadAnalysis.h"
#include "audio/AudioLoudnessMeter.h"
#include "audio/AudioStream.h"

class AudioFrameSource;
class QTimer;

// Runs every decoding of the engine (each an AudioFrameSource) on a thread of its own, so a busy GUI never holds up the audio
// a voice is about to need. Two kinds of work:
// - a load decodes a file once from start to end: the pass computes the file's waveform and length
//   (AudioLoadAnalysis) and keeps the first frames (or all of a short file) as the source's clip. With a
//   cache whose entry matches the file, the figures come from the cache and only the clip is decoded.
//   Loads wait in order of need in the queue the engine's decoding threads share (AudioDecodeShared);
//   each worker takes the next when fewer than maxLoads() of its own decode. The pads of the boards
//   on show get their start first: for a long file that pass ends once the start is delivered, and
//   the file's whole-file pass goes back to the queue behind the other starts. Unless the engine wants
//   it in the load pass, a file's loudness is measured afterwards, once no load waits, by a pass that
//   reads the file again and only measures;
// - a stream decodes a file while a voice plays it and feeds the frames past the clip into the
//   voice's ring, reading ahead as far as the ring holds.
// Every result leaves through the callbacks, called on this worker's thread.
class AudioDecodeWorker : public QObject
{
    Q_OBJECT
public:
    struct Callbacks
    {
        std::function<void(quint64 id, const AudioAnalysis &analysis)> analysed;
        std::function<void()> queued; // loads were added to the shared queue: every worker may take some
        std::function<void(quint64 id, qint64 durationMs)> duration;
        std::function<void(quint64 id, std::shared_ptr<const AudioClip> clip)> head;
        std::function<void(quint64 id, std::shared_ptr<const AudioClip> clip)> finished;
        std::function<void(quint64 id, QMediaPlayer::Error error, AudioFileProblem problem, const QString &text)>
            failed;
        // The loudness of a file whose load finished without it, measured by a pass of its own.
        std::function<void(quint64 id, const AudioLoudness &loudness)> loudness;
    };

    AudioDecodeWorker(const QAudioFormat &format, qint64 headFrames, qint64 wholeFrames, int timeoutMs,
                      int maxLoads, std::shared_ptr<AudioDecodeShared> shared, Callbacks callbacks);
    ~AudioDecodeWorker() override;

    // All of these run on the worker's thread (queued from the engine).
    struct LoadRequest
    {
        quint64 id = 0;
        QString filePath;
        int priority = 0;
    };
    // Looks the files up in the decode cache (what it knows is reported at once) and queues them.
    void startLoads(const QList<LoadRequest> &requests);
    // Takes loads from the shared queue while there is room.
    void startQueuedLoads();
    // Ends a load this worker runs (one still queued is taken out of the shared queue instead).
    void cancelLoad(quint64 id);
    void releaseFreedMemory();
    // Serves a stream the shared pool placed on this worker (AudioDecodeShared::placeStream).
    void startStream(std::shared_ptr<AudioStream> stream, qint64 expectedFrames);

    int maxLoads() const { return m_maxLoads; }
    // Decoders at once for a machine of `cores` cores: one per core, at least two.
    static int loadsForCores(int cores);
    // The decoding threads run ThreadNice nice steps below the thread that started them (the GUI
    // thread), so that loads and loudness passes on every core give way to the window, and to the
    // thread pool Qt paints with, at once (on 3 busy cores the longest GUI stall of a 100-pad open went
    // from about 110 to 70 ms, the loads no slower). A playing stream is read seconds ahead and takes
    // little of a core: it still gets its share. Called on the thread itself (Linux sets it per
    // thread); false where it could not be set.
    static constexpr int ThreadNice = 10;
    // They also take long turns (AudioThreadSlice): with 64 MP3 pads playing (perf sched, one run each),
    // what decoding threads ran while a sound-server thread waited over 1 ms for their core fell from
    // 40 and 74 ms in 10 s to 16 ms.
    static bool lowerCurrentThreadPriority();

private:
    struct Load
    {
        quint64 id = 0;
        QString filePath;
        AudioFrameSource *source = nullptr;
        std::vector<float> kept;
        std::vector<float> chunk;
        qint64 frames = 0;
        qint64 durationMs = 0;
        int priority = 0;
        bool headSent = false;
        bool startOnly = false; // a long file's pass ends with its start; its whole-file pass waits its turn
        std::unique_ptr<AudioLoudnessMeter> measureOnly; // a loudness pass: nothing else is kept or sent
        std::shared_ptr<const AudioAnalysis> known;  // from the cache: only the clip is decoded
        std::unique_ptr<AudioLoadAnalysis> analysis; // otherwise the figures are computed on the way
        QElapsedTimer sinceProgress;
    };
    struct Stream
    {
        std::shared_ptr<AudioStream> stream;
        AudioFrameSource *source = nullptr;
        qint64 expectedFrames = -1;
        qint64 passDecoded = 0;   // frames of the current pass decoded so far
        qint64 skipBelow = 0;     // frames of the current pass the clip already holds
        bool decoderDone = false; // the current pass's decoder has nothing more
        bool idle = false;        // a pass ended and no further pass is wanted (yet)
        std::vector<float> pending;
        size_t pendingOffset = 0; // in floats
        std::vector<float> scratch;
        QElapsedTimer sinceProgress;
    };

    AudioFrameSource *makeSource(const QString &filePath);
    bool readLoad(Load *load); // false when that ended the load
    void finishLoad(Load *load);
    bool isLongFile(const Load *load) const;
    void deferWholePass(Load *load);
    void completeMeasure(Load *load);
    bool takeOne(bool measure);
    void completeLoad(Load *load);
    void failLoad(Load *load, AudioFileProblem problem, const QString &text);
    void dropLoad(Load *load);
    void startPass(Stream *stream);
    void feed(Stream *stream);
    void dropStream(Stream *stream);
    void failChangedStream(Stream *stream);
    void service();

    const QAudioFormat m_format;
    const qint64 m_headFrames;
    const qint64 m_wholeFrames;
    const int m_timeoutMs;
    const int m_maxLoads;
    Callbacks m_callbacks;
    const std::shared_ptr<AudioDecodeShared> m_shared;
    QList<Load *> m_loads;
    QList<Stream *> m_streams;
    QTimer *m_timer = nullptr;
};
