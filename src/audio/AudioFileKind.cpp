/*
 * Recognises audio formats by comparing a file's leading bytes with known signatures, and turns
 * the result into a display name. audioFileKind() reads the first 4096 bytes and passes them to
 * audioFileKindOf(), which returns at the first match and calls itself on what follows an ID3 tag.
 * Signatures at fixed offsets are tested before the looser two-byte MPEG syncs.
 */
#include "audio/AudioFileKind.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace {

// The length comes from qstrlen(), so a signature cannot contain a zero byte. A head too short to
// hold it is simply no match.
bool startsWith(const QByteArray &head, int offset, const char *magic)
{
    const int n = int(qstrlen(magic));
    return head.size() >= offset + n && std::memcmp(head.constData() + offset, magic, size_t(n)) == 0;
}

// FF FB passes: FB & E0 is E0 and FB & 06 is 02. FF F1 does not, as its layer bits are 00.
bool isMpegAudioSync(const QByteArray &head, int at)
{
    if (head.size() < at + 2)
        return false;
    const auto b0 = quint8(head.at(at));
    const auto b1 = quint8(head.at(at + 1));
    // Frame sync, then a layer (bits 2-1) that is not the reserved 00.
    return b0 == 0xFF && (b1 & 0xE0) == 0xE0 && (b1 & 0x06) != 0;
}

} // namespace

AudioFileKind audioFileKindOf(const QByteArray &head, const QString &suffix)
{
    // Bytes 4 to 7 hold the chunk size, so the form type is looked for at offset 8.
    if ((startsWith(head, 0, "RIFF") || startsWith(head, 0, "RIFX")) && startsWith(head, 8, "WAVE"))
        return AudioFileKind::Wav;
    if (startsWith(head, 0, "RF64") || startsWith(head, 0, "BW64") || startsWith(head, 0, "riff"))
        return AudioFileKind::Wav;
    if (startsWith(head, 0, "FORM") && (startsWith(head, 8, "AIFF") || startsWith(head, 8, "AIFC")))
        return AudioFileKind::Aiff;
    if (startsWith(head, 0, "fLaC"))
        return AudioFileKind::Flac;
    if (startsWith(head, 0, "OggS")) {
        // The codec's first packet follows a page header of variable length, so its name is
        // searched for rather than expected at an offset.
        if (head.contains("\x01vorbis"))
            return AudioFileKind::OggVorbis;
        if (head.contains("OpusHead"))
            return AudioFileKind::Opus;
        // The literal is split because the F of FLAC is a hex digit and would be read as part of
        // the \x7F escape.
        if (head.contains("\x7F" "FLAC"))
            return AudioFileKind::Flac;
        return AudioFileKind::Ogg;
    }
    if (startsWith(head, 4, "ftyp"))
        return AudioFileKind::M4a;
    if (startsWith(head, 0, "ID3")) {
        // An ID3v2 tag leads MP3 files, and sometimes others: look past it.
        if (head.size() >= 10) {
            // Four bytes of 7 bits each: 00 00 02 01 gives 2 * 128 + 1 = 257, so the audio starts
            // at byte 267. At most 28 bits are set, so the int cannot overflow.
            const int size = (int(head.at(6)) & 0x7F) << 21 | (int(head.at(7)) & 0x7F) << 14
                | (int(head.at(8)) & 0x7F) << 7 | (int(head.at(9)) & 0x7F);
            // Empty when the tag is longer than the bytes read, and the file then counts as MP3.
            // Each pass drops at least 10 bytes, so the recursion ends.
            const QByteArray rest = head.mid(10 + size);
            if (!rest.isEmpty()) {
                const AudioFileKind after = audioFileKindOf(rest, suffix);
                if (after != AudioFileKind::Unknown)
                    return after;
            }
        }
        return AudioFileKind::Mp3;
    }
    // The mask covers the sync and the layer bits: FF F1 gives F0 and matches, FF FB gives F2 and
    // goes on to the MPEG test.
    if (head.size() >= 2 && quint8(head.at(0)) == 0xFF && (quint8(head.at(1)) & 0xF6) == 0xF0)
        return AudioFileKind::Aac; // ADTS: sync, layer 00
    if (isMpegAudioSync(head, 0))
        return AudioFileKind::Mp3;
    if (startsWith(head, 0, ".snd") || startsWith(head, 0, "caff") || startsWith(head, 0, "wvpk")
        || startsWith(head, 0, "MAC ") || startsWith(head, 0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")
        || startsWith(head, 0, "\x1A\x45\xDF\xA3"))
        return AudioFileKind::OtherAudio;

    // Nothing in the content: the suffix, for files that carry no magic of their own.
    const QString s = suffix.toLower();
    if (s == QLatin1String("mp3") || s == QLatin1String("mp2"))
        return isMpegAudioSync(head, 0) ? AudioFileKind::Mp3 : AudioFileKind::Unknown;
    return AudioFileKind::Unknown;
}

AudioFileKind audioFileKind(const QString &filePath)
{
    QFile file(filePath);
    // isFile() is asked first, so a directory or device is never opened.
    if (!QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly))
        return AudioFileKind::Unknown;
    // Enough for an Ogg stream's first page and a short ID3 tag.
    return audioFileKindOf(file.read(4096), QFileInfo(filePath).suffix());
}

QString audioFileKindName(AudioFileKind kind, const QString &filePath)
{
    switch (kind) {
    case AudioFileKind::Unknown:
        return {};
    case AudioFileKind::Wav:
        return QStringLiteral("WAV");
    case AudioFileKind::Aiff:
        return QStringLiteral("AIFF");
    case AudioFileKind::Flac:
        return QStringLiteral("FLAC");
    case AudioFileKind::Mp3:
        return QStringLiteral("MP3");
    case AudioFileKind::OggVorbis:
        return QStringLiteral("Ogg Vorbis");
    case AudioFileKind::Opus:
        return QStringLiteral("Opus");
    case AudioFileKind::Ogg:
        return QStringLiteral("Ogg");
    case AudioFileKind::M4a:
        return QStringLiteral("M4A/AAC");
    case AudioFileKind::Aac:
        return QStringLiteral("AAC");
    case AudioFileKind::OtherAudio:
        // "tone.caf" gives "CAF"; without a path or a suffix the name is empty, as for Unknown.
        return QFileInfo(filePath).suffix().toUpper();
    }
    return {};
}

QString audioFileKindName(const QString &filePath)
{
    return audioFileKindName(audioFileKind(filePath), filePath);
}

bool isPcmContainer(AudioFileKind kind)
{
    // AudioFrameSource::create() reports a file of these kinds as failed when libsndfile cannot
    // read it, rather than passing it on to GStreamer.
    return kind == AudioFileKind::Wav || kind == AudioFileKind::Aiff;
}
