#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What an OSC packet (one message, or a bundle of them) asks of the program. The address space:
//
//   /kavadeck/pad/<board>/<row>/<column>/toggle   toggles the pad as its key would
//   /kavadeck/pad/<board>/<row>/<column>/play     starts it unless it plays
//   /kavadeck/pad/<board>/<row>/<column>/stop     stops it if it plays
//   /kavadeck/stopall                             Stop All
//   /kavadeck/board <n>                           shows board n (int or whole float argument)
//
// Board, row and column are 1-based decimal numbers. Pad and Stop All messages take no argument; a
// first argument that is zero or false (a control surface's button release, sent after its press)
// makes the message do nothing. Bundles are taken apart and their messages done at once, whatever
// their time tag.
struct OscCommand {
    enum class Kind { Toggle, Play, Stop, StopAll, Board };
    Kind kind = Kind::Toggle;
    int board = 0;  // 1-based, as in the address
    int row = 0;    // 1-based
    int column = 0; // 1-based
};

struct OscParseResult {
    QList<OscCommand> commands;
    int releases = 0;      // messages that were button releases
    int ignored = 0;       // malformed or unknown messages
    QString firstProblem;  // what was wrong with the first ignored one, printable
};

OscParseResult parseOscPacket(const QByteArray &packet);
