#pragma once

#include <QString>

#include "project/ShowSettings.h"

class BoardSelector;

// Reads and writes a project file: every board of the board area with its pads and playlists, as XML.
// The format is described at the top of ProjectFile.cpp. Both operations return whether they
// succeeded and leave the message to the operator to their caller.
class ProjectFile
{
public:
    // Writes the whole board area to `path`, replacing the file only once the new content is
    // complete on disk: a failure at any point leaves an existing file as it was.
    // When the writer itself fails on some part of the project, `failedPart` names it ("board
    // \"Intro\", pad at row 1, column 2"); it stays empty when the file system failed (the reason goes
    // to the diagnostics).
    // `show` holds the project-wide settings written on "Preset".
    static bool save(const BoardSelector *selector, const QString &path, QString *failedPart = nullptr,
                     const ShowSettings &show = ShowSettings());

    // A project holds at most this many boards; further ones in a file are skipped.
    static constexpr int maxBoards = 100;

    // Replaces the board area with the content of `path`. False when the file cannot be opened or
    // the XML is not well-formed. A file that cannot be opened, or whose XML breaks before the
    // "Preset" element, leaves the board area untouched; a break after it leaves the boards built
    // until then; `boardsReplaced`, when given, tells whether the old boards were removed.
    // Only regular files are read, within ProjectXmlLimits; `boardsSkipped` receives how many
    // boards past the first maxBoards were left out.
    // `show`, when given, receives the project-wide settings of the file's "Preset" (the defaults
    // where it sets none); it is left alone when the file holds no "Preset".
    // The file is read whole first; its last board is then built and shown, and the others in the turns
    // of the event loop that follow, or at once when anything asks the selector for its boards (see
    // BoardSelector::replaceBoards()).
    static bool load(BoardSelector *selector, const QString &path, bool *boardsReplaced = nullptr,
                     int *boardsSkipped = nullptr, ShowSettings *show = nullptr);
};
