#pragma once

#include <QColor>
#include <QList>
#include <QString>

#include "pads/PadSettings.h"
#include "playlists/Playlist.h"

class SoundBoard;
class SoundButton;

// What a board holds, apart from its widgets: as a project file describes it, to be built into a board
// of the board area later (see BoardSelector::replaceBoards()).
struct BoardContent
{
    struct Pad {
        int row = -1; // 0-based; a cell outside the grid is left out when the board is built
        int column = -1;
        QString filePath; // empty for a pad without a file
        QColor color;     // left as it is when not valid
        int shortcutKey = 0; // 0 for none
        bool loop = false;
        PadSettings settings;
        QString midiBinding;

        void applyTo(SoundButton *pad) const;
    };

    QString name;
    int rows = 0; // taken within 1 to 10 when built, growing the grid only
    int columns = 0;
    QColor color; // the board's and its tab text's, when valid
    QList<Pad> pads;
    QList<Playlist> playlists;

    // The grid, its pads and playlists, and the board's colour (the tab's is the selector's).
    void fill(SoundBoard *board) const;
};
