#pragma once

#include <QtGlobal>

#include "audio/AudioAnalysis.h"
#include "audio/WaveformAccumulator.h"

class QAudioBuffer;

// Everything the one decoding pass of a load computes from the samples as they go by, on the decoding
// thread: the waveform today. A further measure of the whole file (its loudness, say) belongs here too,
// fed from add() and reported in result(), so the file is still decoded once.
class AudioLoadAnalysis
{
public:
    explicit AudioLoadAnalysis(int sampleRate);

    // One decoded buffer, as the decoder gave it; `stereo` holds the same frames converted to the
    // engine's interleaved stereo float (null when the conversion was not made, then the buffer is read).
    void add(const QAudioBuffer &buffer, const float *stereo, qsizetype frames, qint64 durationMs);
    // The figures of the whole pass, the file's length being `frames` frames at the engine's rate.
    AudioAnalysis result(qint64 frames);

private:
    const int m_sampleRate;
    WaveformAccumulator m_waveform;
};
