#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

// Where the program keeps its files, and the order in which project files are listed.
//
// The per-user folder is the one APPDATA names when it is set and not empty (always so on Windows),
// otherwise the platform's own per-user data folder (~/.local/share on Linux). Under it lies the data
// folder "Kavadeck" (the event log), and inside that the project folder "presets" (the *.kvd files).

// The per-user application-data folder described above.
QString userAppDataPath();
// <per-user folder>/Kavadeck
QString dataFolderPath();
// <per-user folder>/Kavadeck/presets
QString projectFolderPath();

// True when the project file name `a` sorts before `b`: names starting with "_" come first, then the
// rest; within each group the case-folded names compare code unit by code unit (independent of locale).
bool projectNameLess(const QString &a, const QString &b);

// The project files ("*.kvd", case ignored; plain files only, no folders) of `folder`, sorted with
// projectNameLess. An unreadable or missing folder gives an empty list.
QStringList listProjectFiles(const QDir &folder);
