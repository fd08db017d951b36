#include "audio/AudioLoadAnalysis.h"

AudioLoadAnalysis::AudioLoadAnalysis(int sampleRate)
    : m_sampleRate(sampleRate)
{
}

void AudioLoadAnalysis::add(const float *stereo, qsizetype frames, qint64 startUs, qint64 durationMs)
{
    m_waveform.addStereo(stereo, frames, startUs, m_sampleRate, durationMs);
}

AudioAnalysis AudioLoadAnalysis::result(qint64 frames)
{
    AudioAnalysis analysis;
    analysis.waveform = m_waveform.result();
    analysis.frames = frames;
    analysis.sampleRate = m_sampleRate;
    return analysis;
}
