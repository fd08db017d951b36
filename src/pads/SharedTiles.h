#pragma once

#include <functional>

#include <QImage>

#include "pads/PadPicture.h"

// Tiles without a waveform (an empty pad, a missing or unreadable file, a pad that says it is loading)
// look alike wherever their keys are alike: a board of empty pads shows a handful of looks, not one per
// pad. Their pictures are kept here once for every pad that shows them (QImage shares its pixels), and
// let go of as soon as no pad holds them. Tiles with a waveform are each pad's own and are not kept.
//
// GUI thread only.
class SharedTiles
{
public:
    // The plain tile for `key`: the one a pad holds already for the same key, or `draw()`'s.
    static QImage tile(const PadPicture::TileKey &key, const std::function<QImage()> &draw);
    // How many pictures are kept: those some pad held at the last call, and the one it handed out.
    static int count();
};
