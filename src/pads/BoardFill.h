#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class SoundBoard;
class SoundButton;

// Several files dropped on one pad: the first goes to that pad, the others to the next empty pads of
// its board, row by row; what finds no empty pad is handed back, to be named to the operator.

// The plain rule: cells numbered row by row, `empty` telling which hold no file. Returns the cell for
// each file in order (the drop target first), as many as there are places; the rest get none.
QList<int> boardFillCells(int target, const QList<bool> &empty, int files);

// Puts the files on `target` and the empty pads after it on its board; returns the files left over.
QStringList fillBoardFrom(SoundButton *target, const QStringList &files);

// The file dialog filter of the formats the program plays, all files last.
QString audioFileDialogFilter();
