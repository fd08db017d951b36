#include "log/EventLog.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include "log/EventLogNotifier.h"
#include "project/ProjectStorage.h"

QString logFilePath()
{
    return QDir(dataFolderPath()).filePath(QStringLiteral("Kavadeck.log"));
}

QString formatLogLine(const QDateTime &when, const QString &level, const QString &message)
{
    return when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral("\t[") + level
        + QStringLiteral("]\t") + message;
}

void writeLogLine(const QString &level, const QString &message)
{
    const QDir folder(dataFolderPath());
    if (!folder.exists())
        folder.mkpath(QStringLiteral("."));

    QFile file(logFilePath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << formatLogLine(QDateTime::currentDateTime(), level, message) << '\n';
    out.flush();
    file.close();
    EventLogNotifier::instance()->lineWritten();
}

void logInfo(const QString &message)
{
    writeLogLine(QStringLiteral("Info"), message);
}

void logWarning(const QString &message)
{
    writeLogLine(QStringLiteral("Warning"), message);
}
