/*
 * Shows the latest total and passes it, with the time since construction, to m_bursts, whose
 * answer decides whether a warning is logged.
 */
#include "app/UnderrunIndicator.h"

#include "log/EventLog.h"

UnderrunIndicator::UnderrunIndicator(QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("underrunIndicator"));
    setToolTip(tr("Times the sound output ran dry since the program started; each one is a dropout"));
    // The clock must run before setCount reads it. The call with 0 only sets the first text, as a
    // total of 0 opens no burst.
    m_clock.start();
    setCount(0);
}

void UnderrunIndicator::setCount(int total)
{
    if (total < m_count)
        return; // counts only ever grow; an older report arriving late changes nothing
    if (m_bursts.update(total, m_clock.elapsed()))
        logWarning(QStringLiteral("Audio output underrun: the sound broke up (%1 since start)").arg(total));
    m_count = total;
    setText(tr("Underruns: %1").arg(total));
    setStyleSheet(total > 0 ? QStringLiteral("color: red; font-weight: bold;") : QString());
}
