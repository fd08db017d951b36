#pragma once

class QAudioBuffer;

// Level measurement of one audio buffer as a pad meters what it plays, and the smoothing of the
// values that the meter and the pad's glow show. Plain functions so they can be fed numbers.

// The lowest level a buffer can measure: a value of 0.00001 (digital silence) is -100 dB.
constexpr float LevelFloorDb = -100.0f;

struct BufferLevels {
    float leftDb = LevelFloorDb;
    float rightDb = LevelFloorDb;
    bool leftClip = false;
    bool rightClip = false;
};

// Measures interleaved float samples: per side the larger of RMS and peak in dB relative to full
// scale (floor -100 dB), and whether any sample reached |1.0|. One channel counts for both sides;
// with more, channel 0 is left and channel 1 right, the rest are ignored. False (and `out` untouched)
// when there is nothing to measure.
bool measureFloatSamples(const float *samples, int frames, int channels, BufferLevels *out);

// The same for a buffer: only QAudioFormat::Float buffers with a sample rate, channels and at least
// one frame are measured; others return false.
bool measureBuffer(const QAudioBuffer &buffer, BufferLevels *out);

// Meter smoothing per buffer: a louder value is taken at once, a quieter one moves 12 % of the way.
float smoothLevelDb(float previousDb, float newDb);

// Glow smoothing per buffer from the average of both smoothed sides: rises at once, falls by 10 %.
float smoothGlowDb(float previousGlowDb, float averageDb);
