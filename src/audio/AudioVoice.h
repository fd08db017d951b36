#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

#include "audio/AudioClip.h"
#include "audio/AudioEnvelope.h"
#include "audio/AudioLevelRing.h"
#include "audio/AudioLevels.h"
#include "audio/AudioRing.h"
#include "audio/AudioStream.h"

// One player's voice inside the mixer. The plain members belong to the mixing thread alone (it
// changes them only through commands); the atomics are what the GUI thread reads back.
struct AudioVoice
{
    std::shared_ptr<const AudioClip> clip;
    std::shared_ptr<AudioStream> stream;
    std::shared_ptr<AudioRing> tap;
    std::shared_ptr<AudioLevelRing> levels; // the voice's meter, one record per metering block
    AudioLevelSum levelSum;                 // the metering block being measured
    qint64 pos = 0;        // next frame to mix
    qint64 streamPos = 0;  // file frame of the next frame in the stream's ring
    qint64 firstHeard = 0; // where this run started; nothing earlier was heard in the first pass
    int loops = 1;         // passes to play, QMediaPlayer::Infinite (-1) for endless
    int passes = 0;        // passes completed in this run
    qint64 played = 0;      // frames mixed since this run started (or since the last seek)
    qint64 heardPlayed = 0; // of those, the ones that have reached the output
    bool playing = false;
    bool listed = false;   // in the mixer's list of live voices
    quint32 gen = 0;

    // Level, fades and the part of the file that plays.
    AudioEnvelope envelope;
    qint64 trimStart = 0;  // first frame of every pass
    qint64 trimEnd = 0;    // frame where a pass ends, 0 for the file's end
    // A playlist's next step, started sample-exactly from this voice's end: `followOffset` frames after
    // it (a gap) or, when negative, that many frames before it, with the two crossfading.
    AudioVoice *follower = nullptr;
    qint64 followOffset = 0;
    bool armed = false;    // waits to be started by the voice it follows
    qint64 delay = 0;      // frames of silence before it sounds (a gap after the voice it followed)
    quint64 block = 0;     // the last block of the mix it was rendered into

    std::atomic<qint64> heardFrame{0}; // frame of this voice now at the output
    std::atomic<quint32> ackGen{0};    // last command generation the mixer applied
};
