#pragma once

#include <QString>

// Turning a project name typed by the operator (save dialog, project manager) into the name of a file
// inside the project folder.

enum class ProjectNameCheck {
    Ok,          // the file name is usable
    Empty,       // nothing but blanks was typed
    LeavesFolder // the name holds a path separator or is "." or "..": it would point outside the folder
};

// The file name for `typed`: surrounding white space removed, ".kvd" appended unless the name already
// ends with it in any letter case (that ending is kept as typed). `fileName` receives it only when the
// result is Ok.
ProjectNameCheck projectFileName(const QString &typed, QString *fileName);

// The warning shown when a typed name is refused as LeavesFolder.
QString projectNameLeavesFolderMessage();
