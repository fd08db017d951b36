#include "audio/AudioLevels.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

float toDb(float value)
{
    return 20.0f * std::log10(std::max(value, 0.00001f));
}

#if defined(__SSE2__)
// Interleaved stereo two frames at a time, with the very operations of the plain loop below: each
// side's squares are summed in double in frame order, so the sums are the same to the last bit; a
// peak keeps the larger value as `a > peak` does (a sample that is not a number never enters).
// Returns the frames measured (an odd last one is left to the plain loop).
int addStereoPairs(const float *samples, int frames, float peak[2], double sumSquares[2], bool clip[2])
{
    const int pairs = frames / 2;
    if (pairs == 0)
        return 0;
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 peaks = _mm_setr_ps(peak[0], peak[1], peak[0], peak[1]);
    __m128 clips = _mm_setzero_ps();
    __m128d sums = _mm_loadu_pd(sumSquares);
    for (int i = 0; i < pairs; ++i) {
        const __m128 x = _mm_loadu_ps(samples + size_t(i) * 4); // L0 R0 L1 R1
        const __m128 a = _mm_and_ps(x, absMask);
        peaks = _mm_max_ps(a, peaks); // a > peak ? a : peak, lane by lane
        clips = _mm_or_ps(clips, _mm_cmpge_ps(a, one));
        const __m128d first = _mm_cvtps_pd(x);
        const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(x, x));
        sums = _mm_add_pd(sums, _mm_mul_pd(first, first));
        sums = _mm_add_pd(sums, _mm_mul_pd(second, second));
    }
    alignas(16) float p[4];
    _mm_store_ps(p, peaks);
    peak[0] = std::max(p[0], p[2]);
    peak[1] = std::max(p[1], p[3]);
    const int clipped = _mm_movemask_ps(clips);
    clip[0] = clip[0] || (clipped & 0x5) != 0;
    clip[1] = clip[1] || (clipped & 0xa) != 0;
    _mm_storeu_pd(sumSquares, sums);
    return pairs * 2;
}
#endif

} // namespace

void AudioLevelSum::add(const float *samples, int frames, int channels)
{
    if (!samples || frames <= 0 || channels <= 0)
        return;
    const int rightChannel = channels >= 2 ? 1 : 0;
    int i = 0;
#if defined(__SSE2__)
    if (channels == 2) // what the mixer measures for every voice
        i = addStereoPairs(samples, frames, m_peak, m_sumSquares, m_clip);
#endif
    for (; i < frames; ++i) {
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
