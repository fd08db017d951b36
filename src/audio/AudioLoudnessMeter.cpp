/*
 * Wraps one libebur128 state that lives as long as the meter: add() feeds it and result() queries
 * it without ending the measurement, so more audio may follow.
 */
#include "audio/AudioLoudnessMeter.h"

#include <algorithm>
#include <cmath>

AudioLoudnessMeter::AudioLoudnessMeter(int sampleRate, int channels)
    : m_channels(channels)
{
    // With an unusable rate or channel count the state stays null, and add() and result() then do
    // nothing.
    if (sampleRate > 0 && channels > 0)
        m_state = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate),
                               EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
}

AudioLoudnessMeter::~AudioLoudnessMeter()
{
    if (m_state)
        ebur128_destroy(&m_state);
}

void AudioLoudnessMeter::add(const float *samples, int frames)
{
    if (!m_state || !samples || frames <= 0)
        return;
    if (ebur128_add_frames_float(m_state, samples, size_t(frames)) == EBUR128_SUCCESS)
        m_frames += frames;
}

AudioLoudness AudioLoudnessMeter::result() const
{
    AudioLoudness out;
    if (!m_state || m_frames <= 0)
        return out;
    double integrated = -HUGE_VAL, range = 0.0;
    if (ebur128_loudness_global(m_state, &integrated) != EBUR128_SUCCESS)
        return out;
    // A missing range does not spoil the rest: it becomes 0 and the loudness still counts as
    // measured.
    if (ebur128_loudness_range(m_state, &range) != EBUR128_SUCCESS || !std::isfinite(range))
        range = 0.0;
    double peak = 0.0;
    for (int c = 0; c < m_channels; ++c) {
        double channelPeak = 0.0;
        if (ebur128_true_peak(m_state, unsigned(c), &channelPeak) == EBUR128_SUCCESS)
            peak = std::max(peak, channelPeak);
    }
    out.measured = true;
    out.integratedLufs = std::isfinite(integrated) ? integrated : -HUGE_VAL;
    out.rangeLu = range;
    // The library reports peaks as linear values, so 0.5 becomes about -6 dBTP; zero has no
    // logarithm and stays at -inf.
    out.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10(peak) : -HUGE_VAL;
    return out;
}
