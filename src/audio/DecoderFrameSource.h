#pragma once

#include <memory>
#include <vector>

#include "audio/AudioFileKind.h"
#include "audio/AudioFrameSource.h"

class AudioFrameConverter;
class QAudioBuffer;
class QAudioDecoder;

// A compressed file decoded by QAudioDecoder (GStreamer), converted to the mixer's format here. The
// decoder is asked for the file's own channels and rate where they are known beforehand, for its
// native output otherwise; where that fails on a file of a known kind, once more for stereo at the
// mixing rate (GStreamer then converts). Buffers are taken from the decoder only as they are read, so
// the decoder's own throttling holds a stream's read-ahead.
class DecoderFrameSource : public AudioFrameSource
{
    Q_OBJECT
public:
    DecoderFrameSource(const QString &filePath, int mixRate, AudioFileKind kind, int channels, int sampleRate,
                       QObject *parent = nullptr);
    ~DecoderFrameSource() override;

    void start() override;
    qint64 read(std::vector<float> &out, qint64 maxFrames) override;

private:
    void startDecoder(int channels, int sampleRate);
    void take(const QAudioBuffer &buffer);
    void onFinished();
    void onError();

    const AudioFileKind m_kind;
    int m_channels;
    int m_sampleRate;
    QAudioDecoder *m_decoder = nullptr;
    std::unique_ptr<AudioFrameConverter> m_converter;
    std::vector<float> m_samples; // one buffer as float, its own channels
    bool m_anyBuffer = false;
    bool m_retried = false;
    bool m_decoderDone = false;
};
