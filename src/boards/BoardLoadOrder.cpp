#include "boards/BoardLoadOrder.h"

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
    const qsizetype rank = m_recent.indexOf(board);
    return rank < 0 ? 0 : int(m_recent.size() - rank);
}
