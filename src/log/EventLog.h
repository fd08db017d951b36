#pragma once

#include <QDateTime>
#include <QString>

// The event log: a plain-text journal of playback events, "Kavadeck.log" in the data folder. Every call
// opens the file, appends one line and closes it again; a line that cannot be written is lost silently,
// so callers never have to care.
//
// Line layout: "dd/MM/yyyy HH:mm:ss" TAB "[" level "]" TAB message, then the line end. One event is one
// line: control characters in the level or message (a line feed in a file name from a project, say)
// are written escaped - "\n", "\r", "\xHH" (and "\u2028", "\u2029") - so nothing can forge a line;
// TAB stays as it is (the viewer joins the message's fields again).

// Appends one line with the given level word ("Info" or "Warning") and message, creating the folder
// and the file when they are missing.
void writeLogLine(const QString &level, const QString &message);
void logInfo(const QString &message);
void logWarning(const QString &message);

// The log file's absolute path: <data folder>/Kavadeck.log.
QString logFilePath();

// `text` with every control character but TAB written as its escape (see above).
QString escapeLogText(const QString &text);

// One line as written to the log, without the line end.
QString formatLogLine(const QDateTime &when, const QString &level, const QString &message);
