#pragma once

#include <QByteArray>
#include <QString>

// The kind of an audio file, told from its first bytes (the name's suffix only where the content says
// nothing): to choose a decoder, to tell "not audio" from "no decoder for this", and to name the kind to
// the operator ("No decoder for M4A/AAC files").
enum class AudioFileKind {
    Unknown,
    Wav,  // RIFF/WAVE, RF64, Wave64
    Aiff, // AIFF and AIFF-C
    Flac,
    Mp3,
    OggVorbis,
    Opus,
    Ogg, // another codec in an Ogg stream
    M4a, // MP4/M4A, usually AAC
    Aac, // raw ADTS AAC
    OtherAudio, // a container libsndfile or GStreamer knows (AU, CAF, WMA, Matroska...)
};

AudioFileKind audioFileKindOf(const QByteArray &head, const QString &suffix = {});
AudioFileKind audioFileKind(const QString &filePath);
// "WAV", "AIFF", "FLAC", "MP3", "Ogg Vorbis", "Opus", "Ogg", "M4A/AAC", "AAC", the suffix in capitals for
// other audio, empty when unknown.
QString audioFileKindName(AudioFileKind kind, const QString &filePath = {});
QString audioFileKindName(const QString &filePath);
// WAV and AIFF: PCM containers whose headers are read by libsndfile, never guessed at.
bool isPcmContainer(AudioFileKind kind);
