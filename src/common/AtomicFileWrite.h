#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

// Replaces the file at `path` with `data` so that it is either wholly the new content or byte for byte
// the old one: the data goes to a temporary file beside it, every write and the final flush are
// checked, the data reaches the disk (fsync) before the rename, and the folder's entry after it.
// QSaveFile alone is not enough on Qt 6.4: a file smaller than its write buffer is written only inside
// commit(), and a failing final flush there (full disk, quota, file size limit) is not reported.
// Returns false with a short reason in `error` when anything fails; the old file is then untouched.
bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr,
                         QIODevice::OpenMode extraMode = QIODevice::NotOpen);
