#pragma once

#include "audio/AudioLevels.h"

class QAudioBuffer;

// Level measurement of one audio buffer as a pad meters what it plays (BufferLevels and
// measureFloatSamples come from the engine, which measures the same way), and the smoothing of the
// values that the meter and the pad's glow show. Plain functions so they can be fed numbers.

// A buffer: only QAudioFormat::Float buffers with a sample rate, channels and at least
// one frame are measured; others return false.
bool measureBuffer(const QAudioBuffer &buffer, BufferLevels *out);

// Meter smoothing per buffer: a louder value is taken at once, a quieter one moves 12 % of the way.
float smoothLevelDb(float previousDb, float newDb);

// Glow smoothing per buffer from the average of both smoothed sides: rises at once, falls by 10 %.
float smoothGlowDb(float previousGlowDb, float averageDb);
