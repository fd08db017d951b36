/*
 * Gives each problem its wording for the pad and for the log, and finds the problems that show
 * without decoding. AudioFrameSource::create() calls checkAudioFile() before it opens a reader and
 * stops at any result but None; Damaged and NoDecoder come only from later steps.
 */
#include "audio/AudioFileProblem.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString audioFilePadText(AudioFileProblem problem)
{
    switch (problem) {
    case AudioFileProblem::None:
        return {};
    case AudioFileProblem::Missing:
        return QCoreApplication::translate("AudioFile", "FILE MISSING");
    case AudioFileProblem::Unreadable:
        return QCoreApplication::translate("AudioFile", "FILE NOT READABLE");
    case AudioFileProblem::Empty:
        return QCoreApplication::translate("AudioFile", "EMPTY FILE");
    case AudioFileProblem::NotAudio:
        return QCoreApplication::translate("AudioFile", "NOT AN AUDIO FILE");
    case AudioFileProblem::NoDecoder:
        // Not passed through translate(), unlike its neighbours, so the pad shows these words in
        // every language.
        return QStringLiteral("AUDIO CODEC NOT AVAILABLE");
    case AudioFileProblem::Damaged:
        return QCoreApplication::translate("AudioFile", "DAMAGED AUDIO FILE");
    }
    return {};
}

QString audioFileLogText(AudioFileProblem problem)
{
    switch (problem) {
    case AudioFileProblem::None:
        return {};
    case AudioFileProblem::Missing:
        return QCoreApplication::translate("AudioFile", "the file is missing");
    case AudioFileProblem::Unreadable:
        return QCoreApplication::translate("AudioFile", "the file cannot be read (permissions)");
    case AudioFileProblem::Empty:
        return QCoreApplication::translate("AudioFile", "the file is empty");
    case AudioFileProblem::NotAudio:
        return QCoreApplication::translate("AudioFile", "the file is not audio");
    case AudioFileProblem::NoDecoder:
        return QCoreApplication::translate("AudioFile", "no installed decoder reads this kind of file");
    case AudioFileProblem::Damaged:
        return QCoreApplication::translate("AudioFile", "the file's audio header is damaged");
    }
    return {};
}

// The order matters: each test assumes the earlier ones passed, and the first that fails names the
// problem.
AudioFileProblem checkAudioFile(const QString &filePath)
{
    const QFileInfo info(filePath);
    // exists() follows symbolic links, so a link whose target is gone counts as missing.
    if (filePath.isEmpty() || !info.exists())
        return AudioFileProblem::Missing;
    // Tested before opening, since a directory would fail to open and be reported as unreadable.
    if (!info.isFile())
        return AudioFileProblem::NotAudio;
    // Asked of the file itself: the permission bits do not tell what root, ACLs or a read-only
    // mount allow.
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return AudioFileProblem::Unreadable;
    // Catches only a file of zero bytes. A valid header with no frames after it passes here and is
    // found by create() from the reader's frame count.
    if (file.size() == 0)
        return AudioFileProblem::Empty;
    return AudioFileProblem::None;
}
