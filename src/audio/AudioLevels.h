#pragma once

#include <QMetaType>
#include <QtGlobal>

// The level of one stretch of audio as a pad meters it, and the sum that builds it up sample by
// sample wherever the samples are (the mixer measures each voice this way, a pad measures a buffer).

// The lowest level a stretch can measure: a value of 0.00001 (digital silence) is -100 dB.
constexpr float LevelFloorDb = -100.0f;

struct BufferLevels {
    float leftDb = LevelFloorDb;
    float rightDb = LevelFloorDb;
    bool leftClip = false;
    bool rightClip = false;
};
Q_DECLARE_METATYPE(BufferLevels)

// Per side the larger of RMS and peak in dB relative to full scale (floor -100 dB), and whether any
// sample reached |1.0|. One channel counts for both sides; with more, channel 0 is left and channel 1
// right, the rest are ignored. Frames may arrive in any number of pieces: the result is the same as
// for one piece holding them all.
class AudioLevelSum
{
public:
    void add(const float *samples, int frames, int channels);
    int frames() const { return m_frames; }
    // False (and `out` untouched) while nothing was added.
    bool result(BufferLevels *out) const;
    void clear();

private:
    int m_frames = 0;
    float m_peak[2] = {0.0f, 0.0f};
    double m_sumSquares[2] = {0.0, 0.0};
    bool m_clip[2] = {false, false};
};

// Measures one piece of interleaved float samples; false (and `out` untouched) when there is nothing
// to measure.
bool measureFloatSamples(const float *samples, int frames, int channels, BufferLevels *out);
