#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class BoardSelector;

// What a look over a loaded show finds: the pads whose file is missing or cannot be decoded, and how
// long each board's pads play in all.
struct ShowCheckResult {
    int missing = 0;
    int undecodable = 0;
    QStringList missingFiles;                    // in board, row, column order
    QList<QPair<QString, qint64>> boardLengths;  // board name, ms
};
ShowCheckResult checkShow(const BoardSelector *boards);
// "Show check: 2 pads miss their file, 1 pad cannot be decoded; Intro 12:34, Jingles 03:10"
QString showCheckText(const ShowCheckResult &result);

