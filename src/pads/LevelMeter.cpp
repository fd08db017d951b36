#include "pads/LevelMeter.h"

#include <cmath>

#include <QAudioBuffer>

namespace {

float toDb(float value)
{
    return 20.0f * std::log10(std::max(value, 0.00001f));
}

} // namespace

bool measureFloatSamples(const float *samples, int frames, int channels, BufferLevels *out)
{
    if (!samples || frames <= 0 || channels <= 0 || !out)
        return false;

    const int rightChannel = channels >= 2 ? 1 : 0;
    float peak[2] = {0.0f, 0.0f};
    double sumSquares[2] = {0.0, 0.0};
    bool clip[2] = {false, false};
    for (int i = 0; i < frames; ++i) {
        const float *frame = samples + qsizetype(i) * channels;
        const float side[2] = {frame[0], frame[rightChannel]};
        for (int s = 0; s < 2; ++s) {
            const float a = std::fabs(side[s]);
            if (a > peak[s])
                peak[s] = a;
            if (a >= 1.0f)
                clip[s] = true;
            sumSquares[s] += double(side[s]) * side[s];
        }
    }

    float db[2];
    for (int s = 0; s < 2; ++s) {
        const float rms = float(std::sqrt(sumSquares[s] / frames));
        db[s] = toDb(std::max(rms, peak[s]));
    }
    out->leftDb = db[0];
    out->rightDb = db[1];
    out->leftClip = clip[0];
    out->rightClip = clip[1];
    return true;
}

bool measureBuffer(const QAudioBuffer &buffer, BufferLevels *out)
{
    const QAudioFormat format = buffer.format();
    if (format.sampleRate() <= 0 || format.channelCount() <= 0 || format.sampleFormat() != QAudioFormat::Float)
        return false;
    const float *data = buffer.constData<float>();
    if (!data)
        return false;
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
