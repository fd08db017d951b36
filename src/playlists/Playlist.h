#pragma once

#include <QList>
#include <QString>

// One step of a playlist: it names a pad of the board by its grid cell.
struct PlaylistEntry {
    QString fileName; // the pad's file when the step was made; shown and stored, never used to play
    int row = -1;     // 0-based grid row; -1 when the stored value was not a number
    int column = -1;  // 0-based grid column; -1 when the stored value was not a number
    int position = 0; // 1-based order number shown on the pad

    bool operator==(const PlaylistEntry &other) const
    {
        return fileName == other.fileName && row == other.row && column == other.column
            && position == other.position;
    }
    bool operator!=(const PlaylistEntry &other) const { return !(*this == other); }
};

// A board's ordered list of steps; list order is play order.
struct Playlist {
    QList<PlaylistEntry> entries;
    int crossfade = 0; // ms: 0 none, negative overlap, positive gap (carried and stored, not played)

    bool operator==(const Playlist &other) const
    {
        return entries == other.entries && crossfade == other.crossfade;
    }
    bool operator!=(const Playlist &other) const { return !(*this == other); }
};
