#pragma once

#include <QLoggingCategory>

// The program's diagnostic lines, one category per subsystem, so that QT_LOGGING_RULES can silence or
// select them (for example "kavadeck.*.debug=false" or "kavadeck.project.debug=true"). The event log
// file is the operator's record and does not pass through these.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcProject)
Q_DECLARE_LOGGING_CATEGORY(lcBoards)
Q_DECLARE_LOGGING_CATEGORY(lcPads)
Q_DECLARE_LOGGING_CATEGORY(lcPlaylists)
Q_DECLARE_LOGGING_CATEGORY(lcEditor)
