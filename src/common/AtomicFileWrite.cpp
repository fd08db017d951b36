#include "common/AtomicFileWrite.h"

#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// What the system said about the call that just failed; Qt's own text is often "Unknown error".
QString systemReason(const QFileDevice &file)
{
    const int code = errno;
    return code != 0 ? QString::fromLocal8Bit(strerror(code)) : file.errorString();
}

bool fail(QSaveFile &file, QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    file.cancelWriting();
    return false;
}

#ifdef Q_OS_UNIX
// The rename is durable only once the folder that holds the entry is on disk too. A failure here
// changes nothing of what the file holds, so it is not reported.
void syncFolderOf(const QString &path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}
#endif

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error, QIODevice::OpenMode extraMode)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | extraMode)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    errno = 0;
    if (file.write(data) != data.size())
        return fail(file, error, systemReason(file));
    // Everything still in Qt's buffer goes to the temporary file now, where a failure is seen.
    if (!file.flush())
        return fail(file, error, systemReason(file));
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        return fail(file, error, systemReason(file));
#endif
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
#ifdef Q_OS_UNIX
    syncFolderOf(path);
#endif
    return true;
}
