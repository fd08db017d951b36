#pragma once

#include <QString>

namespace kvdtest {

// Audio files of every kind a pad plays, made with the command-line tools the test command installs
// (sox, flac, oggenc, opusenc, lame, ffmpeg): a sine on the chosen channels, silence on the others.
struct EncodedTone {
    QString format = QStringLiteral("wav"); // wav, aiff, flac, ogg, opus, mp3, m4a
    int sampleRate = 44100;
    int channels = 2;
    int bits = 16; // 0: 32-bit float; for the PCM that sox writes or the encoder is given
    int durationMs = 1000;
    double frequency = 1000.0;
    double amplitude = 0.5;
    int toneChannel = -1; // -1: every channel
};

// Writes `tone` to `basePath` plus the format's suffix; returns the file's path, or an empty string
// with the failing command and its output in `error`.
QString writeEncodedTone(const QString &basePath, const EncodedTone &tone, QString *error);

// Runs one shell command; false with the command and its output in `error` when it fails.
bool runCommand(const QString &command, QString *error);

} // namespace kvdtest
