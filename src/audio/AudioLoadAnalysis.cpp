#include "audio/AudioLoadAnalysis.h"

AudioLoadAnalysis::AudioLoadAnalysis(int sampleRate)
    : m_sampleRate(sampleRate)
    , m_loudness(sampleRate, 2)
{
}

void AudioLoadAnalysis::add(const float *stereo, qsizetype frames, qint64 startUs, qint64 durationMs)
{
    m_waveform.addStereo(stereo, frames, startUs, m_sampleRate, durationMs);
    // From the very frames the waveform and the clip are made of: no decode of its own.
    m_loudness.add(stereo, int(frames));
}

AudioAnalysis AudioLoadAnalysis::result(qint64 frames)
{
    AudioAnalysis analysis;
    analysis.waveform = m_waveform.result();
    analysis.frames = frames;
    analysis.sampleRate = m_sampleRate;
    analysis.loudness = m_loudness.result();
    return analysis;
}
