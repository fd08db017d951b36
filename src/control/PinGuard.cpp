/*
 * Keeps two limits on wrong PINs, a growing wait per address and a shared count per minute, and
 * reports the longer wait. Callers ask waitFor() first, because attempt() does not check for a
 * block itself, and must pass times from one clock to both.
 */
#include "control/PinGuard.h"

qint64 PinGuard::waitFor(const QString &address, qint64 nowMs) const
{
    qint64 wait = 0;
    const auto it = m_records.constFind(address);
    if (it != m_records.constEnd() && it->blockedUntil > nowMs)
        wait = it->blockedUntil - nowMs;
    // With the limit reached in a window begun at 0, a call at 45000 gives 15000.
    if (m_wrongInWindow >= wrongPerMinute && nowMs - m_windowStart < 60000)
        wait = qMax(wait, m_windowStart + 60000 - nowMs);
    return wait;
}

bool PinGuard::attempt(const QString &address, const QString &given, const QString &pin, qint64 nowMs)
{
    // Compared whole, in time that does not depend on where the first difference lies.
    bool same = given.size() == pin.size() && !pin.isEmpty();
    int difference = 0;
    for (qsizetype i = 0; same && i < pin.size(); ++i)
        difference |= given.at(i).unicode() ^ pin.at(i).unicode();
    same = same && difference == 0;

    // Many addresses cannot grow the table without end: those that wait for nothing go first.
    if (m_records.size() > 4096) {
        for (auto it = m_records.begin(); it != m_records.end();)
            it = it->blockedUntil <= nowMs ? m_records.erase(it) : std::next(it);
    }
    Record &record = m_records[address];
    if (same) {
        // Clears this address only; the shared count stays.
        record = Record();
        return true;
    }
    if (nowMs - m_windowStart >= 60000) {
        m_windowStart = nowMs;
        m_wrongInWindow = 0;
    }
    ++m_wrongInWindow;
    ++record.wrong;
    if (record.wrong >= freeTries) {
        // The third wrong PIN waits 5 s, the fourth 10 s, the tenth 640 s; from the eleventh the
        // cap of 900 s holds.
        qint64 wait = firstWaitMs;
        for (int i = freeTries; i < record.wrong && wait < longestWaitMs; ++i)
            wait *= 2;
        record.blockedUntil = nowMs + qMin(wait, longestWaitMs);
    }
    return false;
}
