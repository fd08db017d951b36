#include "audio/AudioLoadAnalysis.h"

#include <QAudioBuffer>

AudioLoadAnalysis::AudioLoadAnalysis(int sampleRate)
    : m_sampleRate(sampleRate)
{
}

void AudioLoadAnalysis::add(const QAudioBuffer &buffer, const float *stereo, qsizetype frames, qint64 durationMs)
{
    const QAudioFormat format = buffer.format();
    // The outline is that of the buffer's own values: straight from stereo float, else read from the buffer
    // (other formats and channel counts scale and combine their values their own way).
    if (stereo && format.sampleFormat() == QAudioFormat::Float && format.channelCount() == 2)
        m_waveform.addStereo(stereo, frames, buffer.startTime(), format.sampleRate(), durationMs);
    else
        m_waveform.addBuffer(buffer, durationMs);
}

AudioAnalysis AudioLoadAnalysis::result(qint64 frames)
{
    AudioAnalysis analysis;
    analysis.waveform = m_waveform.result();
    analysis.frames = frames;
    analysis.sampleRate = m_sampleRate;
    return analysis;
}
