#pragma once

#include <QJsonArray>
#include <QJsonObject>

class ControlCommands;

// What the web remote shows, as JSON: the boards' names, which one shows, whether the desk is locked,
// and the shown board's pads (colour, text colour, name, key, whether it plays, progress, remaining
// seconds). Snapshots are compared so that only what changed is sent: a new layout as a whole, the
// pads' moving parts one by one, nothing at all while nothing changes.
class RemoteState
{
public:
    static QJsonObject snapshot(const ControlCommands *commands);

    // The message that brings a page from `before` to `after`; empty when there is nothing to send.
    // A changed layout (boards, names, colours, keys, grid, lock) gives the whole "state"; otherwise a
    // "pads" message lists the pads whose playing, progress or remaining time changed.
    static QJsonObject update(const QJsonObject &before, const QJsonObject &after);

private:
    static QJsonObject layoutOf(const QJsonObject &state);
};
