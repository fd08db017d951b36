#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class BoardSelector;
class SoundButton;

// Finding a show's missing files again once the operator has pointed one of them to its new place.

// Where the other missing files are, given that `oldPath` is now `newPath`: first under the same
// relative layout (the folders the two paths have in common at their ends mark the old and the new
// root), then by the same file name anywhere under the new file's folder. Only files that exist are
// returned, as old path -> new path; `oldPath` itself is not among them.
QHash<QString, QString> findMovedFiles(const QString &oldPath, const QString &newPath, const QStringList &missing);

// The pads of every board whose file is missing, and their paths without repeats, board by board.
QList<SoundButton *> missingFilePads(const BoardSelector *boards);
QStringList missingFilePaths(const BoardSelector *boards);

// The board area a pad belongs to, or null.
BoardSelector *boardAreaOf(const SoundButton *pad);
