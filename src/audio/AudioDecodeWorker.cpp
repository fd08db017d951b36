#include "audio/AudioDecodeWorker.h"

#include <QAudioDecoder>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include "audio/AudioLogging.h"

namespace {

QMediaPlayer::Error playerError(QAudioDecoder::Error error)
{
    switch (error) {
    case QAudioDecoder::ResourceError:
        return QMediaPlayer::ResourceError;
    case QAudioDecoder::AccessDeniedError:
        return QMediaPlayer::AccessDeniedError;
    default:
        return QMediaPlayer::FormatError;
    }
}

// Stops a decoder that may be inside one of its own signals right now.
void retire(QAudioDecoder *decoder, QObject *receiver)
{
    if (!decoder)
        return;
    decoder->disconnect(receiver);
    decoder->stop();
    decoder->deleteLater();
}

} // namespace

AudioDecodeWorker::AudioDecodeWorker(const QAudioFormat &format, qint64 headFrames, qint64 wholeFrames,
                                     int timeoutMs, int maxLoads, Callbacks callbacks)
    : m_format(format)
    , m_headFrames(headFrames)
    , m_wholeFrames(std::max(wholeFrames, headFrames))
    , m_timeoutMs(timeoutMs)
    , m_maxLoads(std::max(1, maxLoads))
    , m_callbacks(std::move(callbacks))
{
}

int AudioDecodeWorker::loadsForCores(int cores)
{
    return std::max(2, cores);
}

void AudioDecodeWorker::setCacheFolder(const QString &folder)
{
    if (folder.isEmpty())
        m_cache.reset();
    else if (!m_cache || m_cache->folder() != folder)
        m_cache = std::make_unique<AudioAnalysisCache>(folder);
}

AudioDecodeWorker::~AudioDecodeWorker()
{
    for (Load *load : std::as_const(m_loads)) {
        delete load->decoder;
        delete load;
    }
    for (Stream *stream : std::as_const(m_streams)) {
        delete stream->decoder;
        delete stream;
    }
}

int AudioDecodeWorker::appendStereoFloat(const QAudioBuffer &buffer, std::vector<float> &out)
{
    const QAudioFormat format = buffer.format();
    const int channels = format.channelCount();
    const int frames = int(buffer.frameCount());
    const int bytesPerSample = format.bytesPerSample();
    if (!buffer.isValid() || channels <= 0 || frames <= 0 || bytesPerSample <= 0)
        return 0;
    const size_t base = out.size();
    out.resize(base + size_t(frames) * 2);
    float *dst = out.data() + base;
    if (format.sampleFormat() == QAudioFormat::Float && channels == 2) {
        std::memcpy(dst, buffer.constData<float>(), size_t(frames) * 2 * sizeof(float));
        return frames;
    }
    const char *src = buffer.constData<char>();
    const int right = channels > 1 ? 1 : 0;
    if (format.sampleFormat() == QAudioFormat::Int16) {
        const qint16 *s = reinterpret_cast<const qint16 *>(src);
        for (int i = 0; i < frames; ++i) {
            dst[2 * i] = s[i * channels] / 32768.0f;
            dst[2 * i + 1] = s[i * channels + right] / 32768.0f;
        }
        return frames;
    }
    const int bytesPerFrame = bytesPerSample * channels;
    for (int i = 0; i < frames; ++i) {
        const char *frame = src + size_t(i) * bytesPerFrame;
        dst[2 * i] = format.normalizedSampleValue(frame);
        dst[2 * i + 1] = format.normalizedSampleValue(frame + right * bytesPerSample);
    }
    return frames;
}

QAudioDecoder *AudioDecodeWorker::makeDecoder(const QString &filePath)
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setInterval(10);
        connect(m_timer, &QTimer::timeout, this, &AudioDecodeWorker::service);
    }
    if (!m_timer->isActive())
        m_timer->start();
    auto *decoder = new QAudioDecoder(this);
    // Always an explicit format: without one some backends fail on compressed files.
    decoder->setAudioFormat(m_format);
    decoder->setSource(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()));
    return decoder;
}

// ---- loads -------------------------------------------------------------------------------------------

void AudioDecodeWorker::startLoads(const QList<LoadRequest> &requests)
{
    for (const LoadRequest &request : requests)
        m_queue.push(request.id, request.filePath, request.priority);
    startQueuedLoads();
}

void AudioDecodeWorker::setLoadPriority(quint64 id, int priority)
{
    m_queue.setPriority(id, priority);
}

void AudioDecodeWorker::cancelLoad(quint64 id)
{
    if (m_queue.remove(id))
        return;
    for (Load *load : std::as_const(m_loads)) {
        if (load->id == id) {
            dropLoad(load);
            startQueuedLoads();
            return;
        }
    }
}

void AudioDecodeWorker::startQueuedLoads()
{
    while (m_loads.size() < m_maxLoads && !m_queue.isEmpty()) {
        const AudioLoadQueue::Entry next = m_queue.takeNext();
        auto *load = new Load;
        load->id = next.id;
        load->filePath = next.filePath;
        m_loads.append(load);
        const QFileInfo info(next.filePath);
        if (!info.exists() || !info.isFile()) {
            failLoad(load, QMediaPlayer::ResourceError, QStringLiteral("Resource not found."));
            continue;
        }
        if (!info.isReadable()) {
            failLoad(load, QMediaPlayer::AccessDeniedError, QStringLiteral("The file cannot be read."));
            continue;
        }
        if (m_cache) {
            load->known = m_cache->lookup(next.filePath);
            if (load->known && load->known->sampleRate != m_format.sampleRate())
                load->known.reset(); // counted at another rate: decode it again
        }
        if (load->known) {
            // The figures at once; the decoder only fetches the clip.
            load->durationMs = load->known->durationMs();
            m_callbacks.analysed(load->id, *load->known);
        } else {
            load->analysis = std::make_unique<AudioLoadAnalysis>(m_format.sampleRate());
        }
        load->decoder = makeDecoder(next.filePath);
        if (!load->decoder->isSupported()) {
            failLoad(load, QMediaPlayer::FormatError, QStringLiteral("Audio decoding is not supported."));
            continue;
        }
        connect(load->decoder, &QAudioDecoder::bufferReady, this, [this, load] { readLoad(load); });
        connect(load->decoder, &QAudioDecoder::finished, this, [this, load] { finishLoad(load); });
        connect(load->decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
                [this, load](QAudioDecoder::Error error) {
                    failLoad(load, playerError(error), load->decoder->errorString());
                });
        connect(load->decoder, &QAudioDecoder::durationChanged, this, [this, load](qint64 durationMs) {
            if (!load->known && durationMs > 0 && durationMs != load->durationMs) {
                load->durationMs = durationMs;
                m_callbacks.duration(load->id, durationMs);
            }
        });
        // The no-progress watch starts with the decoder, never while the load waits its turn.
        load->sinceProgress.start();
        load->decoder->start();
    }
}

void AudioDecodeWorker::readLoad(Load *load)
{
    // A file whose figures are known needs its clip only: its start, or all of a short file.
    const qint64 wanted = load->known ? (load->known->frames > m_wholeFrames ? m_headFrames : load->known->frames)
                                      : -1;
    while (load->decoder && load->decoder->bufferAvailable()) {
        const QAudioBuffer buffer = load->decoder->read();
        if (!buffer.isValid())
            continue;
        load->sinceProgress.start();
        const QAudioFormat format = buffer.format();
        const float *stereo = nullptr;
        qint64 frames = buffer.frameCount();
        if (format.sampleFormat() == QAudioFormat::Float && format.channelCount() == 2) {
            stereo = buffer.constData<float>();
        } else {
            m_scratch.clear();
            frames = appendStereoFloat(buffer, m_scratch);
            stereo = m_scratch.data();
        }
        if (load->analysis)
            load->analysis->add(buffer, stereo, frames, load->durationMs);
        if (load->frames <= m_wholeFrames)
            load->kept.insert(load->kept.end(), stereo, stereo + size_t(frames) * 2);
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
        if (wanted >= 0 && load->frames >= wanted) {
            finishLoad(load);
            return;
        }
    }
}

void AudioDecodeWorker::finishLoad(Load *load)
{
    if (!load->known)
        readLoad(load);
    auto clip = std::make_shared<AudioClip>();
    clip->filePath = load->filePath;
    clip->totalFrames = load->known ? load->known->frames : load->frames;
    const size_t keep = std::min(load->kept.size(), size_t(std::min(load->frames, clip->totalFrames)) * 2);
    clip->samples = QVector<float>(load->kept.begin(), load->kept.begin() + keep);
    const quint64 id = load->id;
    if (load->analysis) {
        const AudioAnalysis analysis = load->analysis->result(load->frames);
        if (m_cache)
            m_cache->store(load->filePath, analysis);
        m_callbacks.analysed(id, analysis);
    }
    dropLoad(load);
    m_callbacks.finished(id, clip);
    startQueuedLoads();
}

void AudioDecodeWorker::failLoad(Load *load, QMediaPlayer::Error error, const QString &text)
{
    const quint64 id = load->id;
    const QString message = text.isEmpty() ? QStringLiteral("The file could not be decoded.") : text;
    qCDebug(lcAudio).noquote() << ">>> AUDIO DECODE ERROR" << load->filePath << message;
    dropLoad(load);
    m_callbacks.failed(id, error, message);
    QMetaObject::invokeMethod(this, [this] { startQueuedLoads(); }, Qt::QueuedConnection);
}

void AudioDecodeWorker::dropLoad(Load *load)
{
    m_loads.removeOne(load);
    retire(load->decoder, this);
    delete load;
}

// ---- streams -----------------------------------------------------------------------------------------

void AudioDecodeWorker::startStream(std::shared_ptr<AudioStream> audioStream, qint64 expectedFrames)
{
    if (audioStream->cancelled.load())
        return;
    auto *stream = new Stream;
    stream->stream = std::move(audioStream);
    stream->expectedFrames = expectedFrames;
    stream->skipBelow = stream->stream->startFrame;
    m_streams.append(stream);
    startPass(stream);
}

void AudioDecodeWorker::startPass(Stream *stream)
{
    retire(stream->decoder, this);
    stream->passDecoded = 0;
    stream->decoderDone = false;
    stream->idle = false;
    stream->decoder = makeDecoder(stream->stream->filePath);
    connect(stream->decoder, &QAudioDecoder::bufferReady, this, [this, stream] { feed(stream); });
    connect(stream->decoder, &QAudioDecoder::finished, this, [this, stream] {
        stream->decoderDone = true;
        feed(stream);
    });
    connect(stream->decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            [this, stream](QAudioDecoder::Error) {
                qCDebug(lcAudio).noquote() << ">>> AUDIO STREAM ERROR" << stream->stream->filePath
                                   << stream->decoder->errorString();
                stream->stream->failed.store(true, std::memory_order_release);
                dropStream(stream);
            });
    stream->sinceProgress.start();
    stream->decoder->start();
}

void AudioDecodeWorker::feed(Stream *stream)
{
    AudioStream &s = *stream->stream;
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
        if (!passComplete && stream->decoder && stream->decoder->bufferAvailable()) {
            const QAudioBuffer buffer = stream->decoder->read();
            stream->scratch.clear();
            int frames = appendStereoFloat(buffer, stream->scratch);
            if (stream->expectedFrames >= 0)
                frames = int(std::min<qint64>(frames, stream->expectedFrames - stream->passDecoded));
            const qint64 first = stream->passDecoded;
            stream->passDecoded += frames;
            const qint64 from = std::max<qint64>(first, stream->skipBelow);
            if (from < stream->passDecoded) {
                const size_t begin = size_t(from - first) * 2;
                stream->pending.assign(stream->scratch.begin() + begin,
                                       stream->scratch.begin() + size_t(frames) * 2);
            }
            stream->sinceProgress.start();
            continue;
        }
        if (passComplete || stream->decoderDone) {
            // The pass is complete: tell the mixer where the file ends before any frame of the next pass.
            qint64 expected = -1;
            s.passFrames.compare_exchange_strong(expected, stream->passDecoded, std::memory_order_release);
            if (stream->expectedFrames < 0)
                stream->expectedFrames = stream->passDecoded;
            stream->idle = true;
            retire(stream->decoder, this);
            stream->decoder = nullptr;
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
    m_streams.removeOne(stream);
    retire(stream->decoder, this);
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
            failLoad(load, QMediaPlayer::ResourceError, QStringLiteral("Decoding the file timed out."));
    }
    if (m_streams.isEmpty() && m_loads.isEmpty() && m_timer)
        m_timer->stop();
}
