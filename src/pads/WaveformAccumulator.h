#pragma once

#include <QList>
#include <QtGlobal>

#include "pads/WaveformSlices.h"

class QAudioBuffer;

// Gathers the slice maxima of one decoding pass. Decoders often learn a file's length only after the
// first buffers: until then the frames are kept in 1 ms buckets and put into their slices once the
// length is known (or, when it never is, from the length of what was decoded), so the start of a file
// does not all pile up in the first slice.
class WaveformAccumulator
{
public:
    explicit WaveformAccumulator(int sliceCount = WaveformSliceCount);

    void reset();
    void addBuffer(const QAudioBuffer &buffer, qint64 durationMs);
    // The slices scaled so that the loudest is 1.
    QList<float> result();

    const QList<float> &peaks() const { return m_peaks; }

private:
    void placeEarlyFrames(qint64 durationMs);

    int m_sliceCount;
    QList<float> m_peaks;
    QList<float> m_early; // per millisecond, while the duration is unknown
    qint64 m_endUs = 0;   // end of the last frame seen
};
