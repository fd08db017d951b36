/*
 * Turns a described board into live widgets: the grid grows first because pads are looked up by
 * cell, then each pad takes its entry, and the playlists go on last.
 */
#include "boards/BoardContent.h"

#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"

void BoardContent::Pad::applyTo(SoundButton *pad) const
{
    if (!filePath.isEmpty())
        pad->setSource(filePath);
    if (color.isValid())
        pad->setColor(color);
    if (shortcutKey != 0)
        pad->setShortcutKey(shortcutKey);
    // Loop, settings and binding have no unset value, so they overwrite the pad's own.
    pad->setLoop(loop);
    pad->setPadSettings(settings); // after the file: a new file resets the trim
    pad->setMidiBinding(midiBinding);
}

void BoardContent::fill(SoundBoard *board) const
{
    if (color.isValid())
        board->setBoardColor(color);
    board->ensureGridSize(rows, columns);
    for (const Pad &content : pads) {
        if (SoundButton *pad = board->buttonAt(content.row, content.column))
            content.applyTo(pad);
    }
    board->setPlaylists(playlists);
}
