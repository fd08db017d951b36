/*
 * Both counters only grow and are reduced modulo the capacity to find a slot, so their difference
 * is the fill level and a full ring is never mistaken for an empty one.
 */
#include "audio/AudioLevelRing.h"

#include <algorithm>

AudioLevelRing::AudioLevelRing(int capacity)
    : m_data(size_t(std::max(capacity, 1)))
{
}

int AudioLevelRing::readable() const
{
    return int(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
}

bool AudioLevelRing::write(const BufferLevels &levels)
{
    const qint64 written = m_written.load(std::memory_order_relaxed);
    if (written - m_read.load(std::memory_order_acquire) >= qint64(m_data.size()))
        return false;
    m_data[size_t(written % qint64(m_data.size()))] = levels;
    // Stored after the record is copied, so a reader that sees the new count also sees the record.
    m_written.store(written + 1, std::memory_order_release);
    return true;
}

int AudioLevelRing::read(BufferLevels *out, int count)
{
    const qint64 read = m_read.load(std::memory_order_relaxed);
    const int n = std::min<qint64>(count, m_written.load(std::memory_order_acquire) - read);
    for (int i = 0; i < n; ++i)
        out[i] = m_data[size_t((read + i) % qint64(m_data.size()))];
    m_read.store(read + n, std::memory_order_release);
    return std::max(n, 0);
}
