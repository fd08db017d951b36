/*
 * Builds one log line from time, level and message, appends it to the file and then tells the
 * notifier. logInfo() and logWarning() just name the level; writeLogLine() does the work through
 * formatLogLine(), which escapes both texts so that an event stays on one line.
 */
#include "log/EventLog.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <algorithm>

#include "log/EventLogNotifier.h"
#include "project/ProjectStorage.h"

QString logFilePath()
{
    return QDir(dataFolderPath()).filePath(QStringLiteral("Kavadeck.log"));
}

// A backslash is left alone, so text escaped once comes out the same a second time, but an escape
// cannot be told from a typed "\n".
QString escapeLogText(const QString &text)
{
    const auto needsEscape = [](char16_t c) {
        return (c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
    };
    if (std::none_of(text.cbegin(), text.cend(), [&](QChar c) { return needsEscape(c.unicode()); }))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!needsEscape(u))
            out += c;
        else if (u == u'\n')
            out += QStringLiteral("\\n");
        else if (u == u'\r')
            out += QStringLiteral("\\r");
        else if (u < 0x100)
            out += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString formatLogLine(const QDateTime &when, const QString &level, const QString &message)
{
    return when.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral("\t[") + escapeLogText(level)
        + QStringLiteral("]\t") + escapeLogText(message);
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
    // Written and closed before the signal, so a viewer told of the line finds it in the file.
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
