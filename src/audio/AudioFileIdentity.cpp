/*
 * Reads a file's metadata into a value to compare with a later one; when the lookup fails, the
 * defaults stay and exists is false.
 */
#include "audio/AudioFileIdentity.h"

#include <QFile>
#include <QDateTime>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

AudioFileIdentity AudioFileIdentity::of(const QString &path)
{
    AudioFileIdentity identity;
    if (path.isEmpty())
        return identity;
#ifdef Q_OS_UNIX
    struct stat status;
    // stat() follows symbolic links, so the identity is that of the target.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return identity;
    identity.exists = true;
    identity.size = qint64(status.st_size);
    identity.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + qint64(status.st_mtim.tv_nsec);
    identity.device = quint64(status.st_dev);
    identity.inode = quint64(status.st_ino);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return identity;
    identity.exists = true;
    identity.size = info.size();
    // Device and inode stay 0 on this branch, so changedInPlace() rests on size and time alone.
    identity.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return identity;
}

bool AudioFileIdentity::changedInPlace(const AudioFileIdentity &now) const
{
    // A file replaced by another with a new inode gives false here, although operator!= tells the
    // two apart.
    return exists && now.exists && device == now.device && inode == now.inode
        && (size != now.size || modifiedNs != now.modifiedNs);
}
