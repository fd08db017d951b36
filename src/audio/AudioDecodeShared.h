#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

#include "audio/AudioAnalysis.h"
#include "audio/AudioAnalysisCache.h"
#include "audio/AudioLoadQueue.h"

class AudioDecodeWorker;

// What the engine's decoding threads share: the loads waiting for a decoder, in order of need, from which
// each thread takes the next when it has room; after them, the loudness passes of files loaded without
// their loudness; and the decode cache. Every call may come from any thread;
// each holds its lock only for the bookkeeping (and the cache's small file reads and writes).
class AudioDecodeShared
{
public:
    void push(quint64 id, const QString &filePath, int priority, std::shared_ptr<const AudioAnalysis> known,
              bool startDone = false);
    std::optional<AudioLoadQueue::Entry> takeNext();
    bool setPriority(quint64 id, int priority);
    bool remove(quint64 id);
    int waiting() const;

    // A file loaded without its loudness: a pass of its own measures it once no load waits.
    struct Measure
    {
        quint64 id = 0; // the load's
        QString filePath;
    };
    void pushMeasure(quint64 id, const QString &filePath);
    std::optional<Measure> takeMeasure();
    bool removeMeasure(quint64 id);
    // Whether load passes measure the loudness themselves (a normalisation target needs it before the
    // pad sounds); otherwise the loudness passes do, after every load.
    void setLoudnessInLoadPass(bool inLoadPass) { m_loudnessInLoadPass.store(inLoadPass); }
    bool loudnessInLoadPass() const { return m_loudnessInLoadPass.load(); }

    // The fewest frames a playing stream's ring held when its decoder came to refill it, since the
    // last take (-1: none seen).
    void noteReadAhead(int frames);
    int takeLowestReadAhead() { return m_lowestReadAhead.exchange(-1); }

    // Playing streams are served by as few of the threads as carry them well: each thread wakes once
    // per visit of its streams, whether it has one or many, and a thread that decodes many streams one
    // after the other finds the decoder's code and tables still in its caches. A thread takes streams
    // up to StreamsPerWorker, the next thread after it; past that they go to the thread that has the
    // fewest. The workers enlist when made and withdraw when deleted.
    static constexpr int StreamsPerWorker = 8;
    void enlist(AudioDecodeWorker *worker);
    void withdraw(AudioDecodeWorker *worker);
    // Counts a stream for the worker that should serve it and, unless that is `asked` itself, calls
    // `handOver(worker)` while the worker cannot withdraw (so that a call queued to it is safe). With no
    // worker enlisted, `asked` keeps it (none when `asked` is null: the engine places from outside).
    template<typename HandOver>
    AudioDecodeWorker *placeStream(AudioDecodeWorker *asked, HandOver handOver)
    {
        const QMutexLocker lock(&m_streamsMutex);
        AudioDecodeWorker *home = streamHome(asked);
        if (home != asked)
            handOver(home);
        return home;
    }
    void streamEnded(AudioDecodeWorker *worker);

    // The folder of the decode cache; empty for none.
    void setCacheFolder(const QString &folder);
    std::optional<AudioAnalysis> lookup(const QString &filePath);
    void store(const QString &filePath, const AudioAnalysis &analysis);

private:
    AudioDecodeWorker *streamHome(AudioDecodeWorker *asked); // with m_streamsMutex held

    mutable QMutex m_queueMutex;
    AudioLoadQueue m_queue;
    QList<Measure> m_measures;
    std::atomic<bool> m_loudnessInLoadPass{false};
    std::atomic<int> m_lowestReadAhead{-1};
    struct StreamWorker
    {
        AudioDecodeWorker *worker = nullptr;
        int streams = 0;
    };
    QMutex m_streamsMutex;
    QList<StreamWorker> m_streamWorkers; // in the order they enlisted
    QMutex m_cacheMutex;
    std::unique_ptr<AudioAnalysisCache> m_cache;
};
