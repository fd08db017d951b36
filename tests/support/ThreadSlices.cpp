/*
 * Reads the kernel version and the scheduler's /proc entries, so tests can tell whether a thread's
 * slice can be checked.
 */
#include "ThreadSlices.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSysInfo>

namespace kvdtest {

bool kernelKeepsThreadSlices()
{
#if defined(Q_OS_LINUX)
    const QList<QString> version = QSysInfo::kernelVersion().split(QLatin1Char('.'));
    // Major and minor become one number: 6.12 gives 612 and passes, 5.15 gives 515 and does not.
    return version.size() >= 2 && version.at(0).toInt() * 100 + version.at(1).toInt() >= 612;
#else
    return false;
#endif
}

qint64 threadSliceNs(const QString &task)
{
    QFile sched(QStringLiteral("/proc/self/task/%1/sched").arg(task));
    if (!sched.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : sched.readAll().split('\n')) {
        // The value follows the colon; text that is not a whole number gives 0, not -1.
        if (line.startsWith("se.slice"))
            return line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    }
    return -1;
}

} // namespace kvdtest
