#include "boards/BoardLoadOrder.h"

#include <algorithm>

void BoardLoadOrder::shown(const SoundBoard *board)
{
    if (!board)
        return;
    m_recent.removeOne(board);
    m_recent.prepend(board);
}

void BoardLoadOrder::shownEarlier(const SoundBoard *board)
{
    if (!board)
        return;
    m_recent.removeOne(board);
    m_recent.append(board);
}

void BoardLoadOrder::removed(const SoundBoard *board)
{
    m_recent.removeOne(board);
}

int BoardLoadOrder::priorityOf(const SoundBoard *board) const
{
    // Counted down from a fixed top, so that a board put behind the others (shownEarlier) changes no
    // other board's priority: the loads already queued keep their places.
    constexpr int Top = 1 << 16;
    const qsizetype rank = m_recent.indexOf(board);
    return rank < 0 ? 0 : Top - int(std::min<qsizetype>(rank, Top - 1));
}
