#pragma once

#include <QtGlobal>

#include <atomic>
#include <vector>

// A ring of interleaved stereo float frames between exactly one writing and one reading thread.
// Neither side ever waits: a full ring takes fewer frames, an empty one gives fewer.
class AudioRing
{
public:
    explicit AudioRing(int capacityFrames);

    int capacity() const { return m_capacity; }
    int readable() const;
    int writable() const;
    qint64 readTotal() const { return m_read.load(std::memory_order_acquire); } // frames read so far

    // Both return the number of frames actually moved.
    int write(const float *frames, int count);
    int read(float *out, int count);
    int skip(int count);

private:
    std::vector<float> m_data;
    int m_capacity;
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_read{0};
};
