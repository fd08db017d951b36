/*
 * Builds a JSON picture of the boards and the shown pads, and works out the smaller message that
 * leads from one picture to the next. update() compares two snapshots with the moving parts
 * stripped by layoutOf(): if they differ the whole state is sent, otherwise only the pads that
 * moved. No snapshot is kept here, so the caller must hold on to the last one and pass it as
 * `before`.
 */
#include "control/RemoteState.h"

#include <QFileInfo>
#include <QKeySequence>
#include <QStringList>

#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "common/ContrastColor.h"
#include "control/ControlCommands.h"
#include "pads/SoundButton.h"

namespace {
// These names must match the keys snapshot() writes. A pad key not listed here counts as layout,
// so a change in it sends the whole state.
const QStringList movingParts = {QStringLiteral("playing"), QStringLiteral("progress"), QStringLiteral("remaining")};
}

QJsonObject RemoteState::snapshot(const ControlCommands *commands)
{
    QJsonObject state;
    state.insert(QStringLiteral("type"), QStringLiteral("state"));
    const BoardSelector *boards = commands->boards();
    QJsonArray names;
    for (int b = 0; boards && b < boards->boardCount(); ++b)
        names.append(boards->boardName(b));
    state.insert(QStringLiteral("boards"), names);
    const int shown = commands->shownBoard();
    state.insert(QStringLiteral("shown"), shown);
    state.insert(QStringLiteral("locked"), commands->deskLocked());

    // With no board showing, the grid is 0 by 0 and the pad list is empty.
    const SoundBoard *board = shown >= 0 ? boards->boardAt(shown) : nullptr;
    state.insert(QStringLiteral("rows"), board ? board->rowCount() : 0);
    state.insert(QStringLiteral("columns"), board ? board->columnCount() : 0);
    QJsonArray pads;
    for (int r = 0; board && r < board->rowCount(); ++r) {
        for (int c = 0; c < board->columnCount(); ++c) {
            const SoundButton *pad = board->buttonAt(r, c);
            // A cell without a pad still gets an entry with its row and column, so the position in
            // the array is row * columns + column: row 1, column 2 of a board with 4 columns is
            // index 6.
            QJsonObject p;
            p.insert(QStringLiteral("row"), r);
            p.insert(QStringLiteral("column"), c);
            if (pad) {
                const QColor color = pad->color();
                p.insert(QStringLiteral("color"), color.name());
                p.insert(QStringLiteral("text"), contrastColor(color).name());
                // Only the last suffix is dropped: "intro.v2.wav" is shown as "intro.v2".
                p.insert(QStringLiteral("name"), pad->filePath().isEmpty() ? QString() : QFileInfo(pad->filePath()).completeBaseName());
                // Both 0 and Qt::Key_unknown stand for no shortcut and give an empty text.
                p.insert(QStringLiteral("key"), pad->shortcutKey() == Qt::Key_unknown || pad->shortcutKey() == 0
                                                    ? QString()
                                                    : QKeySequence(pad->shortcutKey()).toString(QKeySequence::NativeText));
                p.insert(QStringLiteral("media"), pad->hasMedia());
                const bool playing = pad->isPlaying();
                p.insert(QStringLiteral("playing"), playing);
                // Hundredths are as fine as a tile can show; coarser steps send fewer messages.
                p.insert(QStringLiteral("progress"), playing ? qRound(pad->progress() * 100) / 100.0 : 0.0);
                // A pad at rest reports its full length in place of the time left.
                p.insert(QStringLiteral("remaining"), playing ? pad->remainingSeconds() : pad->durationSeconds());
            }
            pads.append(p);
        }
    }
    state.insert(QStringLiteral("pads"), pads);
    return state;
}

QJsonObject RemoteState::layoutOf(const QJsonObject &state)
{
    QJsonObject layout = state;
    QJsonArray pads;
    for (const QJsonValue &value : state.value(QStringLiteral("pads")).toArray()) {
        QJsonObject pad = value.toObject();
        for (const QString &part : movingParts)
            pad.remove(part);
        pads.append(pad);
    }
    layout.insert(QStringLiteral("pads"), pads);
    return layout;
}

QJsonObject RemoteState::update(const QJsonObject &before, const QJsonObject &after)
{
    // An empty `before` is a page that has nothing yet. Past this test the layouts are equal, so
    // both pad arrays have the same length and the index used below is valid in each.
    if (before.isEmpty() || layoutOf(before) != layoutOf(after))
        return after;
    const QJsonArray oldPads = before.value(QStringLiteral("pads")).toArray();
    const QJsonArray newPads = after.value(QStringLiteral("pads")).toArray();
    QJsonArray changed;
    for (qsizetype i = 0; i < newPads.size(); ++i) {
        const QJsonObject now = newPads.at(i).toObject();
        const QJsonObject then = oldPads.at(i).toObject();
        bool differs = false;
        for (const QString &part : movingParts)
            differs = differs || now.value(part) != then.value(part);
        if (!differs)
            continue;
        // All three parts go out even when one differs; the index tells the page which pad they
        // belong to.
        QJsonObject pad;
        pad.insert(QStringLiteral("index"), int(i));
        for (const QString &part : movingParts)
            pad.insert(part, now.value(part));
        changed.append(pad);
    }
    // The empty object tells the caller to send nothing.
    if (changed.isEmpty())
        return QJsonObject();
    QJsonObject message;
    message.insert(QStringLiteral("type"), QStringLiteral("pads"));
    message.insert(QStringLiteral("pads"), changed);
    return message;
}
