#include "audio/AudioLimiter.h"

#include <algorithm>
#include <cmath>

AudioLimiter::AudioLimiter(int sampleRate, float thresholdDb)
    : m_threshold(std::pow(10.0f, thresholdDb / 20.0f))
    , m_holdFrames(std::max(1, sampleRate / 50))                            // 20 ms
    , m_release(1.0f - std::exp(-1.0f / (0.08f * float(std::max(sampleRate, 1))))) // 80 ms
{
}

void AudioLimiter::process(float *frames, int count)
{
    for (int i = 0; i < count; ++i) {
        float &left = frames[2 * i];
        float &right = frames[2 * i + 1];
        const float peak = std::max(std::fabs(left), std::fabs(right));
        // Not a number stays out of the gain: it would stick there.
        const float needed = peak > m_threshold ? m_threshold / peak : 1.0f;
        if (needed < m_gain) {
            m_gain = needed;
            m_holdLeft = m_holdFrames;
        } else if (m_holdLeft > 0) {
            --m_holdLeft;
        } else if (m_gain < 1.0f) {
            m_gain += (1.0f - m_gain) * m_release;
            if (m_gain > 0.9995f) // the last 0.004 dB at once: unity again, exactly
                m_gain = 1.0f;
            m_gain = std::min(m_gain, needed);
        }
        if (m_gain < 1.0f) {
            left *= m_gain;
            right *= m_gain;
        }
    }
}
