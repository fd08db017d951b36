#pragma once

#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

#include "audio/AudioAnalysis.h"
#include "audio/AudioAnalysisCache.h"
#include "audio/AudioLoadQueue.h"

// What the engine's decoding threads share: the loads waiting for a decoder, in order of need, from which
// each thread takes the next when it has room, and the decode cache. Every call may come from any thread;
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

    // The folder of the decode cache; empty for none.
    void setCacheFolder(const QString &folder);
    std::optional<AudioAnalysis> lookup(const QString &filePath);
    void store(const QString &filePath, const AudioAnalysis &analysis);

private:
    mutable QMutex m_queueMutex;
    AudioLoadQueue m_queue;
    QMutex m_cacheMutex;
    std::unique_ptr<AudioAnalysisCache> m_cache;
};
