/*
 * Works out which target time comes next and what the display shows for it. countdownTick() asks
 * chooseCountdownTarget(), formats the answer and returns the list for the next tick; no state is
 * kept here, so the caller has to store that list.
 */
#include "app/Countdown.h"

#include <QCoreApplication>

CountdownChoice chooseCountdownTarget(const QDateTime &now, const QList<QTime> &targets)
{
    CountdownChoice best;
    for (int i = 0; i < targets.size(); ++i) {
        const QTime &target = targets.at(i);
        if (!target.isValid())
            continue;
        const QDateTime at(now.date(), target);
        // A time of day that does not exist today (a daylight-saving gap) cannot be waited for.
        if (!at.isValid())
            continue;
        const qint64 seconds = now.secsTo(at);
        // best.seconds starts at -1, so the index test lets the first candidate in. Fractions are
        // dropped: at 11:59:59.300 a 12:00:00 target counts as reached.
        if (seconds >= 0 && (best.index < 0 || seconds < best.seconds)) {
            best.index = i;
            best.seconds = seconds;
        }
    }
    return best;
}

CountdownTick countdownTick(const QDateTime &now, const QList<QTime> &targets)
{
    const QString hms = QStringLiteral("HH:mm:ss");
    CountdownTick tick;
    const CountdownChoice choice = chooseCountdownTarget(now, targets);
    if (choice.index < 0) {
        tick.title = QCoreApplication::translate("MainWindow", "Target Time");
        tick.value = QStringLiteral("--:--:--");
        return tick; // no targets, or all of them done: the list is emptied
    }
    tick.title = QCoreApplication::translate("MainWindow", "Next : %1").arg(targets.at(choice.index).toString(hms));
    tick.value = QTime(0, 0).addSecs(int(choice.seconds)).toString(hms);
    tick.targets = targets;
    if (choice.seconds == 0) {
        tick.targets.removeAt(choice.index);
        tick.reached = choice.index;
    }
    return tick;
}

QTime newTargetTime(const QTime &now)
{
    QTime rounded = now;
    // 10:15:20 gets 40 seconds added and becomes 10:16:00.
    if (now.second() > 0)
        rounded = now.addSecs(60 - now.second());
    const QString hms = QStringLiteral("HH:mm:ss");
    return QTime::fromString(rounded.toString(hms), hms);
}
