/*
 * Generates test tones by building shell commands and running them one after the other. sox writes
 * WAV and AIFF directly; for the other formats it first writes a WAV, which a second tool then
 * encodes. Both steps go through runCommand(), whose failure text reaches the caller through the
 * same error pointer.
 */
#include "EncodedAudio.h"

#include <QProcess>
#include <QStringList>

namespace kvdtest {

bool runCommand(const QString &command, QString *error)
{
    QProcess process;
    // Puts the tools' error output into the same stream, so readAll() returns it for the message.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // The wait also returns false when the shell cannot start or is still running after 60
    // seconds. A crash and a non-zero exit code are tested separately, since the wait succeeds for
    // both.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QStringLiteral("%1 failed: %2").arg(command, QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

QString writeEncodedTone(const QString &basePath, const EncodedTone &tone, QString *error)
{
    QStringList specs; // sox's per-channel synth list: a sine of 0 Hz is silence
    for (int c = 0; c < tone.channels; ++c) {
        // With two channels, toneChannel 1 and 1000 Hz the list becomes "sine 0 sine 1000". An
        // index beyond the last channel gives silence throughout.
        const bool on = tone.toneChannel < 0 || tone.toneChannel == c;
        specs << QStringLiteral("sine %1").arg(on ? tone.frequency : 0.0);
    }
    // For 8 bits no encoding is named, because WAV stores such samples unsigned and AIFF signed;
    // sox picks the one that fits.
    const QString encoding = tone.bits == 0 ? QStringLiteral("-e floating-point -b 32")
        : tone.bits == 8                    ? QStringLiteral("-b 8")
                                            : QStringLiteral("-e signed-integer -b %1").arg(tone.bits);
    const bool bySox = tone.format == QLatin1String("wav") || tone.format == QLatin1String("aiff");
    const QString wav = basePath + QStringLiteral(".wav");
    const QString target = basePath + QLatin1Char('.') + tone.format;
    // With the default tone and the base path "a" this gives: sox -n -r 44100 -c 2 -e
    // signed-integer -b 16 'a.wav' synth 1 sine 1000 sine 1000 vol 0.5
    const QString sox = QStringLiteral("sox -n -r %1 -c %2 %3 '%4' synth %5 %6 vol %7")
                            .arg(tone.sampleRate)
                            .arg(tone.channels)
                            .arg(encoding, bySox ? target : wav)
                            .arg(tone.durationMs / 1000.0)
                            .arg(specs.join(QLatin1Char(' ')))
                            .arg(tone.amplitude);
    if (!runCommand(sox, error))
        return {};
    if (bySox)
        return target;
    QString encode;
    if (tone.format == QLatin1String("flac"))
        encode = QStringLiteral("flac -s -f '%1' -o '%2'");
    else if (tone.format == QLatin1String("ogg"))
        encode = QStringLiteral("oggenc -Q -q 6 '%1' -o '%2'");
    else if (tone.format == QLatin1String("opus"))
        encode = QStringLiteral("opusenc --quiet --bitrate 256 '%1' '%2'");
    else if (tone.format == QLatin1String("mp3"))
        encode = QStringLiteral("lame --quiet -b 192 '%1' '%2'");
    else if (tone.format == QLatin1String("m4a"))
        encode = QStringLiteral("ffmpeg -loglevel error -y -i '%1' -c:a aac -b:a 320k '%2'");
    // An unknown format is noticed only here, after sox has already written the WAV.
    if (encode.isEmpty()) {
        if (error)
            *error = QStringLiteral("no encoder for %1").arg(tone.format);
        return {};
    }
    // The two-argument arg() fills both places in one pass, so a percent sign in the first path is
    // not taken for a placeholder. The intermediate WAV stays beside the target.
    if (!runCommand(encode.arg(wav, target), error))
        return {};
    return target;
}

} // namespace kvdtest
