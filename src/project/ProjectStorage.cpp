/*
 * Builds each folder path from the one before it without creating any folder, and sorts project
 * files so that their order does not depend on the file system.
 */
#include "project/ProjectStorage.h"

#include <QStandardPaths>

#include <algorithm>

QString userAppDataPath()
{
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return appData;
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString dataFolderPath()
{
    return QDir(userAppDataPath()).filePath(QStringLiteral("Kavadeck"));
}

QString projectFolderPath()
{
    return QDir(dataFolderPath()).filePath(QStringLiteral("presets"));
}

bool projectNameLess(const QString &a, const QString &b)
{
    const bool sa = a.startsWith(QLatin1Char('_'));
    const bool sb = b.startsWith(QLatin1Char('_'));
    if (sa != sb)
        return sa;
    // Folding puts "b.kvd" after "A.kvd"; names that differ only in letter case count as equal, so
    // neither comes before the other.
    return QString::compare(a.toCaseFolded(), b.toCaseFolded(), Qt::CaseSensitive) < 0;
}

QStringList listProjectFiles(const QDir &folder)
{
    QStringList names = folder.entryList({QStringLiteral("*.kvd")}, QDir::Files, QDir::Unsorted);
    std::sort(names.begin(), names.end(), projectNameLess);
    return names;
}
