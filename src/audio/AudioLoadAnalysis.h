#pragma once

#include <QtGlobal>

#include <memory>

#include "audio/AudioAnalysis.h"
#include "audio/AudioLoudnessMeter.h"
#include "audio/WaveformAccumulator.h"

// Everything the decoding pass of a load computes from the samples as they go by, on the decoding
// thread: the waveform and, when asked for, the loudness (EBU R128; its true peak costs about twice the
// decoding itself, so unless a normalisation target needs it at once it is measured in a later pass).
// A further measure of the whole file belongs here too, fed from add() and reported in result().
class AudioLoadAnalysis
{
public:
    explicit AudioLoadAnalysis(int sampleRate, bool measureLoudness = true);

    // The next `frames` frames of the pass, interleaved stereo float at the engine's rate (what the mixer
    // plays), starting `startUs` into the file; `durationMs` as the decoder knows it (0 or less: not yet).
    void add(const float *stereo, qsizetype frames, qint64 startUs, qint64 durationMs);
    // The figures of the whole pass, the file's length being `frames` frames at the engine's rate.
    AudioAnalysis result(qint64 frames);

private:
    const int m_sampleRate;
    WaveformAccumulator m_waveform;
    std::unique_ptr<AudioLoudnessMeter> m_loudness; // none: the loudness is left unmeasured
};
