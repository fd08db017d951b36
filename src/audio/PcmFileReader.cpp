#include "audio/PcmFileReader.h"

#include <QFile>

#include <sndfile.h>

namespace {

AudioFrameConverter::Speaker speakerOf(int position)
{
    using S = AudioFrameConverter::Speaker;
    switch (position) {
    case SF_CHANNEL_MAP_LEFT:
    case SF_CHANNEL_MAP_FRONT_LEFT:
        return S::FrontLeft;
    case SF_CHANNEL_MAP_RIGHT:
    case SF_CHANNEL_MAP_FRONT_RIGHT:
        return S::FrontRight;
    case SF_CHANNEL_MAP_CENTER:
    case SF_CHANNEL_MAP_FRONT_CENTER:
    case SF_CHANNEL_MAP_MONO:
        return S::FrontCenter;
    case SF_CHANNEL_MAP_LFE:
        return S::Lfe;
    case SF_CHANNEL_MAP_REAR_LEFT:
        return S::BackLeft;
    case SF_CHANNEL_MAP_REAR_RIGHT:
        return S::BackRight;
    case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        return S::FrontLeftOfCenter;
    case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        return S::FrontRightOfCenter;
    case SF_CHANNEL_MAP_REAR_CENTER:
        return S::BackCenter;
    case SF_CHANNEL_MAP_SIDE_LEFT:
        return S::SideLeft;
    case SF_CHANNEL_MAP_SIDE_RIGHT:
        return S::SideRight;
    default:
        return S::Other;
    }
}

// WAV, AIFF and the other sample containers, whatever their encoding (PCM, float, A-law, ADPCM, GSM
// 6.10...). FLAC, Ogg and MPEG files open in libsndfile too: see isCompressedFormat().
bool isSampleContainer(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_OGG:
    case SF_FORMAT_MPEG:
        return false;
    default:
        return true;
    }
}

// The compressed formats read here rather than by GStreamer: libsndfile gives their exact length and
// samples without a pipeline (and its threads) per file.
bool isCompressedFormat(int format)
{
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
    case SF_FORMAT_MPEG:
        return true;
    case SF_FORMAT_OGG: {
        const int codec = format & SF_FORMAT_SUBMASK;
        return codec == SF_FORMAT_VORBIS || codec == SF_FORMAT_OPUS;
    }
    default:
        return false;
    }
}

// The channel order of Vorbis and of Opus's mapping family 1, which libsndfile does not report: not
// WAV's order, the centre comes second from three channels on.
QVector<AudioFrameConverter::Speaker> vorbisLayout(int channels)
{
    using S = AudioFrameConverter::Speaker;
    switch (channels) {
    case 3:
        return {S::FrontLeft, S::FrontCenter, S::FrontRight};
    case 4:
        return {S::FrontLeft, S::FrontRight, S::BackLeft, S::BackRight};
    case 5:
        return {S::FrontLeft, S::FrontCenter, S::FrontRight, S::BackLeft, S::BackRight};
    case 6:
        return {S::FrontLeft, S::FrontCenter, S::FrontRight, S::BackLeft, S::BackRight, S::Lfe};
    case 7:
        return {S::FrontLeft, S::FrontCenter, S::FrontRight, S::SideLeft, S::SideRight, S::BackCenter, S::Lfe};
    case 8:
        return {S::FrontLeft, S::FrontCenter, S::FrontRight, S::SideLeft, S::SideRight,
                S::BackLeft, S::BackRight, S::Lfe};
    default:
        return {}; // mono and stereo are as in WAV; beyond eight the order is the application's
    }
}

} // namespace

PcmFileReader::~PcmFileReader()
{
    close();
}

bool PcmFileReader::open(const QString &filePath)
{
    close();
    SF_INFO info{};
    m_file = sf_open(QFile::encodeName(filePath).constData(), SFM_READ, &info);
    if (!m_file) {
        m_errorText = QString::fromLocal8Bit(sf_strerror(nullptr));
        return false;
    }
    if (info.channels <= 0 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 768000
        || info.frames < 0) {
        m_errorText = QStringLiteral("implausible header: %1 channels at %2 Hz")
                          .arg(info.channels)
                          .arg(info.samplerate);
        close();
        return false;
    }
    m_channels = info.channels;
    m_sampleRate = info.samplerate;
    m_frames = info.frames;
    m_pcm = isSampleContainer(info.format);
    m_compressed = isCompressedFormat(info.format);
    QVector<int> map(m_channels, SF_CHANNEL_MAP_INVALID);
    if (sf_command(m_file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) == SF_TRUE) {
        for (int position : std::as_const(map))
            m_layout.append(speakerOf(position));
    }
    if (m_layout.isEmpty() && (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG)
        m_layout = vorbisLayout(m_channels);
    return true;
}

void PcmFileReader::close()
{
    if (m_file)
        sf_close(m_file);
    m_file = nullptr;
    m_channels = 0;
    m_sampleRate = 0;
    m_frames = 0;
    m_pcm = false;
    m_compressed = false;
    m_layout.clear();
}

qint64 PcmFileReader::read(float *out, qint64 frames)
{
    if (!m_file || frames <= 0)
        return 0;
    const sf_count_t n = sf_readf_float(m_file, out, frames);
    return n > 0 ? qint64(n) : 0;
}
