#include "audio/AudioLimiter.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

AudioLimiter::AudioLimiter(int sampleRate, float thresholdDb)
    : m_threshold(std::pow(10.0f, thresholdDb / 20.0f))
    , m_holdFrames(std::max(1, sampleRate / 50))                            // 20 ms
    , m_release(1.0f - std::exp(-1.0f / (0.08f * float(std::max(sampleRate, 1))))) // 80 ms
{
}

bool AudioLimiter::anyAbove(const float *frames, int count) const
{
    const int samples = count * 2;
    int j = 0;
#if defined(__SSE2__)
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 threshold = _mm_set1_ps(m_threshold);
    __m128 above = _mm_setzero_ps();
    for (; j + 4 <= samples; j += 4)
        above = _mm_or_ps(above, _mm_cmpgt_ps(_mm_and_ps(_mm_loadu_ps(frames + j), absMask), threshold));
    if (_mm_movemask_ps(above) != 0)
        return true;
#endif
    for (; j < samples; ++j) {
        if (std::fabs(frames[j]) > m_threshold)
            return true;
    }
    return false;
}

void AudioLimiter::process(float *frames, int count)
{
    // At unity and not holding, a block with no sample above the threshold changes nothing, neither
    // the samples nor the state: the frame-by-frame pass below is only needed when it would.
    if (m_gain == 1.0f && m_holdLeft == 0 && !anyAbove(frames, count))
        return;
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
