#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTime>

// The countdown to the next target time of day, and the starting time of a new target. Time enters as
// an argument so the rules can be checked against any clock.
//
// Targets never roll over to the next day: a target that lies earlier today than `now` is done.

struct CountdownChoice {
    int index = -1;       // position in the target list; -1 when every target is done
    qint64 seconds = -1;  // whole seconds from now until that target (0 = reached)
};

// The target with the fewest whole seconds (0 or more) until it; the earlier one in the list wins a tie.
CountdownChoice chooseCountdownTarget(const QDateTime &now, const QList<QTime> &targets);

// What one tick of the countdown shows, and the target list after it.
struct CountdownTick {
    QString title;        // "Target Time", or "Next : HH:mm:ss"
    QString value;        // "--:--:--", or the time left as "HH:mm:ss"
    QList<QTime> targets; // a reached target is dropped after it was shown; when none is ahead, all are
    int reached = -1;     // the position in the given list of the target reached at this tick, or -1
};

// A pad that a target time starts: a board by its position (0-based) and the pad's cell on it.
struct CountdownPad {
    int board = -1;
    int row = -1;
    int column = -1;
    bool isSet() const { return board >= 0 && row >= 0 && column >= 0; }
    bool operator==(const CountdownPad &o) const { return board == o.board && row == o.row && column == o.column; }
};
CountdownTick countdownTick(const QDateTime &now, const QList<QTime> &targets);

// A new target starts at `now` rounded up to the next whole minute (unchanged when already on one),
// with seconds below one second cut away.
QTime newTargetTime(const QTime &now);
