#include "audio/AudioLoadAnalysis.h"

AudioLoadAnalysis::AudioLoadAnalysis(int sampleRate, bool measureLoudness)
    : m_sampleRate(sampleRate)
    , m_loudness(measureLoudness ? std::make_unique<AudioLoudnessMeter>(sampleRate, 2) : nullptr)
{
}

void AudioLoadAnalysis::add(const float *stereo, qsizetype frames, qint64 startUs, qint64 durationMs)
{
    m_waveform.addStereo(stereo, frames, startUs, m_sampleRate, durationMs);
    // From the very frames the waveform and the clip are made of: no decode of its own.
    if (m_loudness)
        m_loudness->add(stereo, int(frames));
}

AudioAnalysis AudioLoadAnalysis::result(qint64 frames)
{
    AudioAnalysis analysis;
    analysis.waveform = m_waveform.result();
    analysis.frames = frames;
    analysis.sampleRate = m_sampleRate;
    if (m_loudness)
        analysis.loudness = m_loudness->result();
    return analysis;
}
