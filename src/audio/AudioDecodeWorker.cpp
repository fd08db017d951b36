#include "audio/AudioDecodeWorker.h"

#include <QAudioBuffer>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "audio/AudioFrameSource.h"
#include "audio/AudioLogging.h"
#include "audio/AudioThreadSlice.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace {

// What one read takes from a source: about 85 ms at 48 kHz.
constexpr qint64 ReadFrames = 4096;
// How often the streams are visited: at least every MaxServiceMs, and RingVisits times per ring length.
// Each visit wakes the thread and tops every ring of it up: few visits with more to read in each cost
// less than many small ones (the thread's wake-up, its event loop and the decoder's cold caches come
// with every visit, not with every frame). A 2 s ring visited every 250 ms still holds 1.75 s when the
// visit comes.
constexpr int MinServiceMs = 10;
constexpr int MaxServiceMs = 250;
constexpr int RingVisits = 8;
// A stream pass may end this many frames short of the clip's length (resampler rounding) and still
// count as whole.
constexpr qint64 ShortEndFrames = 64;

QMediaPlayer::Error playerError(AudioFileProblem problem)
{
    switch (problem) {
    case AudioFileProblem::Missing:
        return QMediaPlayer::ResourceError;
    case AudioFileProblem::Unreadable:
        return QMediaPlayer::AccessDeniedError;
    default:
        return QMediaPlayer::FormatError;
    }
}

// Stops a source that may be inside one of its own signals right now.
void retire(AudioFrameSource *source, QObject *receiver)
{
    if (!source)
        return;
    source->disconnect(receiver);
    source->deleteLater();
}

} // namespace

AudioDecodeWorker::AudioDecodeWorker(const QAudioFormat &format, qint64 headFrames, qint64 wholeFrames,
                                     int timeoutMs, int maxLoads, std::shared_ptr<AudioDecodeShared> shared,
                                     Callbacks callbacks)
    : m_format(format)
    , m_headFrames(headFrames)
    , m_wholeFrames(std::max(wholeFrames, headFrames))
    , m_timeoutMs(timeoutMs)
    , m_maxLoads(std::max(1, maxLoads))
    , m_callbacks(std::move(callbacks))
    , m_shared(std::move(shared))
{
    m_shared->enlist(this);
}

int AudioDecodeWorker::loadsForCores(int cores)
{
    return std::max(2, cores);
}

bool AudioDecodeWorker::lowerCurrentThreadPriority()
{
#if defined(Q_OS_LINUX)
    // Below the thread that started it (nice values are per thread here), as far as they go.
    const id_t thread = id_t(syscall(SYS_gettid));
    errno = 0;
    const int inherited = getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return false;
    const int nice = std::min(inherited + ThreadNice, 19);
    if (setpriority(PRIO_PROCESS, thread, nice) != 0)
        return false;
    AudioThreadSlice::askForLongSlice();
    return true;
#else
    return false;
#endif
}

void AudioDecodeWorker::releaseFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

AudioDecodeWorker::~AudioDecodeWorker()
{
    m_shared->withdraw(this);
    for (Load *load : std::as_const(m_loads)) {
        delete load->source;
        delete load;
    }
    for (Stream *stream : std::as_const(m_streams)) {
        delete stream->source;
        delete stream;
    }
}

AudioFrameSource *AudioDecodeWorker::makeSource(const QString &filePath)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(MinServiceMs);
        connect(m_timer, &QTimer::timeout, this, &AudioDecodeWorker::service);
    }
    if (!m_timer->isActive())
        m_timer->start();
    return AudioFrameSource::create(filePath, m_format.sampleRate(), this);
}

// ---- loads -------------------------------------------------------------------------------------------

void AudioDecodeWorker::startLoads(const QList<LoadRequest> &requests)
{
    // In order of need, so that the first to be looked up are the first to be taken.
    QList<LoadRequest> ordered = requests;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const LoadRequest &a, const LoadRequest &b) { return a.priority > b.priority; });
    for (const LoadRequest &request : std::as_const(ordered)) {
        std::shared_ptr<const AudioAnalysis> known;
        if (std::optional<AudioAnalysis> found = m_shared->lookup(request.filePath);
            found && found->sampleRate == m_format.sampleRate()) {
            known = std::make_shared<const AudioAnalysis>(std::move(*found));
            m_callbacks.analysed(request.id, *known); // the waveform and length at once
            // A normalisation target needs the loudness before the pad sounds: a full pass, not the
            // clip and then a loudness pass behind every load.
            if (!known->loudness.measured && m_shared->loudnessInLoadPass())
                known.reset();
        }
        m_shared->push(request.id, request.filePath, request.priority, known);
        m_callbacks.queued();
    }
}

void AudioDecodeWorker::cancelLoad(quint64 id)
{
    for (Load *load : std::as_const(m_loads)) {
        if (load->id == id) {
            dropLoad(load);
            startQueuedLoads();
            return;
        }
    }
    // Its start pass may have put its whole-file pass back in the queue since the engine looked, or its
    // load have left a loudness pass behind.
    m_shared->remove(id);
    m_shared->removeMeasure(id);
}

void AudioDecodeWorker::startQueuedLoads()
{
    // A loudness pass under way does not hold up a load (a board shown meanwhile): the two share the
    // thread's turns. A loudness pass starts only on a thread with nothing else to do.
    const auto loads = [this] {
        return std::count_if(m_loads.cbegin(), m_loads.cend(), [](const Load *l) { return !l->measureOnly; });
    };
    while (loads() < m_maxLoads && takeOne(false)) {
    }
    if (m_loads.isEmpty())
        takeOne(true);
}

// Starts the next load waiting, or the next loudness pass; false when there is none.
bool AudioDecodeWorker::takeOne(bool measure)
{
    auto *load = new Load;
    if (const std::optional<AudioLoadQueue::Entry> taken = measure ? std::nullopt : m_shared->takeNext()) {
        const AudioLoadQueue::Entry &next = *taken;
        load->id = next.id;
        load->filePath = next.filePath;
        load->known = next.known;
        load->priority = next.priority;
        load->headSent = next.startDone;
        load->startOnly = next.bringsStart() && !next.known;
        if (load->known) {
            // The figures went out when it was queued; the source only fetches the clip.
            load->durationMs = load->known->durationMs();
        } else {
            load->analysis =
                std::make_unique<AudioLoadAnalysis>(m_format.sampleRate(), m_shared->loudnessInLoadPass());
        }
    } else if (const std::optional<AudioDecodeShared::Measure> next = measure ? m_shared->takeMeasure() : std::nullopt) {
        load->id = next->id;
        load->filePath = next->filePath;
        load->headSent = true;
        load->measureOnly = std::make_unique<AudioLoudnessMeter>(m_format.sampleRate(), 2);
    } else {
        delete load;
        return false;
    }
    m_loads.append(load);
    load->source = makeSource(load->filePath);
    connect(load->source, &AudioFrameSource::framesAvailable, this, [this, load] { readLoad(load); });
    connect(load->source, &AudioFrameSource::finished, this, [this, load] { finishLoad(load); });
    connect(load->source, &AudioFrameSource::failed, this,
            [this, load](AudioFileProblem problem, const QString &detail) { failLoad(load, problem, detail); });
    connect(load->source, &AudioFrameSource::durationChanged, this, [this, load](qint64 durationMs) {
        if (!load->known && !load->measureOnly && durationMs > 0 && durationMs != load->durationMs) {
            load->durationMs = durationMs;
            m_callbacks.duration(load->id, durationMs);
        }
    });
    // The no-progress watch starts with the decoding, never while the load waits its turn.
    load->sinceProgress.start();
    load->source->start();
    return true;
}

bool AudioDecodeWorker::readLoad(Load *load)
{
    // A file whose figures are known needs its clip only: its start, or all of a short file.
    const qint64 wanted = load->known ? (load->known->frames > m_wholeFrames ? m_headFrames : load->known->frames)
                                      : -1;
    for (;;) {
        load->chunk.clear();
        const qint64 frames = load->source->read(load->chunk, ReadFrames);
        if (frames <= 0)
            return true;
        load->sinceProgress.start();
        if (load->measureOnly) {
            load->measureOnly->add(load->chunk.data(), int(frames));
            load->frames += frames;
            continue;
        }
        if (load->frames <= m_wholeFrames)
            load->kept.insert(load->kept.end(), load->chunk.begin(), load->chunk.end());
        load->frames += frames;
        if (load->frames > m_wholeFrames && qint64(load->kept.size() / 2) > m_headFrames) {
            // A long file: keep its start only, the rest is streamed while it plays.
            load->kept.resize(size_t(m_headFrames) * 2);
            load->kept.shrink_to_fit();
        }
        if (!load->headSent && load->frames >= m_headFrames) {
            load->headSent = true;
            auto clip = std::make_shared<AudioClip>();
            clip->filePath = load->filePath;
            clip->samples = QVector<float>(load->kept.begin(), load->kept.begin() + m_headFrames * 2);
            m_callbacks.head(load->id, clip);
        }
        // The waveform sees what the mixer plays: stereo at the mixing rate.
        if (load->analysis) {
            const qint64 startUs = (load->frames - frames) * 1000000 / m_format.sampleRate();
            load->analysis->add(load->chunk.data(), frames, startUs, load->durationMs);
        }
        if (wanted >= 0 && load->frames >= wanted) {
            completeLoad(load);
            return false;
        }
        if (load->startOnly && load->headSent && isLongFile(load)) {
            deferWholePass(load);
            return false;
        }
    }
}

bool AudioDecodeWorker::isLongFile(const Load *load) const
{
    // Past the whole-file limit, or longer by the header's length (libsndfile knows it from the start).
    return load->frames > m_wholeFrames
           || load->source->durationMs() * m_format.sampleRate() / 1000 > m_wholeFrames;
}

void AudioDecodeWorker::deferWholePass(Load *load)
{
    // The pad can sound now; the waveform, length and loudness come from a pass through the whole file
    // that waits behind the starts still wanted.
    const quint64 id = load->id;
    const QString filePath = load->filePath;
    const int priority = load->priority;
    dropLoad(load);
    m_shared->push(id, filePath, priority, nullptr, true);
    m_callbacks.queued();
    startQueuedLoads();
}

void AudioDecodeWorker::finishLoad(Load *load)
{
    if (readLoad(load))
        completeLoad(load);
}

void AudioDecodeWorker::completeLoad(Load *load)
{
    if (load->measureOnly) {
        completeMeasure(load);
        return;
    }
    auto clip = std::make_shared<AudioClip>();
    clip->filePath = load->filePath;
    clip->totalFrames = load->known ? load->known->frames : load->frames;
    const size_t keep = std::min(load->kept.size(), size_t(std::min(load->frames, clip->totalFrames)) * 2);
    clip->samples = QVector<float>(load->kept.begin(), load->kept.begin() + keep);
    const quint64 id = load->id;
    if (load->analysis) {
        const AudioAnalysis analysis = load->analysis->result(load->frames);
        clip->loudness = analysis.loudness;
        m_shared->store(load->filePath, analysis);
        m_callbacks.analysed(id, analysis);
    } else if (load->known) {
        clip->loudness = load->known->loudness;
    }
    const QString filePath = load->filePath;
    dropLoad(load);
    m_callbacks.finished(id, clip);
    if (!clip->loudness.measured) {
        m_shared->pushMeasure(id, filePath);
        m_callbacks.queued();
    }
    startQueuedLoads();
}

void AudioDecodeWorker::completeMeasure(Load *load)
{
    const quint64 id = load->id;
    const QString filePath = load->filePath;
    const AudioLoudness loudness = load->measureOnly->result();
    dropLoad(load);
    // Into the file's cache entry, if it has one that still matches the file.
    if (std::optional<AudioAnalysis> entry = m_shared->lookup(filePath); entry && loudness.measured) {
        entry->loudness = loudness;
        m_shared->store(filePath, *entry);
    }
    m_callbacks.loudness(id, loudness);
    startQueuedLoads();
}

void AudioDecodeWorker::failLoad(Load *load, AudioFileProblem problem, const QString &text)
{
    const quint64 id = load->id;
    const QString message = text.isEmpty() ? audioFileLogText(problem) : text;
    if (load->measureOnly) {
        // The pad plays as loaded; its loudness stays unknown (a normalisation target leaves it as is).
        qCDebug(lcAudio).noquote() << ">>> AUDIO LOUDNESS NOT MEASURED" << load->filePath << message;
        dropLoad(load);
        m_callbacks.loudness(id, AudioLoudness());
        QMetaObject::invokeMethod(this, [this] { startQueuedLoads(); }, Qt::QueuedConnection);
        return;
    }
    qCDebug(lcAudio).noquote() << ">>> AUDIO DECODE ERROR" << load->filePath << audioFileLogText(problem) << "-"
                               << message;
    dropLoad(load);
    m_callbacks.failed(id, playerError(problem), problem, message);
    QMetaObject::invokeMethod(this, [this] { startQueuedLoads(); }, Qt::QueuedConnection);
}

void AudioDecodeWorker::dropLoad(Load *load)
{
    m_loads.removeOne(load);
    retire(load->source, this);
    delete load;
}

// ---- streams -----------------------------------------------------------------------------------------

void AudioDecodeWorker::startStream(std::shared_ptr<AudioStream> audioStream, qint64 expectedFrames)
{
    if (audioStream->cancelled.load()) {
        m_shared->streamEnded(this); // it was counted for this worker when placed
        return;
    }
    auto *stream = new Stream;
    stream->stream = std::move(audioStream);
    stream->expectedFrames = expectedFrames;
    stream->skipBelow = stream->stream->startFrame;
    m_streams.append(stream);
    startPass(stream);
}

// The file under a stream changed: what the ring holds still plays, then the voice ends.
void AudioDecodeWorker::failChangedStream(Stream *stream)
{
    qCDebug(lcAudio).noquote() << ">>> AUDIO STREAM FILE CHANGED" << stream->stream->filePath;
    stream->stream->changed.store(true, std::memory_order_release);
    stream->stream->failed.store(true, std::memory_order_release);
    dropStream(stream);
}

void AudioDecodeWorker::startPass(Stream *stream)
{
    // Each pass opens the file again: it must still be the file the clip was decoded from.
    const AudioFileIdentity &loaded = stream->stream->identity;
    if (loaded.exists && AudioFileIdentity::of(stream->stream->filePath) != loaded) {
        failChangedStream(stream);
        return;
    }
    retire(stream->source, this);
    stream->passDecoded = 0;
    stream->decoderDone = false;
    stream->idle = false;
    stream->source = makeSource(stream->stream->filePath);
    connect(stream->source, &AudioFrameSource::framesAvailable, this, [this, stream] { feed(stream); });
    connect(stream->source, &AudioFrameSource::finished, this, [this, stream] {
        stream->decoderDone = true;
        feed(stream);
    });
    connect(stream->source, &AudioFrameSource::failed, this,
            [this, stream](AudioFileProblem problem, const QString &detail) {
                qCDebug(lcAudio).noquote() << ">>> AUDIO STREAM ERROR" << stream->stream->filePath
                                           << audioFileLogText(problem) << "-" << detail;
                stream->stream->failed.store(true, std::memory_order_release);
                dropStream(stream);
            });
    stream->sinceProgress.start();
    stream->source->start();
}

void AudioDecodeWorker::feed(Stream *stream)
{
    AudioStream &s = *stream->stream;
    // How much the voice still had when its read-ahead came to be refilled: the margin against running
    // dry (once it reads from the ring, and while the file has more to give).
    if (!stream->idle && !stream->decoderDone && s.ring.readTotal() > 0)
        m_shared->noteReadAhead(s.ring.readable());
    bool fileChecked = false;
    for (;;) {
        if (stream->pendingOffset < stream->pending.size()) {
            const int frames = int((stream->pending.size() - stream->pendingOffset) / 2);
            const int written = s.ring.write(stream->pending.data() + stream->pendingOffset, frames);
            stream->pendingOffset += size_t(written) * 2;
            if (written > 0)
                stream->sinceProgress.start();
            if (written < frames)
                return; // the ring is full: read on when the voice has taken some
        }
        stream->pending.clear();
        stream->pendingOffset = 0;
        if (stream->idle)
            return;
        const bool passComplete = stream->expectedFrames >= 0 && stream->passDecoded >= stream->expectedFrames;
        qint64 frames = 0;
        if (!passComplete && stream->source) {
            // A file rewritten in place would splice its new content into this pass: looked at before
            // each run of reads (they follow each other within a few milliseconds). A file replaced by
            // another, or deleted, does not reach an open pass: it reads on from what it opened; the
            // next pass finds it changed.
            if (!fileChecked) {
                if (s.identity.changedInPlace(AudioFileIdentity::of(s.filePath))) {
                    failChangedStream(stream);
                    return;
                }
                fileChecked = true;
            }
            stream->scratch.clear();
            frames = stream->source->read(stream->scratch, ReadFrames);
        }
        if (frames > 0) {
            if (stream->expectedFrames >= 0)
                frames = std::min<qint64>(frames, stream->expectedFrames - stream->passDecoded);
            const qint64 first = stream->passDecoded;
            stream->passDecoded += frames;
            const qint64 from = std::max<qint64>(first, stream->skipBelow);
            if (from < stream->passDecoded) {
                // Handed over, not copied: the pending frames are empty here, and their buffer is the
                // next read's.
                stream->scratch.resize(size_t(frames) * 2);
                std::swap(stream->pending, stream->scratch);
                stream->pendingOffset = size_t(from - first) * 2;
            }
            stream->sinceProgress.start();
            continue;
        }
        if (!passComplete && stream->decoderDone && stream->expectedFrames >= 0) {
            // The decoder ended early. A few frames short is the resampler's rounding: silence makes up
            // for them. More means the file was cut under the stream.
            const qint64 missing = stream->expectedFrames - stream->passDecoded;
            if (missing > ShortEndFrames || stream->passDecoded < stream->skipBelow) {
                failChangedStream(stream);
                return;
            }
            stream->pending.assign(size_t(missing) * 2, 0.0f);
            stream->passDecoded = stream->expectedFrames;
            continue;
        }
        if (passComplete || stream->decoderDone) {
            // The pass is complete: tell the mixer where the file ends before any frame of the next pass.
            qint64 expected = -1;
            s.passFrames.compare_exchange_strong(expected, stream->passDecoded, std::memory_order_release);
            if (stream->expectedFrames < 0)
                stream->expectedFrames = stream->passDecoded;
            stream->idle = true;
            retire(stream->source, this);
            stream->source = nullptr;
            if (s.looping.load(std::memory_order_acquire) && stream->passDecoded > s.loopStartFrame) {
                stream->skipBelow = s.loopStartFrame;
                startPass(stream);
            }
        }
        return;
    }
}

void AudioDecodeWorker::dropStream(Stream *stream)
{
    m_shared->streamEnded(this);
    m_streams.removeOne(stream);
    retire(stream->source, this);
    delete stream;
}

void AudioDecodeWorker::service()
{
    const auto streams = m_streams;
    for (Stream *stream : streams) {
        AudioStream &s = *stream->stream;
        if (s.cancelled.load(std::memory_order_acquire)) {
            dropStream(stream);
            continue;
        }
        if (stream->idle) {
            if (stream->pendingOffset < stream->pending.size())
                feed(stream);
            else if (s.looping.load(std::memory_order_acquire) && stream->passDecoded > s.loopStartFrame) {
                stream->skipBelow = s.loopStartFrame;
                startPass(stream);
            }
            continue;
        }
        feed(stream);
        if (s.ring.writable() > 0 && stream->sinceProgress.elapsed() > m_timeoutMs) {
            qCDebug(lcAudio).noquote() << ">>> AUDIO STREAM TIMEOUT" << s.filePath;
            s.failed.store(true, std::memory_order_release);
            dropStream(stream);
        }
    }
    const auto loads = m_loads;
    for (Load *load : loads) {
        if (load->sinceProgress.elapsed() > m_timeoutMs)
            failLoad(load, AudioFileProblem::NoDecoder, QStringLiteral("Decoding the file timed out."));
    }
    if (m_streams.isEmpty() && m_loads.isEmpty() && m_timer) {
        m_timer->stop();
        return;
    }
    // Every visit tops each ring up, and every visit wakes this thread: with seconds read ahead a visit
    // every few tens of milliseconds is ample (a short ring is visited more often).
    int interval = MaxServiceMs;
    for (const Stream *stream : std::as_const(m_streams))
        interval = std::min<int>(interval, int(qint64(stream->stream->ring.capacity()) * 1000
                                               / m_format.sampleRate() / RingVisits));
    interval = std::max(interval, MinServiceMs);
    if (m_timer && m_timer->interval() != interval)
        m_timer->setInterval(interval);
}
