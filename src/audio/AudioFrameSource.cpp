#include "audio/AudioFrameSource.h"

#include <QFileInfo>

#include <algorithm>

#include "audio/AudioFileKind.h"
#include "audio/AudioLogging.h"
#include "audio/DecoderFrameSource.h"
#include "audio/PcmFileReader.h"
#include "audio/PcmFrameSource.h"

namespace {

// A source that only reports what was found before decoding.
class FailedFrameSource : public AudioFrameSource
{
public:
    FailedFrameSource(const QString &filePath, int mixRate, AudioFileProblem problem, const QString &detail,
                      QObject *parent)
        : AudioFrameSource(filePath, mixRate, parent)
        , m_why(problem)
        , m_detail(detail)
    {
    }
    void start() override
    {
        QMetaObject::invokeMethod(this, [this] { fail(m_why, m_detail); }, Qt::QueuedConnection);
    }
    qint64 read(std::vector<float> &, qint64) override { return 0; }

private:
    const AudioFileProblem m_why;
    const QString m_detail;
};

} // namespace

AudioFrameSource::AudioFrameSource(const QString &filePath, int mixRate, QObject *parent)
    : QObject(parent)
    , m_filePath(filePath)
    , m_mixRate(mixRate)
{
}

AudioFrameSource *AudioFrameSource::create(const QString &filePath, int mixRate, QObject *parent)
{
    // Absolute: some decoding backends cannot open a relative path.
    const QString path = filePath.isEmpty() ? filePath : QFileInfo(filePath).absoluteFilePath();
    const AudioFileProblem problem = checkAudioFile(path);
    if (problem != AudioFileProblem::None)
        return new FailedFrameSource(path, mixRate, problem, audioFileLogText(problem), parent);

    // WAV and AIFF go to libsndfile alone. GStreamer guesses past a header it cannot follow and plays
    // whatever bytes it lands on (an fmt chunk of odd size became two seconds of full-scale noise);
    // libsndfile reads the header exactly, and refuses one that contradicts itself or the file.
    const AudioFileKind kind = audioFileKind(path);
    auto reader = std::make_unique<PcmFileReader>();
    const bool opened = reader->open(path);
    if (opened && reader->isPcm()) {
        if (reader->frames() == 0)
            return new FailedFrameSource(path, mixRate, AudioFileProblem::Empty, audioFileLogText(AudioFileProblem::Empty),
                                         parent);
        return new PcmFrameSource(path, mixRate, std::move(reader), parent);
    }
    if (isPcmContainer(kind)) {
        const QString why = opened ? QStringLiteral("an encoding libsndfile does not read") : reader->errorText();
        qCDebug(lcAudio).noquote() << ">>> AUDIO HEADER REFUSED" << path << why;
        return new FailedFrameSource(path, mixRate, opened ? AudioFileProblem::NoDecoder : AudioFileProblem::Damaged,
                                     why, parent);
    }

    // FLAC, Ogg Vorbis, Opus and MP3 are read by libsndfile too: exact lengths (an MP3's encoder delay
    // and padding removed by mpg123), and no decoding pipeline of its own per file, so playing pads add
    // no threads. The content decides, not the name: what libsndfile takes for one of these is read here.
    if (opened && reader->isCompressed())
        return new PcmFrameSource(path, mixRate, std::move(reader), parent);

    // What is left (M4A/AAC and the rest) is GStreamer's: it carries the codecs the system has plugins
    // for. What libsndfile can tell of the file (its channels and rate) is asked for explicitly, so that
    // GStreamer neither mixes the channels down (its own downmix normalises a centre channel 13 dB down)
    // nor resamples: both are done here, the same way for every format.
    int channels = 0;
    int rate = 0;
    if (opened) {
        channels = reader->channels();
        rate = reader->sampleRate();
    }
    reader.reset();
    return new DecoderFrameSource(path, mixRate, kind, channels, rate, parent);
}

qint64 AudioFrameSource::takePending(std::vector<float> &out, qint64 maxFrames)
{
    const qint64 available = qint64(m_pending.size() - m_pendingOffset) / 2;
    const qint64 n = std::min(available, maxFrames);
    if (n > 0) {
        const auto from = m_pending.begin() + qint64(m_pendingOffset);
        out.insert(out.end(), from, from + n * 2);
        m_pendingOffset += size_t(n) * 2;
    }
    if (m_pendingOffset >= m_pending.size()) {
        m_pending.clear();
        m_pendingOffset = 0;
    }
    return std::max<qint64>(n, 0);
}

qint64 AudioFrameSource::keepBeyond(std::vector<float> &out, size_t from, qint64 maxFrames)
{
    const qint64 frames = qint64(out.size() - from) / 2;
    if (frames <= maxFrames)
        return frames;
    const auto beyond = out.begin() + qint64(from) + maxFrames * 2;
    m_pending.insert(m_pending.end(), beyond, out.end());
    out.erase(beyond, out.end());
    return maxFrames;
}

void AudioFrameSource::setDuration(qint64 durationMs)
{
    if (durationMs <= 0 || durationMs == m_durationMs)
        return;
    m_durationMs = durationMs;
    emit durationChanged(durationMs);
}

void AudioFrameSource::finish()
{
    if (m_finished || m_problem != AudioFileProblem::None)
        return;
    m_finished = true;
    emit finished();
}

void AudioFrameSource::fail(AudioFileProblem problem, const QString &detail)
{
    if (m_finished || m_problem != AudioFileProblem::None)
        return;
    m_problem = problem;
    emit failed(problem, detail);
}
