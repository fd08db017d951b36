/*
 * Lets callers refuse anything but regular files, by name alone or while opening; Unix checks the
 * open descriptor, other platforms check the name first.
 */
#include "common/RegularFile.h"

#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

bool isRegularFile(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}

bool openRegularFile(QFile &file, const QString &path, QIODevice::OpenMode extraMode)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file.setFileName(path);
    // With AutoCloseHandle, `file` closes the descriptor once it has opened it; after a failed
    // open the descriptor is still ours to close.
    if (!file.open(fd, QIODevice::ReadOnly | extraMode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
#else
    if (!isRegularFile(path))
        return false;
    file.setFileName(path);
    return file.open(QIODevice::ReadOnly | extraMode);
#endif
}
