#pragma once

#include <QString>

// Why a file gives no sound, told apart for the operator: on the pad (a few words that fit on a tile) and
// in the event log (a short sentence).
enum class AudioFileProblem {
    None,
    Missing,    // no file at that path
    Unreadable, // the file exists, but this user may not read it
    Empty,      // no bytes, or an audio header with no sound after it
    NotAudio,   // a file no decoder recognises as audio (a text, a picture...)
    NoDecoder,  // audio of a kind no installed decoder reads
    Damaged,    // an audio file whose header contradicts itself or the file
};

// What the pad shows; the missing decoder keeps the pad's long-standing "AUDIO CODEC NOT AVAILABLE".
QString audioFilePadText(AudioFileProblem problem);
// The reason in the event log, e.g. "the file is empty".
QString audioFileLogText(AudioFileProblem problem);

// What can be told from the file system alone, before any decoder sees the file: Missing, Unreadable,
// Empty, NotAudio (not a regular file) or None.
AudioFileProblem checkAudioFile(const QString &filePath);
