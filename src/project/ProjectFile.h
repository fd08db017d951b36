#pragma once

#include <QString>

class BoardSelector;

// Reads and writes a project file: every board of the board area with its pads and playlists, as XML.
// The format is described at the top of ProjectFile.cpp. Both operations return whether they
// succeeded and leave the message to the operator to their caller.
class ProjectFile
{
public:
    // Writes the whole board area to `path`, replacing the file only once the new content is
    // complete on disk: a failure at any point leaves an existing file as it was.
    static bool save(const BoardSelector *selector, const QString &path);

    // Replaces the board area with the content of `path`. False when the file cannot be opened or
    // the XML is not well-formed. A file that cannot be opened, or whose XML breaks before the
    // "Preset" element, leaves the board area untouched; a break after it leaves the boards built
    // until then; `boardsReplaced`, when given, tells whether the old boards were removed.
    static bool load(BoardSelector *selector, const QString &path, bool *boardsReplaced = nullptr);
};
