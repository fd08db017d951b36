/*
 * Reads and writes single values in the application's default QSettings store; each call makes its
 * own QSettings object, so nothing is cached here and the organization and application names must
 * be set before the first call.
 */
#include "app/SessionMemory.h"

#include <QSettings>

namespace {

// Renaming a key orphans what users have already stored: the getter then returns its default.
const QString openLastKey = QStringLiteral("Session/OpenLastProject");
const QString lastProjectKey = QStringLiteral("Session/LastProject");
const QString geometryKey = QStringLiteral("Session/WindowGeometry");
const QString vumeterKey = QStringLiteral("Session/VumeterShown");

} // namespace

bool SessionMemory::openLastAtStart()
{
    return QSettings().value(openLastKey, true).toBool();
}

void SessionMemory::setOpenLastAtStart(bool on)
{
    QSettings().setValue(openLastKey, on);
}

QString SessionMemory::lastProject()
{
    return QSettings().value(lastProjectKey).toString();
}

void SessionMemory::setLastProject(const QString &fileName)
{
    QSettings().setValue(lastProjectKey, fileName);
}

QByteArray SessionMemory::windowGeometry()
{
    return QSettings().value(geometryKey).toByteArray();
}

void SessionMemory::setWindowGeometry(const QByteArray &geometry)
{
    QSettings().setValue(geometryKey, geometry);
}

bool SessionMemory::vumeterShown()
{
    return QSettings().value(vumeterKey, false).toBool();
}

void SessionMemory::setVumeterShown(bool shown)
{
    QSettings().setValue(vumeterKey, shown);
}
