/*
 * Passes stereo frames through a circular buffer using two running totals. Their difference is the
 * fill level; each modulo the capacity gives a buffer position. Writer and reader each store only
 * their own total, so neither needs a lock.
 */
#include "audio/AudioRing.h"

#include <algorithm>
#include <cstring>

// At least one frame, because write() and read() divide by the capacity.
AudioRing::AudioRing(int capacityFrames)
    : m_data(size_t(std::max(capacityFrames, 1)) * 2)
    , m_capacity(std::max(capacityFrames, 1))
{
}

int AudioRing::readable() const
{
    return int(m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_acquire));
}

int AudioRing::writable() const
{
    return m_capacity - readable();
}

int AudioRing::write(const float *frames, int count)
{
    const qint64 written = m_written.load(std::memory_order_relaxed);
    const qint64 read = m_read.load(std::memory_order_acquire);
    const int n = std::min(count, m_capacity - int(written - read));
    int done = 0;
    while (done < n) {
        const int at = int((written + done) % m_capacity);
        // Stops at the buffer's end: with capacity 8, position 6 and 5 frames, this copies 2, then
        // 3 from 0.
        const int chunk = std::min(n - done, m_capacity - at);
        std::memcpy(&m_data[size_t(at) * 2], frames + size_t(done) * 2, size_t(chunk) * 2 * sizeof(float));
        done += chunk;
    }
    // Stored after the copy, so a reader that sees the total sees the samples.
    m_written.store(written + n, std::memory_order_release);
    return n;
}

int AudioRing::read(float *out, int count)
{
    const qint64 read = m_read.load(std::memory_order_relaxed);
    const qint64 written = m_written.load(std::memory_order_acquire);
    const int n = std::min(count, int(written - read));
    int done = 0;
    while (done < n) {
        const int at = int((read + done) % m_capacity);
        const int chunk = std::min(n - done, m_capacity - at);
        std::memcpy(out + size_t(done) * 2, &m_data[size_t(at) * 2], size_t(chunk) * 2 * sizeof(float));
        done += chunk;
    }
    // Frees the space only once copied out.
    m_read.store(read + n, std::memory_order_release);
    return n;
}

int AudioRing::skip(int count)
{
    const qint64 read = m_read.load(std::memory_order_relaxed);
    const qint64 written = m_written.load(std::memory_order_acquire);
    const int n = std::min(count, int(written - read));
    m_read.store(read + n, std::memory_order_release);
    return n;
}
