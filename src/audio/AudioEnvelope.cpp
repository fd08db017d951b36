/*
 * Scales interleaved stereo by two factors: a gain that ramps linearly and a fade whose linear
 * phase is shaped by a sine. The setters store a target and a step per frame; apply() advances
 * both and keeps them between calls, so a ramp or fade can span many blocks. The sign of
 * m_fadeStep carries the fade's state, and it stays negative after a fade-out ends, so later
 * blocks are zeroed until reset() or startFadeIn().
 */
#include "audio/AudioEnvelope.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr double HalfPi = 1.57079632679489661923;
}

void AudioEnvelope::reset(float gain, int fadeInFrames)
{
    m_gain = m_target = gain;
    m_gainStep = 0.0f;
    m_rampLeft = 0;
    if (fadeInFrames > 0) {
        m_fade = 0.0;
        m_fadeStep = 1.0 / fadeInFrames;
    } else {
        m_fade = 1.0;
        m_fadeStep = 0.0;
    }
}

void AudioEnvelope::setGain(float gain, int rampFrames)
{
    m_target = gain;
    if (rampFrames <= 0) {
        m_gain = gain;
        m_rampLeft = 0;
        m_gainStep = 0.0f;
        return;
    }
    m_rampLeft = rampFrames;
    // Starts from the gain reached so far, so a ramp replacing an unfinished one makes no jump:
    // 0.5 to 1.0 over 100 frames is 0.005 a frame.
    m_gainStep = (gain - m_gain) / float(rampFrames);
}

void AudioEnvelope::startFadeOut(int frames)
{
    m_fadeStep = -m_fade / double(std::max(frames, 1));
    // From silence the division gives a zero step, which apply() would take for steady; -1 keeps
    // the fade-out state.
    if (m_fade <= 0.0)
        m_fadeStep = -1.0;
}

void AudioEnvelope::startFadeIn(int frames)
{
    m_fade = 0.0;
    m_fadeStep = 1.0 / double(std::max(frames, 1));
}

double AudioEnvelope::fadeFactor() const
{
    return m_fade >= 1.0 ? 1.0 : std::sin(std::max(m_fade, 0.0) * HalfPi);
}

int AudioEnvelope::apply(float *stereo, int frames)
{
    if (m_rampLeft == 0 && m_fadeStep == 0.0) {
        // Steady: one factor for the whole block.
        const float factor = m_gain * float(fadeFactor());
        if (factor != 1.0f) {
            for (int j = 0; j < frames * 2; ++j)
                stereo[j] *= factor;
        }
        return frames;
    }
    for (int i = 0; i < frames; ++i) {
        if (m_fadeStep < 0.0 && m_fade <= 0.0) {
            std::memset(stereo + size_t(i) * 2, 0, size_t(frames - i) * 2 * sizeof(float));
            return i;
        }
        const float factor = m_gain * float(fadeFactor());
        stereo[2 * i] *= factor;
        stereo[2 * i + 1] *= factor;
        if (m_rampLeft > 0) {
            // The last step takes the target itself, so rounding errors summed over the ramp do
            // not remain.
            m_gain = --m_rampLeft == 0 ? m_target : m_gain + m_gainStep;
        }
        if (m_fadeStep != 0.0) {
            // Advanced after scaling: a fade-in over 4 frames uses phases 0, 0.25, 0.5 and 0.75,
            // then is full.
            m_fade += m_fadeStep;
            // Within half a step of the end counts as there: rounding must not add or lose a frame.
            if (m_fadeStep > 0.0 && m_fade >= 1.0 - m_fadeStep * 0.5) {
                m_fade = 1.0;
                m_fadeStep = 0.0;
            } else if (m_fadeStep < 0.0 && m_fade < -m_fadeStep * 0.5) {
                m_fade = 0.0; // silent from the next frame on
            }
        }
    }
    return frames;
}
