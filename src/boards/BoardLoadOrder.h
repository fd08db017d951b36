#pragma once

#include <QList>

class SoundBoard;

// The order in which boards need their pads decoded: the board shown now first, then the boards shown
// before it, the most recent first, then those never shown (among which the loads keep the order they
// were asked in). Plain bookkeeping, apart from the widgets; the board selector applies it.
class BoardLoadOrder
{
public:
    void shown(const SoundBoard *board);
    // As if shown before every board shown so far (a board read after those that follow it).
    void shownEarlier(const SoundBoard *board);
    void removed(const SoundBoard *board);

    // 0 for a board never shown; above that, the more recently shown the higher.
    int priorityOf(const SoundBoard *board) const;
    // The boards shown, the one shown now first.
    const QList<const SoundBoard *> &recent() const { return m_recent; }

private:
    QList<const SoundBoard *> m_recent;
};
