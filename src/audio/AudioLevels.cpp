#include "audio/AudioLevels.h"

#include <algorithm>
#include <cmath>

namespace {

float toDb(float value)
{
    return 20.0f * std::log10(std::max(value, 0.00001f));
}

} // namespace

void AudioLevelSum::add(const float *samples, int frames, int channels)
{
    if (!samples || frames <= 0 || channels <= 0)
        return;
    const int rightChannel = channels >= 2 ? 1 : 0;
    for (int i = 0; i < frames; ++i) {
        const float *frame = samples + qsizetype(i) * channels;
        const float side[2] = {frame[0], frame[rightChannel]};
        for (int s = 0; s < 2; ++s) {
            const float a = std::fabs(side[s]);
            if (a > m_peak[s])
                m_peak[s] = a;
            if (a >= 1.0f)
                m_clip[s] = true;
            m_sumSquares[s] += double(side[s]) * side[s];
        }
    }
    m_frames += frames;
}

bool AudioLevelSum::result(BufferLevels *out) const
{
    if (m_frames <= 0 || !out)
        return false;
    float db[2];
    for (int s = 0; s < 2; ++s) {
        const float rms = float(std::sqrt(m_sumSquares[s] / m_frames));
        db[s] = toDb(std::max(rms, m_peak[s]));
    }
    out->leftDb = db[0];
    out->rightDb = db[1];
    out->leftClip = m_clip[0];
    out->rightClip = m_clip[1];
    return true;
}

void AudioLevelSum::clear()
{
    *this = AudioLevelSum();
}

bool measureFloatSamples(const float *samples, int frames, int channels, BufferLevels *out)
{
    if (!samples || frames <= 0 || channels <= 0 || !out)
        return false;
    AudioLevelSum sum;
    sum.add(samples, frames, channels);
    return sum.result(out);
}
