#pragma once

#include <QList>
#include <QtGlobal>

#include "audio/WaveformSlices.h"

class QAudioBuffer;

// Gathers the slice maxima of one decoding pass. Decoders often learn a file's length only after the
// first buffers: until then each frame's loudest value is kept with its buffer's start and rate, and
// put into its slice once the length is known (or, when it never is, from the length of what was
// decoded), exactly where it would have gone had the length been known from the start. (Past the
// first EarlyFrameLimit seconds without a length, frames are kept by the millisecond.)
class WaveformAccumulator
{
public:
    explicit WaveformAccumulator(int sliceCount = WaveformSliceCount);

    void reset();
    void addBuffer(const QAudioBuffer &buffer, qint64 durationMs);
    // The same for `frames` interleaved stereo float frames at `sampleRate` that start at `startUs`: what
    // addBuffer gives for a stereo float buffer, without a copy once the length is known.
    void addStereo(const float *stereo, qsizetype frames, qint64 startUs, int sampleRate, qint64 durationMs);
    // The slices scaled so that the loudest is 1.
    QList<float> result();

    const QList<float> &peaks() const { return m_peaks; }

    static constexpr int EarlyFrameLimit = 10; // seconds

private:
    struct EarlyBuffer {
        qint64 startUs; // as the buffer gives it
        int sampleRate;
        QList<float> values; // per frame, the loudest over its channels
    };

    void placeEarlyFrames(qint64 durationMs);
    // What both add* share once the frames are known; `values` may be empty when `stereo` is given.
    void add(const QList<float> &values, const float *stereo, qsizetype frames, qint64 startUs, int sampleRate,
             qint64 durationMs);

    int m_sliceCount;
    QList<float> m_peaks;
    QList<EarlyBuffer> m_early; // while the duration is unknown
    qint64 m_earlyFrames = 0;
    QList<float> m_earlyMs;     // per millisecond, past the limit
    qint64 m_endUs = 0;         // end of the last frame seen
};
