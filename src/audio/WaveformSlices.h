#pragma once

#include <QList>
#include <QtGlobal>

class QAudioBuffer;

// The arithmetic of a pad's waveform: which of the equal time slices a decoded frame falls in, the
// running maximum per slice, and the final scaling so the loudest slice is 1.

constexpr int WaveformSliceCount = 220;

// Slice of frame `frameIndex` of a buffer that starts at `startUs` (microseconds), for a file of
// `durationMs`: (S + i * 1000000 / R) * slices / (D * 1000) in 64-bit integers, the division by the
// rate first (a rate below 2 counts as 1). 0 while the duration is unknown or the start negative;
// limited to 0..slices-1.
int waveformSliceOf(qint64 startUs, qint64 frameIndex, int sampleRate, qint64 durationMs,
                    int sliceCount = WaveformSliceCount);

// The largest absolute sample (over channels) of each frame of `buffer`; none for a buffer that is
// invalid or empty.
QList<float> waveformFrameValues(const QAudioBuffer &buffer);

// Raises each slice of `peaks` to the largest of `values` that fall in it, value i being frame i of a
// buffer that starts at `startUs` at `sampleRate`. `peaks` must hold the slices.
void accumulateWaveformValues(QList<float> &peaks, const QList<float> &values, qint64 startUs, int sampleRate,
                              qint64 durationMs);

// The same for interleaved stereo float frames, each frame's value being the larger of |left| and |right|,
// without a list of values: the slices are found a run of frames at a time, with the arithmetic of
// waveformSliceOf, so every frame lands exactly where waveformSliceOf puts it.
void accumulateWaveformStereo(QList<float> &peaks, const float *stereo, qsizetype frames, qint64 startUs,
                              int sampleRate, qint64 durationMs);

// Both of the above for one buffer: each slice raised to the loudest of the buffer's frames in it.
void accumulateWaveformPeaks(QList<float> &peaks, const QAudioBuffer &buffer, qint64 durationMs);

// `peaks` divided by their largest value and limited to 0..1; unchanged when that value is 0.
QList<float> scaleWaveformPeaks(const QList<float> &peaks);
