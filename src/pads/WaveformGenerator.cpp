#include "pads/WaveformGenerator.h"

#include <utility>

#include <QAudioBuffer>
#include <QAudioDecoder>
#include <QAudioFormat>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include "common/Logging.h"
#include "common/RegularFile.h"


namespace {

// Asked of the decoder explicitly: without a format some backends fail on MP3 altogether.
QAudioFormat decoderFormat()
{
    QAudioFormat format;
    format.setSampleRate(48000);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

} // namespace

WaveformGenerator::WaveformGenerator(QObject *parent)
    : QObject(parent)
    , m_watchdog(new QTimer(this))
{
    m_watchdog->setObjectName(QStringLiteral("waveformWatchdog"));
    m_watchdog->setSingleShot(true);
    connect(m_watchdog, &QTimer::timeout, this, &WaveformGenerator::decodeTimedOut);
}

bool WaveformGenerator::isBusy() const
{
    return m_following || m_watchdog->isActive();
}

void WaveformGenerator::setDecodeTimeout(int ms)
{
    m_timeoutMs = qMax(1, ms);
}

// The decoder of the generator's own is made when it first decodes: a generator that only follows
// passes made elsewhere (every pad's) never needs one, and each decoder costs the thread it lives on
// a watch in its event loop for as long as it exists.
void WaveformGenerator::ensureDecoder()
{
    if (m_decoder)
        return;
    m_decoder = new QAudioDecoder(this);
    m_decoder->setObjectName(QStringLiteral("waveformDecoder"));
    m_decoder->setAudioFormat(decoderFormat());
    connect(m_decoder, &QAudioDecoder::bufferReady, this, &WaveformGenerator::processBuffer);
    connect(m_decoder, &QAudioDecoder::finished, this, &WaveformGenerator::decodingFinished);
    connect(m_decoder, qOverload<QAudioDecoder::Error>(&QAudioDecoder::error), this,
            &WaveformGenerator::decodingError);
}

void WaveformGenerator::buildWaveform(const QString &filePath)
{
    if (filePath.isEmpty())
        return;
    ensureDecoder();
    if (!m_decoder->isSupported()) {
        emit waveformError(filePath, tr("Audio decoding is not supported."));
        return;
    }
    start(filePath);
    m_following = false;
    m_watchdog->start(m_timeoutMs);
    // A FIFO, a device or a folder would hold the decoder (and with it the GUI thread) for good.
    if (QFileInfo::exists(filePath) && !isRegularFile(filePath)) {
        QMetaObject::invokeMethod(
            this,
            [this, filePath] {
                if (m_filePath == filePath && !m_following && m_watchdog->isActive())
                    fail(tr("Not a regular file."));
            },
            Qt::QueuedConnection);
        return;
    }
    qCDebug(lcPads) << ">>> WAVEFORM DECODER START" << filePath;
    // Absolute: some backends cannot open a relative path.
    m_decoder->setSource(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()));
    m_decoder->start();
}

void WaveformGenerator::followDecode(const QString &filePath)
{
    if (filePath.isEmpty())
        return;
    start(filePath);
    m_following = true;
    qCDebug(lcPads) << ">>> WAVEFORM FOLLOWS DECODE" << filePath;
}

void WaveformGenerator::exchangeFollowedDecodes(WaveformGenerator *a, WaveformGenerator *b)
{
    if (!a || !b || a == b)
        return;
    if (a->m_watchdog->isActive() || b->m_watchdog->isActive())
        return; // one of them decodes a file itself
    std::swap(a->m_filePath, b->m_filePath);
    std::swap(a->m_peaks, b->m_peaks);
    std::swap(a->m_following, b->m_following);
}

void WaveformGenerator::start(const QString &filePath)
{
    if (m_decoder && m_decoder->isDecoding())
        m_decoder->stop();
    m_watchdog->stop();
    m_filePath = filePath;
    m_peaks.reset();
}

void WaveformGenerator::processBuffer()
{
    while (m_decoder && m_decoder->bufferAvailable()) {
        const QAudioBuffer buffer = m_decoder->read();
        if (m_following || !m_watchdog->isActive())
            continue; // a late buffer of a decode that was given up
        m_peaks.addBuffer(buffer, m_decoder->duration());
        m_watchdog->start(m_timeoutMs);
    }
}

void WaveformGenerator::decodingFinished()
{
    if (!m_following && m_watchdog->isActive())
        finish();
}

void WaveformGenerator::decodingError()
{
    if (m_decoder && !m_following && m_watchdog->isActive())
        fail(m_decoder->errorString());
}

void WaveformGenerator::takeWaveform(const QList<float> &waveform)
{
    if (m_following)
        emitReady(waveform);
}

void WaveformGenerator::addDecodedBuffer(const QAudioBuffer &buffer, qint64 totalDurationMs)
{
    if (m_following)
        m_peaks.addBuffer(buffer, totalDurationMs);
}

void WaveformGenerator::finishDecode()
{
    if (m_following)
        finish();
}

void WaveformGenerator::failDecode(const QString &error)
{
    if (m_following)
        fail(error);
}

void WaveformGenerator::finish()
{
    emitReady(m_peaks.result());
}

void WaveformGenerator::emitReady(const QList<float> &waveform)
{
    m_watchdog->stop();
    m_following = false;
    qCDebug(lcPads) << ">>> WAVEFORM READY" << m_filePath << "samples:" << waveform.size();
    emit waveformReady(m_filePath, waveform);
}

void WaveformGenerator::fail(const QString &error)
{
    m_watchdog->stop();
    m_following = false;
    const QString text = error.isEmpty() ? tr("The file could not be decoded.") : error;
    qCDebug(lcPads) << ">>> WAVEFORM ERROR" << m_filePath << text;
    emit waveformError(m_filePath, text);
}

void WaveformGenerator::decodeTimedOut()
{
    if (m_decoder && m_decoder->isDecoding())
        m_decoder->stop();
    fail(tr("No audio could be read from the file within %1 seconds.").arg(m_timeoutMs / 1000.0, 0, 'g', 3));
}
