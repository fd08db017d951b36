#include "audio/AudioBufferPolicy.h"

#include <algorithm>

AudioBufferPolicy::AudioBufferPolicy(int minMs, int maxMs, int stepMs, int calmMs)
    : m_minMs(minMs)
    , m_maxMs(std::max(minMs, maxMs))
    , m_stepMs(std::max(1, stepMs))
    , m_calmMs(std::max(1, calmMs))
    , m_bufferMs(minMs)
{
}

bool AudioBufferPolicy::noteUnderrun(qint64 now, bool grow)
{
    m_calmSince = now;
    if (!grow || m_bufferMs >= m_maxMs)
        return false;
    m_bufferMs = std::min(m_maxMs, m_bufferMs + m_stepMs);
    return true;
}

int AudioBufferPolicy::shrinkTo(qint64 now) const
{
    if (m_bufferMs <= m_minMs || now - m_calmSince < m_calmMs)
        return m_bufferMs;
    const qint64 steps = (now - m_calmSince) / m_calmMs;
    return int(std::max<qint64>(m_minMs, m_bufferMs - steps * m_stepMs));
}

void AudioBufferPolicy::setBufferMs(int ms, qint64 now)
{
    m_bufferMs = std::clamp(ms, m_minMs, m_maxMs);
    m_calmSince = now;
}
