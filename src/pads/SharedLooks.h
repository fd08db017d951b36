#pragma once

#include <QImage>

// Pictures of widgets that came out alike pixel for pixel are kept once: the gear of every pad of one
// colour, the "No Sound" of every empty pad of a board. A picture handed in is compared with those
// that some holder still has; the same pixels give back the one kept (QImage shares them), others are
// kept from then on. Pictures no holder has any more are let go as the list grows.
//
// GUI thread only.
class SharedLooks
{
public:
    // `image`, or a picture kept earlier with the same size, format, pixel ratio and pixels.
    static QImage same(const QImage &image);
    // How many pictures are kept now (some of them perhaps held by no one since the last let-go).
    static int count();
};
