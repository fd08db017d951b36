/*
 * Walks the pads of every board once and turns what it finds into counts, lengths and one line of
 * text. checkShow() reads the pads as they are at that moment, so it gives a full answer only
 * after loading has ended; showCheckText() works from the result alone.
 */
#include "app/ShowCheck.h"

#include <QCoreApplication>

#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "pads/PadPainting.h"
#include "pads/SoundButton.h"

ShowCheckResult checkShow(const BoardSelector *boards)
{
    // With null boards the loop never runs, and the empty result reads as "every pad can play"
    // without lengths.
    ShowCheckResult result;
    for (int b = 0; boards && b < boards->boardCount(); ++b) {
        const SoundBoard *board = boards->boardAt(b);
        qint64 length = 0;
        for (int r = 0; board && r < board->rowCount(); ++r) {
            for (int c = 0; c < board->columnCount(); ++c) {
                const SoundButton *pad = board->buttonAt(r, c);
                if (!pad || pad->filePath().isEmpty())
                    continue;
                // A pad falls into one group only: a missing file is not also counted as
                // undecodable, and neither adds to the length.
                if (!pad->hasMedia()) {
                    ++result.missing;
                    result.missingFiles << pad->filePath();
                } else if (pad->isUndecodable()) {
                    ++result.undecodable;
                } else {
                    length += pad->durationMs();
                }
            }
        }
        result.boardLengths.append({boards->boardName(b), length});
    }
    return result;
}

QString showCheckText(const ShowCheckResult &result)
{
    QStringList problems;
    if (result.missing == 1)
        problems << QCoreApplication::translate("ShowCheck", "1 pad misses its file");
    else if (result.missing > 1)
        problems << QCoreApplication::translate("ShowCheck", "%1 pads miss their file").arg(result.missing);
    if (result.undecodable == 1)
        problems << QCoreApplication::translate("ShowCheck", "1 pad cannot be decoded");
    else if (result.undecodable > 1)
        problems << QCoreApplication::translate("ShowCheck", "%1 pads cannot be decoded").arg(result.undecodable);
    if (problems.isEmpty())
        problems << QCoreApplication::translate("ShowCheck", "every pad can play");
    QStringList lengths;
    // Lengths round up to whole seconds: 61001 ms becomes 62000, while 61000 stays 61000.
    for (const auto &board : result.boardLengths)
        lengths << QStringLiteral("%1 %2").arg(board.first, padTimeText((board.second + 999) / 1000 * 1000));
    QString text = QCoreApplication::translate("ShowCheck", "Show check: %1").arg(problems.join(QStringLiteral(", ")));
    if (!lengths.isEmpty())
        text += QStringLiteral("; ") + lengths.join(QStringLiteral(", "));
    return text;
}

