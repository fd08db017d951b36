#pragma once

#include <QCborMap>
#include <QList>
#include <QtGlobal>

#include "audio/AudioLoudness.h"

// What one full decoding pass learns about a file, apart from its samples: the 220-slice peak outline a pad
// draws, the file's length and its loudness. It is what the decode cache keeps per file, so its stored form is a CBOR
// map of named fields: a reader skips the fields it does not know and gives the ones it misses their
// "unknown" value, so entries written by older and newer versions of the program read alike.
struct AudioAnalysis
{
    QList<float> waveform;  // scaled so that the loudest slice is 1; empty when unknown
    qint64 frames = -1;     // length in frames at sampleRate, -1 when unknown
    int sampleRate = 0;     // the rate the frames count at (the engine's)
    AudioLoudness loudness;

    qint64 durationMs() const { return sampleRate > 0 && frames >= 0 ? (frames * 1000 + sampleRate / 2) / sampleRate : 0; }
    // Whether what a pad shows is there: the waveform and the length. The loudness may follow later
    // (it is measured in a pass of its own unless a normalisation target needs it at once).
    bool hasFigures() const { return !waveform.isEmpty() && frames >= 0 && sampleRate > 0; }
    // Whether every figure, the loudness too, is there.
    bool isComplete() const { return hasFigures() && loudness.measured; }

    QCborMap toCbor() const;
    static AudioAnalysis fromCbor(const QCborMap &map);
};
