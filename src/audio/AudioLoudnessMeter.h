#pragma once

#include <ebur128.h>

#include "audio/AudioLoudness.h"

// Measures integrated loudness, loudness range and true peak of interleaved float audio with
// libebur128, fed piece by piece as a file is decoded.
class AudioLoudnessMeter
{
public:
    AudioLoudnessMeter(int sampleRate, int channels);
    ~AudioLoudnessMeter();
    AudioLoudnessMeter(const AudioLoudnessMeter &) = delete;
    AudioLoudnessMeter &operator=(const AudioLoudnessMeter &) = delete;

    void add(const float *samples, int frames);
    // What was fed so far; `measured` is false when nothing was fed or the library failed.
    AudioLoudness result() const;

private:
    ebur128_state *m_state = nullptr;
    const int m_channels;
    long long m_frames = 0;
};
