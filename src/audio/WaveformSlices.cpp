/*
 * Assigns decoded frames to equal time slices and keeps the largest absolute sample of each. Two
 * routes give the same peaks: one reduces a buffer to a value per frame and places each value, the
 * other walks stereo frames in runs that share a slice. Both depend on the rounding in
 * waveformSliceOf(), so a change there must be matched in the boundary arithmetic of
 * accumulateWaveformStereo(). The caller owns the peaks, which are only ever raised until scaling
 * returns a separate list.
 */
#include "audio/WaveformSlices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QAudioBuffer>

int waveformSliceOf(qint64 startUs, qint64 frameIndex, int sampleRate, qint64 durationMs, int sliceCount)
{
    if (durationMs <= 0 || startUs < 0 || sliceCount <= 0)
        return 0;
    const qint64 rate = sampleRate < 2 ? 1 : sampleRate;
    const qint64 frameUs = frameIndex * 1000000 / rate;
    // With 220 slices over 10000 ms, frame 24000 at 48000 Hz of a buffer starting at 1000000 us
    // lies at 1500000 us: 1500000 * 220 / 10000000 = slice 33.
    const qint64 slice = (startUs + frameUs) * sliceCount / (durationMs * 1000);
    // Frames beyond the stated duration count towards the last slice.
    return int(std::clamp<qint64>(slice, 0, sliceCount - 1));
}

QList<float> waveformFrameValues(const QAudioBuffer &buffer)
{
    QList<float> values;
    if (!buffer.isValid())
        return values;
    const QAudioFormat format = buffer.format();
    const int channels = format.channelCount();
    const int bytesPerFrame = format.bytesPerFrame();
    const qsizetype frames = buffer.frameCount();
    if (channels <= 0 || frames <= 0 || bytesPerFrame <= 0)
        return values;

    const int bytesPerSample = format.bytesPerSample();
    const char *data = buffer.constData<char>();
    const bool isFloat = format.sampleFormat() == QAudioFormat::Float;
    values.resize(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        // In 16-bit stereo, frame 3 starts at byte 12 and its right sample at byte 14.
        const char *frame = data + i * bytesPerFrame;
        float value = 0.0f;
        for (int c = 0; c < channels; ++c) {
            const char *sample = frame + c * bytesPerSample;
            float v;
            if (isFloat) {
                std::memcpy(&v, sample, sizeof v); // what normalizedSampleValue gives for float
            } else {
                v = format.normalizedSampleValue(sample);
            }
            // `value` comes first on purpose: comparing with NaN is false, so a NaN sample leaves
            // the maximum as it was.
            value = std::max(value, std::fabs(v));
        }
        values[i] = value;
    }
    return values;
}

void accumulateWaveformValues(QList<float> &peaks, const QList<float> &values, qint64 startUs, int sampleRate,
                              qint64 durationMs)
{
    const int sliceCount = int(peaks.size());
    if (sliceCount == 0)
        return;
    // Taken once before the loop, so a shared list is detached here and not checked again for each
    // frame.
    float *slices = peaks.data();
    for (qsizetype i = 0; i < values.size(); ++i) {
        const int slice = waveformSliceOf(startUs, i, sampleRate, durationMs, sliceCount);
        if (values.at(i) > slices[slice])
            slices[slice] = values.at(i);
    }
}

void accumulateWaveformStereo(QList<float> &peaks, const float *stereo, qsizetype frames, qint64 startUs,
                              int sampleRate, qint64 durationMs)
{
    const int sliceCount = int(peaks.size());
    if (sliceCount == 0 || frames <= 0)
        return;
    float *slices = peaks.data();
    const auto valueAt = [stereo](qsizetype i) {
        float value = 0.0f;
        value = std::max(value, std::fabs(stereo[2 * i]));
        value = std::max(value, std::fabs(stereo[2 * i + 1]));
        return value;
    };
    if (durationMs <= 0 || startUs < 0) {
        // Every frame in slice 0, as waveformSliceOf says.
        for (qsizetype i = 0; i < frames; ++i)
            slices[0] = std::max(slices[0], valueAt(i));
        return;
    }
    const qint64 rate = sampleRate < 2 ? 1 : sampleRate;
    const qint64 span = durationMs * 1000; // microseconds of the whole file
    qsizetype i = 0;
    while (i < frames) {
        const int slice = waveformSliceOf(startUs, i, sampleRate, durationMs, sliceCount);
        qsizetype end = frames;
        // The last slice has no upper boundary and takes all remaining frames, as the limit in
        // waveformSliceOf() does.
        if (slice < sliceCount - 1) {
            // The first frame of the next slice: the smallest j with
            // (startUs + j * 1000000 / rate) * sliceCount >= (slice + 1) * span.
            const qint64 boundaryUs = ((slice + 1) * span + sliceCount - 1) / sliceCount - startUs;
            // Both divisions round up because waveformSliceOf() rounds down. For 3 slices over
            // 1000 ms at 44100 Hz from 0, slice 1 begins at 333334 us and j is 14701: frame 14700
            // lies at 333333 us, still in slice 0.
            const qint64 j = boundaryUs <= 0 ? 0 : (boundaryUs * rate + 999999) / 1000000;
            // At least one frame per run, so the loop always advances, and none past the buffer.
            end = qsizetype(std::clamp<qint64>(j, i + 1, frames));
        }
        float top = slices[slice];
        for (; i < end; ++i) {
            const float v = valueAt(i);
            if (v > top)
                top = v;
        }
        slices[slice] = top;
    }
}

void accumulateWaveformPeaks(QList<float> &peaks, const QAudioBuffer &buffer, qint64 durationMs)
{
    if (peaks.isEmpty())
        return;
    // An invalid buffer yields no values, so its start and rate are not used for placing anything.
    accumulateWaveformValues(peaks, waveformFrameValues(buffer), buffer.startTime(), buffer.format().sampleRate(),
                             durationMs);
}

QList<float> scaleWaveformPeaks(const QList<float> &peaks)
{
    QList<float> scaled = peaks;
    float largest = 0.0f;
    for (float v : scaled)
        largest = std::max(largest, v);
    // Skips silence, which would divide by 0. Otherwise peaks of 0.1 and 0.4 become 0.25 and 1.
    if (largest > 0.0f) {
        for (float &v : scaled)
            v = std::clamp(v / largest, 0.0f, 1.0f);
    }
    return scaled;
}
