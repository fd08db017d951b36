#pragma once

#include <QString>

class QFont;

// What a pad's info line says and how it is set in the room the pad gives it, as plain functions.
// The times follow what is heard: the player's position against the file's duration.

// The line's three times for a position and a duration (ms). "Dur." and "In" are "mm:ss" (the duration
// rounded up to whole seconds, the position cut down; at the end "In" shows the full duration);
// "Out" counts whole seconds, rounded up, and in its last 10 s tenths as "mm:ss.t".
struct PadInfoTimes {
    QString duration;
    QString elapsed;
    QString remaining;
};
PadInfoTimes padInfoTimes(qint64 positionMs, qint64 durationMs);

// "mm:ss.t" of the remaining time: whole seconds rounded up from 10 s on, tenths rounded up below.
QString padRemainingText(qint64 remainingMs);

// The line set for `width` px: "Dur.: a | In: b | Out: c" on one line when it fits, else "Dur.: a" over
// "In: b | Out: c"; in the font's point size, or the largest smaller one down to 7 pt with which it
// fits. The choice is made for the widest "Out" of its kind (with tenths), so it does not change as
// the seconds run.
struct PadInfoLayout {
    QString text;
    int pointSize = 10;
    int lines = 1;
};
PadInfoLayout layoutPadInfo(const PadInfoTimes &times, const QFont &font, int width);
