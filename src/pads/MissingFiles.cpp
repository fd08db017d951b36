/*
 * Lists the pads that have a file path but no media, and looks for missing files in a new place
 * once one of them has been found. findMovedFiles() tries the cheap way first, one existence check
 * per path under the new root, and walks folders only for the paths left over. The pad listing
 * goes through the cells of every board, and missingFilePaths() builds on it.
 */
#include "pads/MissingFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"

namespace {

constexpr int MaxEntriesSearched = 50000; // a search by name never walks a whole disk

QStringList folderParts(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

} // namespace

QHash<QString, QString> findMovedFiles(const QString &oldPath, const QString &newPath, const QStringList &missing)
{
    QHash<QString, QString> found;
    // The roots: the two folders without the names they end with in common.
    QStringList oldRoot = folderParts(oldPath);
    QStringList newRoot = folderParts(newPath);
    // Equal trailing folders are stripped: /old/show/sfx and /mnt/new/show/sfx leave the roots
    // /old and /mnt/new, so /old/show/music/b.wav is tried at /mnt/new/show/music/b.wav.
    while (!oldRoot.isEmpty() && !newRoot.isEmpty() && oldRoot.last() == newRoot.last()) {
        oldRoot.removeLast();
        newRoot.removeLast();
    }
    const QString oldBase = QLatin1Char('/') + oldRoot.join(QLatin1Char('/'));
    const QString newBase = QLatin1Char('/') + newRoot.join(QLatin1Char('/'));
    const QDir oldDir(oldBase);
    const QDir newDir(newBase);

    QStringList byName;
    for (const QString &path : missing) {
        if (path == oldPath || found.contains(path))
            continue;
        const QString relative = oldDir.relativeFilePath(QDir::cleanPath(path));
        // A relative path that climbs out with .. lies outside the old root, so the new root says
        // nothing about it and it goes to the name search.
        if (!relative.startsWith(QLatin1String(".."))) {
            const QString candidate = QDir::cleanPath(newDir.filePath(relative));
            if (QFileInfo(candidate).isFile()) {
                found.insert(path, candidate);
                continue;
            }
        }
        byName << path;
    }
    if (byName.isEmpty())
        return found;

    // Then by name, under the folder of the file the operator chose.
    QHash<QString, QString> names; // file name -> first path found with it
    QDirIterator it(QFileInfo(newPath).absolutePath(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // Only files count towards the limit, as the iterator's filter lists no folders; names beyond
    // it stay unfound.
    for (int seen = 0; it.hasNext() && seen < MaxEntriesSearched; ++seen) {
        const QString path = it.next();
        const QString name = it.fileName();
        if (!names.contains(name))
            names.insert(name, path);
    }
    for (const QString &path : byName) {
        const QString hit = names.value(QFileInfo(path).fileName());
        if (!hit.isEmpty())
            found.insert(path, hit);
    }
    return found;
}

QList<SoundButton *> missingFilePads(const BoardSelector *boards)
{
    QList<SoundButton *> pads;
    for (int b = 0; boards && b < boards->boardCount(); ++b) {
        const SoundBoard *board = boards->boardAt(b);
        for (int r = 0; board && r < board->rowCount(); ++r) {
            for (int c = 0; c < board->columnCount(); ++c) {
                SoundButton *pad = board->buttonAt(r, c);
                // An empty pad has no media either, so the path check keeps it off the list.
                if (pad && !pad->filePath().isEmpty() && !pad->hasMedia())
                    pads << pad;
            }
        }
    }
    return pads;
}

QStringList missingFilePaths(const BoardSelector *boards)
{
    QStringList paths;
    for (const SoundButton *pad : missingFilePads(boards)) {
        if (!paths.contains(pad->filePath()))
            paths << pad->filePath();
    }
    return paths;
}

BoardSelector *boardAreaOf(const SoundButton *pad)
{
    // Climbs from the pad's parent to the nearest enclosing area; a null pad skips the loop.
    for (QWidget *w = pad ? pad->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<BoardSelector *>(w))
            return area;
    }
    return nullptr;
}
