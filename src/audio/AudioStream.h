#pragma once

#include <QString>

#include <atomic>

#include "audio/AudioFileIdentity.h"
#include "audio/AudioRing.h"

// The rest of a source beyond its clip, decoded while a voice plays it. The decoding thread fills the
// ring with the frames from `startFrame` to the end of the file and, while the voice loops, again from
// `loopStartFrame` to the end, pass after pass; the mixer reads them in that order.
class AudioStream
{
public:
    AudioStream(const QString &filePath, qint64 startFrame, qint64 loopStartFrame, int capacityFrames);

    const QString filePath;
    const qint64 startFrame;
    const qint64 loopStartFrame;
    AudioRing ring;

    std::atomic<bool> looping{false};     // set by the player: decode another pass after this one
    std::atomic<qint64> passFrames{-1};   // frames in the whole file, once a pass has ended
    std::atomic<bool> failed{false};      // the decoder gave up; what the ring holds is all there is
    std::atomic<bool> cancelled{false};   // the voice let go of it; the decoder stops

    // The file as it was when its start was decoded, set before the stream is started. A pass never
    // reads another file (a later pass that finds one gives up), nor one cut or rewritten in place.
    AudioFileIdentity identity;
    std::atomic<bool> changed{false};     // with `failed`: it gave up because the file changed
};
