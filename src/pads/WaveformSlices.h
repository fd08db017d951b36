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

// Raises each slice of `peaks` to the largest absolute sample (over channels) of the buffer's frames
// that fall in it. Buffers that are invalid or empty are skipped. `peaks` must hold the slices.
void accumulateWaveformPeaks(QList<float> &peaks, const QAudioBuffer &buffer, qint64 durationMs);

// `peaks` divided by their largest value and limited to 0..1; unchanged when that value is 0.
QList<float> scaleWaveformPeaks(const QList<float> &peaks);
