#pragma once

#include <QString>
#include <QVector>

#include "audio/AudioLoudness.h"

// Decoded audio of one source in the mixer's format (interleaved stereo float at the mixing rate): the
// start of the file, or the whole of a short one. Never changed once it is shared with the mixer; a
// later, longer or more complete clip replaces it.
struct AudioClip
{
    QString filePath;
    QVector<float> samples;
    qint64 totalFrames = -1; // length of the whole source once known, else -1
    AudioLoudness loudness;  // measured in the load pass, on the clip of the finished load

    qint64 frames() const { return samples.size() / 2; }
    bool isComplete() const { return totalFrames >= 0 && frames() >= totalFrames; }
};
