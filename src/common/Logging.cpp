/*
 * Defines the category objects behind the header's declarations, each under the name that logging
 * rules match.
 */
#include "common/Logging.h"

Q_LOGGING_CATEGORY(lcApp, "kavadeck.app")
Q_LOGGING_CATEGORY(lcProject, "kavadeck.project")
Q_LOGGING_CATEGORY(lcBoards, "kavadeck.boards")
Q_LOGGING_CATEGORY(lcPads, "kavadeck.pads")
Q_LOGGING_CATEGORY(lcPlaylists, "kavadeck.playlists")
Q_LOGGING_CATEGORY(lcEditor, "kavadeck.editor")
