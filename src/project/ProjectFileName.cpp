/*
 * Tests a typed name in a fixed order, blank first, then separators and dot names, and builds the
 * file name only after both, so the caller's string changes only on Ok.
 */
#include "project/ProjectFileName.h"

#include <QCoreApplication>

ProjectNameCheck projectFileName(const QString &typed, QString *fileName)
{
    const QString name = typed.trimmed();
    if (name.isEmpty())
        return ProjectNameCheck::Empty;
    // Both separators are refused on every platform, so a project name means the same file everywhere.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".")
        || name == QLatin1String(".."))
        return ProjectNameCheck::LeavesFolder;
    // "Show.KVD" stays as typed, while "Show.v2" becomes "Show.v2.kvd"; a null `fileName` asks for
    // the check alone.
    if (fileName) {
        *fileName = name.endsWith(QLatin1String(".kvd"), Qt::CaseInsensitive) ? name
                                                                               : name + QLatin1String(".kvd");
    }
    return ProjectNameCheck::Ok;
}

QString projectNameLeavesFolderMessage()
{
    return QCoreApplication::translate("ProjectFileName",
                                       "A project name cannot contain / or \\ and cannot be \".\" or \"..\".");
}
