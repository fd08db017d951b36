/*
 * Turns what a QAudioDecoder delivers into frames at the mixing rate, pulled by the owner. start()
 * creates the decoder, whose bufferReady goes straight on as framesAvailable. The owner answers
 * with read(), which empties the pending frames first and only then fetches another buffer through
 * take() and the converter. The end comes in two steps: onFinished() flushes decoder and converter
 * into the pending frames, and finish() follows once those are gone. onError() either restarts the
 * decoder with another format or ends in fail().
 */
#include "audio/DecoderFrameSource.h"

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include "audio/AudioFrameConverter.h"
#include "audio/AudioLogging.h"

DecoderFrameSource::DecoderFrameSource(const QString &filePath, int mixRate, AudioFileKind kind, int channels,
                                       int sampleRate, QObject *parent)
    : AudioFrameSource(filePath, mixRate, parent)
    , m_kind(kind)
    , m_channels(channels)
    , m_sampleRate(sampleRate)
{
}

DecoderFrameSource::~DecoderFrameSource()
{
    if (m_decoder) {
        // Disconnected before stop(), so nothing the decoder emits while stopping can call into an
        // object that is being destroyed.
        m_decoder->disconnect(this);
        m_decoder->stop();
    }
}

void DecoderFrameSource::start()
{
    if (!m_decoder)
        startDecoder(m_channels, m_sampleRate);
}

void DecoderFrameSource::startDecoder(int channels, int sampleRate)
{
    if (m_decoder) {
        // This may run inside one of the old decoder's signals.
        m_decoder->disconnect(this);
        m_decoder->stop();
        m_decoder->deleteLater();
    }
    m_decoder = new QAudioDecoder(this);
    // Both values must be known: 2 channels with a rate of 0 sets no format at all.
    if (channels > 0 && sampleRate > 0) {
        QAudioFormat format;
        format.setChannelCount(channels);
        format.setSampleRate(sampleRate);
        format.setSampleFormat(QAudioFormat::Float);
        m_decoder->setAudioFormat(format);
    }
    connect(m_decoder, &QAudioDecoder::bufferReady, this, &AudioFrameSource::framesAvailable);
    connect(m_decoder, &QAudioDecoder::finished, this, &DecoderFrameSource::onFinished);
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this, &DecoderFrameSource::onError);
    connect(m_decoder, &QAudioDecoder::durationChanged, this, [this](qint64 ms) { setDuration(ms); });
    if (!m_decoder->isSupported()) {
        // Queued, so start() has returned before the failure is heard. With this object as
        // context, the call is dropped if the source is deleted first.
        QMetaObject::invokeMethod(this, [this] {
            fail(AudioFileProblem::NoDecoder, QStringLiteral("audio decoding is not supported here"));
        }, Qt::QueuedConnection);
        return;
    }
    m_decoder->setSource(QUrl::fromLocalFile(m_filePath));
    m_decoder->start();
}

qint64 DecoderFrameSource::read(std::vector<float> &out, qint64 maxFrames)
{
    qint64 appended = 0;
    while (appended < maxFrames) {
        // A round that takes a buffer appends nothing itself: take() leaves its frames pending and
        // the next round moves them to `out`. With maxFrames 1000 and 1152 frames pending, 1000
        // are asked for and the other 152 wait for the next read().
        if (hasPending()) {
            appended += takePending(out, maxFrames - appended);
            continue;
        }
        // Running out of buffers is not the end: read() returns what it has, possibly 0, and the
        // next bufferReady brings the owner back.
        if (!m_decoder || problem() != AudioFileProblem::None || !m_decoder->bufferAvailable())
            break;
        take(m_decoder->read());
    }
    // The end is told only by a read that returns nothing, so the last frames are always handed
    // over before it.
    if (appended == 0 && m_decoderDone && !hasPending() && (!m_decoder || !m_decoder->bufferAvailable())) {
        // Queued: the owner may drop this source when it hears the end, and it is inside read() now.
        QMetaObject::invokeMethod(this, [this] { finish(); }, Qt::QueuedConnection);
    }
    return appended;
}

void DecoderFrameSource::take(const QAudioBuffer &buffer)
{
    const QAudioFormat format = buffer.format();
    const int channels = format.channelCount();
    const qint64 frames = buffer.frameCount();
    // Empty buffers leave before m_anyBuffer is set, so they do not count as sound when onError()
    // chooses between a retry and a failure.
    if (!buffer.isValid() || channels <= 0 || frames <= 0 || format.bytesPerSample() <= 0)
        return;
    m_anyBuffer = true;
    // Built from what the decoder really delivers, not from the format asked for. If that changes
    // midway, the old converter is finished first, so its last frames stay ahead of the new
    // format's.
    if (!m_converter || m_converter->channels() != channels || m_converter->inputRate() != format.sampleRate()) {
        if (m_converter)
            m_converter->finish(m_pending);
        m_converter = std::make_unique<AudioFrameConverter>(channels, format.sampleRate(), m_mixRate);
    }
    const float *samples = nullptr;
    if (format.sampleFormat() == QAudioFormat::Float) {
        samples = buffer.constData<float>();
    } else {
        m_samples.resize(size_t(frames) * size_t(channels));
        const char *src = buffer.constData<char>();
        const int bytes = format.bytesPerSample();
        // Counts samples, not frames: 3 stereo frames of 16 bits are 6 samples, the last of them
        // at byte 10.
        for (size_t i = 0; i < m_samples.size(); ++i)
            m_samples[i] = format.normalizedSampleValue(src + i * size_t(bytes));
        samples = m_samples.data();
    }
    m_converter->convert(samples, frames, m_pending);
}

void DecoderFrameSource::onFinished()
{
    // Whatever is still queued in the decoder is read first; the resampler's tail comes last.
    while (m_decoder && m_decoder->bufferAvailable())
        take(m_decoder->read());
    if (m_converter)
        m_converter->finish(m_pending);
    m_decoderDone = true;
    // With frames left, read() reports the end after handing them out. With none, no further read
    // may come, so it is reported here.
    if (hasPending())
        emit framesAvailable();
    else
        finish();
}

void DecoderFrameSource::onError()
{
    const QAudioDecoder::Error error = m_decoder->error();
    const QString text = m_decoder->errorString();
    if (error == QAudioDecoder::ResourceError && !QFileInfo::exists(m_filePath)) {
        fail(AudioFileProblem::Missing, text);
        return;
    }
    if (error == QAudioDecoder::AccessDeniedError) {
        fail(AudioFileProblem::Unreadable, text);
        return;
    }
    const bool known = m_kind != AudioFileKind::Unknown;
    // The retry starts again at the beginning of the file, so it is allowed only while no sound
    // has come out; otherwise frames would be heard twice. m_retried keeps a second failure from
    // looping.
    if (known && !m_anyBuffer && !m_retried) {
        // Some GStreamer decoders negotiate no native output (mono MP3 or FLAC, seen): let GStreamer
        // convert to what the mixer plays instead.
        m_retried = true;
        qCDebug(lcAudio).noquote() << ">>> AUDIO DECODER RETRY" << m_filePath << text;
        startDecoder(2, m_mixRate);
        return;
    }
    // Sound first, then a failure: the file breaks off or is damaged further on.
    fail(m_anyBuffer ? AudioFileProblem::Damaged : known ? AudioFileProblem::NoDecoder : AudioFileProblem::NotAudio,
         text);
}
