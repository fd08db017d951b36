/*
 * Carries out pad and board commands and reports all but Stop All as a Result. Pad commands given
 * by position look up the pad and then join the path of those given a pad; next and previous work
 * out an index and go through showBoard(). The lock is tested before anything else, so a locked
 * desk answers Locked even for a board that does not exist.
 */
#include "control/ControlCommands.h"

#include "boards/BoardSelector.h"
#include "boards/KVDTabWidget.h"
#include "boards/SoundBoard.h"
#include "control/ControlLogging.h"
#include "pads/SoundButton.h"

// `boards` is kept as a plain pointer and not deleted here, so it must outlive its use by this
// object. It may be null, and both functions may be empty.
ControlCommands::ControlCommands(BoardSelector *boards, std::function<bool()> deskLocked,
                                 std::function<void()> stopAll, QObject *parent)
    : QObject(parent)
    , m_boards(boards)
    , m_deskLocked(std::move(deskLocked))
    , m_stopAll(std::move(stopAll))
{
}

BoardSelector *ControlCommands::boards() const
{
    return m_boards;
}

bool ControlCommands::deskLocked() const
{
    // Without a lock function the desk counts as unlocked.
    return m_deskLocked && m_deskLocked();
}

int ControlCommands::shownBoard() const
{
    // Tab 0 is the "+" tab; tab i + 1 shows board i.
    const int index = m_boards ? m_boards->tabWidget()->currentIndex() - 1 : -1;
    // An index of 0 or more implies that m_boards is not null. With three boards, tab 3 gives
    // board 2, while the "+" tab gives -1.
    return index >= 0 && index < m_boards->boardCount() ? index : -1;
}

ControlCommands::Result ControlCommands::togglePad(int board, int row, int column)
{
    return padCommand(board, row, column, Want::Toggle);
}

ControlCommands::Result ControlCommands::playPad(int board, int row, int column)
{
    return padCommand(board, row, column, Want::Play);
}

ControlCommands::Result ControlCommands::stopPad(int board, int row, int column)
{
    return padCommand(board, row, column, Want::Stop);
}

ControlCommands::Result ControlCommands::togglePad(SoundButton *pad)
{
    return padCommand(pad, Want::Toggle);
}

ControlCommands::Result ControlCommands::padCommand(int board, int row, int column, Want want)
{
    if (deskLocked())
        return Result::Locked;
    if (!m_boards || board < 0 || board >= m_boards->boardCount() || !m_boards->boardAt(board))
        return Result::NoSuchBoard;
    // Row and column are not checked here: a null pad from buttonAt() becomes NoSuchPad in the
    // other overload.
    return padCommand(m_boards->boardAt(board)->buttonAt(row, column), want);
}

ControlCommands::Result ControlCommands::padCommand(SoundButton *pad, Want want)
{
    if (deskLocked())
        return Result::Locked;
    if (!pad)
        return Result::NoSuchPad;
    if (!pad->hasMedia())
        return Result::NoMedia;
    if (want != Want::Toggle) {
        // A pad of a playlist sounds as the playlist runs: play and stop ask about the playlist.
        SoundBoard *board = pad->board();
        const bool inPlaylist = board && board->playlistNumberOf(pad) > 0;
        const bool sounding = inPlaylist ? board->isPlaylistRunning() : pad->isPlaying();
        // True for Play on what already sounds and for Stop on what is silent. Both end in the
        // same trigger below, so without this test a repeated Play would press the pad's key
        // again.
        if (sounding == (want == Want::Play))
            return Result::Unchanged;
    }
    // Exactly what the pad's key does.
    pad->triggerByShortcut();
    return Result::Done;
}

ControlCommands::Result ControlCommands::showBoard(int board)
{
    if (deskLocked())
        return Result::Locked;
    if (!m_boards || board < 0 || board >= m_boards->boardCount())
        return Result::NoSuchBoard;
    if (shownBoard() == board)
        return Result::Unchanged;
    m_boards->tabWidget()->setCurrentIndex(board + 1);
    return Result::Done;
}

ControlCommands::Result ControlCommands::nextBoard()
{
    if (deskLocked())
        return Result::Locked;
    const int count = m_boards ? m_boards->boardCount() : 0;
    if (count == 0)
        return Result::NoSuchBoard;
    // With three boards, board 2 wraps to (2 + 1) % 3 = 0, and no shown board (-1) also leads to
    // 0. The test above keeps the divisor from being zero.
    return showBoard((shownBoard() + 1) % count);
}

ControlCommands::Result ControlCommands::previousBoard()
{
    if (deskLocked())
        return Result::Locked;
    const int count = m_boards ? m_boards->boardCount() : 0;
    if (count == 0)
        return Result::NoSuchBoard;
    const int shown = shownBoard();
    // Board 0 and no shown board (-1) both lead to the last board. With a single board,
    // showBoard() answers Unchanged if it already shows.
    return showBoard(shown <= 0 ? count - 1 : shown - 1);
}

void ControlCommands::stopAll()
{
    // Stop All is never locked: it is what an operator reaches for when something goes wrong.
    if (m_stopAll)
        m_stopAll();
}

QString ControlCommands::resultText(Result result)
{
    switch (result) {
    case Result::Done: return QStringLiteral("done");
    case Result::Unchanged: return QStringLiteral("nothing to change");
    case Result::Locked: return QStringLiteral("the desk is locked");
    case Result::NoSuchBoard: return QStringLiteral("no such board");
    case Result::NoSuchPad: return QStringLiteral("no such pad");
    case Result::NoMedia: return QStringLiteral("the pad holds no playable file");
    }
    // Reached only by a value outside the enum. Leaving out a default case lets compilers warn
    // when a new Result has no text.
    return QString();
}
