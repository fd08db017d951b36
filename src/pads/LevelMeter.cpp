/*
 * Measures float audio buffers and smooths decibel values with an instant rise and a gradual fall;
 * the smoothing keeps no state, so the caller passes the previous result back in each time.
 */
#include "pads/LevelMeter.h"

#include <cmath>

#include <QAudioBuffer>

bool measureBuffer(const QAudioBuffer &buffer, BufferLevels *out)
{
    const QAudioFormat format = buffer.format();
    if (format.sampleRate() <= 0 || format.channelCount() <= 0 || format.sampleFormat() != QAudioFormat::Float)
        return false;
    const float *data = buffer.constData<float>();
    if (!data)
        return false;
    // Four bytes per float sample: 4096 bytes in stereo make 512 frames.
    const int frames = int(buffer.byteCount() / 4 / format.channelCount());
    return measureFloatSamples(data, frames, format.channelCount(), out);
}

float smoothLevelDb(float previousDb, float newDb)
{
    if (newDb > previousDb)
        return newDb;
    return 0.12f * newDb + 0.88f * previousDb;
}

float smoothGlowDb(float previousGlowDb, float averageDb)
{
    if (averageDb > previousGlowDb)
        return averageDb;
    return 0.9f * previousGlowDb + 0.1f * averageDb;
}
