/*
 * Spreads files over a pad and the empty pads after it. fillBoardFrom() flattens the board into
 * two parallel lists, boardFillCells() picks indexes from them without touching a pad, and the
 * files are then set in that order.
 */
#include "pads/BoardFill.h"

#include <QCoreApplication>

#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"

QList<int> boardFillCells(int target, const QList<bool> &empty, int files)
{
    QList<int> cells;
    if (target < 0 || target >= empty.size() || files <= 0)
        return cells;
    cells.append(target);
    // The search does not wrap to cells before the target. With target 1, empty cells 0 and 3 and
    // three files, the result is {1, 3}.
    for (int cell = target + 1; cell < empty.size() && cells.size() < files; ++cell) {
        if (empty.at(cell))
            cells.append(cell);
    }
    return cells;
}

QStringList fillBoardFrom(SoundButton *target, const QStringList &files)
{
    if (!target || files.isEmpty())
        return files;
    SoundBoard *board = target->board();
    if (!board) {
        target->setSource(files.constFirst());
        return files.mid(1);
    }
    QList<SoundButton *> pads;
    QList<bool> empty;
    int targetCell = -1;
    for (int r = 0; r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            SoundButton *pad = board->buttonAt(r, c);
            if (pad == target)
                targetCell = int(pads.size());
            pads.append(pad);
            // A null pad counts as occupied, so it is never picked, yet it keeps its index in both
            // lists.
            empty.append(pad && pad->filePath().isEmpty());
        }
    }
    const QList<int> cells = boardFillCells(targetCell, empty, int(files.size()));
    for (int i = 0; i < cells.size(); ++i)
        pads.at(cells.at(i))->setSource(files.at(i));
    return files.mid(cells.size());
}

QString audioFileDialogFilter()
{
    return QCoreApplication::translate("BoardFill", "Audio files (%1);;All files (*)")
        .arg(QStringLiteral("*.wav *.wave *.aif *.aiff *.aifc *.flac *.mp3 *.ogg *.oga *.opus *.m4a *.mp4 *.aac "
                            "*.w64 *.rf64 *.au *.caf *.wma *.mka"));
}
