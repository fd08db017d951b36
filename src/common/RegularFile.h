#pragma once

#include <QFile>
#include <QString>

// Paths that come from outside (a project, a dialog, a drop) may name a FIFO, a device or a folder:
// opening a FIFO for reading blocks until some writer appears, a device may never end. Such paths are
// refused before anything reads them.

// True when `path` names an existing regular file (after following symbolic links).
bool isRegularFile(const QString &path);

// Opens `path` read-only into `file` only when it is a regular file, without ever blocking on a FIFO:
// the file is opened non-blocking and its kind checked on the open descriptor, so it cannot be swapped
// for a FIFO between the check and the open. False when it is missing, unreadable or not a regular file.
bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode extraMode = QIODevice::NotOpen);
