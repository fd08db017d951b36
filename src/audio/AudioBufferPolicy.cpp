/*
 * Holds one buffer size between floor and ceiling, raised by noteUnderrun and lowered only when
 * the caller passes a size, such as shrinkTo's answer, to setBufferMs.
 */
#include "audio/AudioBufferPolicy.h"

#include <algorithm>

AudioBufferPolicy::AudioBufferPolicy(int minMs, int maxMs, int stepMs, int calmMs, int burstMs)
    : m_minMs(minMs)
    , m_maxMs(std::max(minMs, maxMs))
    , m_stepMs(std::max(1, stepMs))
    , m_calmMs(std::max(1, calmMs))
    , m_burstMs(std::max(0, burstMs))
    , m_bufferMs(minMs)
{
}

bool AudioBufferPolicy::noteUnderrun(qint64 now, bool grow)
{
    // The calm restarts even when the buffer does not grow.
    m_calmSince = now;
    // Compared before m_lastUnderrun is overwritten. With a burst time set, the first underrun
    // never counts as in a burst.
    const bool inBurst = m_burstMs == 0 || (m_lastUnderrun >= 0 && now - m_lastUnderrun <= m_burstMs);
    m_lastUnderrun = now;
    if (!grow || !inBurst || m_bufferMs >= m_maxMs)
        return false;
    m_bufferMs = std::min(m_maxMs, m_bufferMs + m_stepMs);
    return true;
}

int AudioBufferPolicy::shrinkTo(qint64 now) const
{
    if (m_bufferMs <= m_minMs || now - m_calmSince < m_calmMs)
        return m_bufferMs;
    // Whole spells only: with calm 1000 and step 10, 3500 ms take 80 down to 50.
    const qint64 steps = (now - m_calmSince) / m_calmMs;
    return int(std::max<qint64>(m_minMs, m_bufferMs - steps * m_stepMs));
}

void AudioBufferPolicy::setBufferMs(int ms, qint64 now)
{
    m_bufferMs = std::clamp(ms, m_minMs, m_maxMs);
    m_calmSince = now;
}
