#pragma once

#include <QtGlobal>

#include <atomic>
#include <vector>

#include "audio/AudioLevels.h"

// The levels of one voice, one record per metering block, from the mixing thread (the only writer)
// to the GUI thread (the only reader). Neither side waits: when the reader falls behind, the newest
// records are dropped, which only costs the meter a moment.
class AudioLevelRing
{
public:
    explicit AudioLevelRing(int capacity);

    int readable() const;
    bool write(const BufferLevels &levels);
    int read(BufferLevels *out, int count);

private:
    std::vector<BufferLevels> m_data;
    std::atomic<qint64> m_written{0};
    std::atomic<qint64> m_read{0};
};
