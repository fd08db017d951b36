/*
 * Measures quiet from the last growth of the total, not from the burst's opening, so steady
 * underruns stay one burst.
 */
#include "app/UnderrunBursts.h"

UnderrunBursts::UnderrunBursts(qint64 quietMs)
    : m_quietMs(quietMs)
{
}

bool UnderrunBursts::update(int total, qint64 nowMs)
{
    if (total <= m_total)
        return false;
    m_total = total;
    const bool opens = !m_any || nowMs - m_lastMs >= m_quietMs;
    m_any = true;
    m_lastMs = nowMs;
    return opens;
}
