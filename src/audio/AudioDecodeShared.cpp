/*
 * Passes work between decoding threads: loads and loudness passes are pushed by one thread and
 * taken by another, playing streams are counted per worker, and analyses go through an optional
 * cache. Separate mutexes guard the work lists, the stream counts and the cache, so a slow cache
 * read does not hold up a thread taking work. A stream counted in streamHome stays counted until
 * streamEnded is called for that worker or the worker withdraws.
 */
#include "audio/AudioDecodeShared.h"

#include <algorithm>

void AudioDecodeShared::push(quint64 id, const QString &filePath, int priority,
                             std::shared_ptr<const AudioAnalysis> known, bool startDone)
{
    const QMutexLocker lock(&m_queueMutex);
    m_queue.push(id, filePath, priority, std::move(known), startDone);
}

std::optional<AudioLoadQueue::Entry> AudioDecodeShared::takeNext()
{
    const QMutexLocker lock(&m_queueMutex);
    // Tested under the same lock as the take, so another thread cannot empty the queue in between.
    if (m_queue.isEmpty())
        return std::nullopt;
    return m_queue.takeNext();
}

bool AudioDecodeShared::setPriority(quint64 id, int priority)
{
    const QMutexLocker lock(&m_queueMutex);
    return m_queue.setPriority(id, priority);
}

bool AudioDecodeShared::remove(quint64 id)
{
    const QMutexLocker lock(&m_queueMutex);
    return m_queue.remove(id);
}

int AudioDecodeShared::waiting() const
{
    const QMutexLocker lock(&m_queueMutex);
    return m_queue.size();
}

void AudioDecodeShared::pushMeasure(quint64 id, const QString &filePath)
{
    const QMutexLocker lock(&m_queueMutex);
    m_measures.append(Measure{id, filePath});
}

std::optional<AudioDecodeShared::Measure> AudioDecodeShared::takeMeasure()
{
    const QMutexLocker lock(&m_queueMutex);
    if (m_measures.isEmpty())
        return std::nullopt;
    return m_measures.takeFirst();
}

bool AudioDecodeShared::removeMeasure(quint64 id)
{
    const QMutexLocker lock(&m_queueMutex);
    for (qsizetype i = 0; i < m_measures.size(); ++i) {
        if (m_measures.at(i).id == id) {
            m_measures.removeAt(i);
            return true;
        }
    }
    return false;
}

void AudioDecodeShared::noteReadAhead(int frames)
{
    int lowest = m_lowestReadAhead.load();
    // A failed exchange reloads lowest, so the test repeats against the newer value. With 500
    // stored, 300 replaces it and 700 leaves it.
    while ((lowest < 0 || frames < lowest) && !m_lowestReadAhead.compare_exchange_weak(lowest, frames)) {
    }
}

void AudioDecodeShared::enlist(AudioDecodeWorker *worker)
{
    const QMutexLocker lock(&m_streamsMutex);
    m_streamWorkers.append(StreamWorker{worker, 0});
}

void AudioDecodeShared::withdraw(AudioDecodeWorker *worker)
{
    const QMutexLocker lock(&m_streamsMutex);
    m_streamWorkers.removeIf([worker](const StreamWorker &w) { return w.worker == worker; });
}

AudioDecodeWorker *AudioDecodeShared::streamHome(AudioDecodeWorker *asked)
{
    StreamWorker *home = nullptr;
    for (StreamWorker &w : m_streamWorkers) {
        // With counts 8, 3, 0 the second worker is chosen and the third stays free; with 9, 8, 8
        // the strict comparison below keeps the earlier of the equals.
        if (w.streams < StreamsPerWorker) {
            home = &w;
            break;
        }
        if (!home || w.streams < home->streams)
            home = &w;
    }
    if (!home)
        return asked; // not enlisted: it serves its streams itself
    // Counted before the worker starts the stream, so placements in quick succession see each
    // other.
    home->streams += 1;
    return home->worker;
}

void AudioDecodeShared::streamEnded(AudioDecodeWorker *worker)
{
    const QMutexLocker lock(&m_streamsMutex);
    for (StreamWorker &w : m_streamWorkers) {
        if (w.worker == worker) {
            // A worker that has withdrawn is not found, and the call then changes nothing.
            w.streams = std::max(0, w.streams - 1);
            return;
        }
    }
}

void AudioDecodeShared::setCacheFolder(const QString &folder)
{
    const QMutexLocker lock(&m_cacheMutex);
    if (folder.isEmpty())
        m_cache.reset();
    else if (!m_cache || m_cache->folder() != folder)
        m_cache = std::make_unique<AudioAnalysisCache>(folder);
}

std::optional<AudioAnalysis> AudioDecodeShared::lookup(const QString &filePath)
{
    const QMutexLocker lock(&m_cacheMutex);
    return m_cache ? m_cache->lookup(filePath) : std::nullopt;
}

void AudioDecodeShared::store(const QString &filePath, const AudioAnalysis &analysis)
{
    const QMutexLocker lock(&m_cacheMutex);
    if (m_cache)
        m_cache->store(filePath, analysis);
}
