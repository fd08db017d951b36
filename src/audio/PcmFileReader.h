#pragma once

#include <QString>
#include <QVector>

#include "audio/AudioFileProblem.h"
#include "audio/AudioFrameConverter.h"

struct sf_private_tag;

// Reads an audio file through libsndfile: its true channel count, rate, length and channel layout from
// its header, and its frames as interleaved float. libsndfile checks a header against itself and the
// file's size (odd chunk sizes, a data size past the end or not in whole frames) and reads only the
// frames that are there, so a damaged WAV or AIFF is refused or plays what it holds, never as noise.
class PcmFileReader
{
public:
    PcmFileReader() = default;
    ~PcmFileReader();
    PcmFileReader(const PcmFileReader &) = delete;
    PcmFileReader &operator=(const PcmFileReader &) = delete;

    // False when libsndfile cannot read the file; errorText() says why.
    bool open(const QString &filePath);
    void close();

    bool isOpen() const { return m_file != nullptr; }
    int channels() const { return m_channels; }
    int sampleRate() const { return m_sampleRate; }
    qint64 frames() const { return m_frames; }
    // A sample container (WAV, AIFF, AU, CAF...) in any encoding libsndfile reads, not FLAC, Ogg or MP3.
    bool isPcm() const { return m_pcm; }
    // A compressed file libsndfile decodes itself, exactly and gaplessly: FLAC, Ogg Vorbis, Opus and
    // MPEG audio (MP3, through mpg123, which drops the encoder's delay and padding).
    bool isCompressed() const { return m_compressed; }
    QVector<AudioFrameConverter::Speaker> layout() const { return m_layout; }
    QString errorText() const { return m_errorText; }

    // Reads up to `frames` frames into `out` (room for frames x channels floats); 0 at the end.
    qint64 read(float *out, qint64 frames);

private:
    sf_private_tag *m_file = nullptr;
    int m_channels = 0;
    int m_sampleRate = 0;
    qint64 m_frames = 0;
    bool m_pcm = false;
    bool m_compressed = false;
    QVector<AudioFrameConverter::Speaker> m_layout;
    QString m_errorText;
};
