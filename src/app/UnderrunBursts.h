#pragma once

#include <QtGlobal>

// Groups the output's underruns into bursts for the event log: the first underrun after a quiet spell
// opens a burst, and those that follow it closer than the spell belong to it. Time comes in as an
// argument.
class UnderrunBursts
{
public:
    explicit UnderrunBursts(qint64 quietMs = 2000);

    // `total` underruns were counted by `nowMs`; true when this update opens a new burst.
    bool update(int total, qint64 nowMs);

private:
    const qint64 m_quietMs;
    int m_total = 0;
    qint64 m_lastMs = 0;
    bool m_any = false;
};
