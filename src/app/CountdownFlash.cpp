/*
 * Flashes a widget by swapping its style sheet on a repeating timer: start() lights it and sets 20
 * phases, step() alternates until they are used up and then restores the plain sheet.
 */
#include "app/CountdownFlash.h"

#include <QTimer>
#include <QWidget>

CountdownFlash::CountdownFlash(QWidget *display, QObject *parent)
    : QObject(parent)
    , m_display(display)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("countdownFlashTimer"));
    m_timer->setInterval(PhaseMs);
    connect(m_timer, &QTimer::timeout, this, &CountdownFlash::step);
}

void CountdownFlash::start()
{
    // Taken only while idle: during a flash the widget may wear the red sheet, which would then be
    // restored as the plain one.
    if (!m_timer->isActive())
        m_plainStyle = m_display->styleSheet();
    m_phasesLeft = FlashMs / PhaseMs;
    apply(true);
    m_timer->start();
}

bool CountdownFlash::isFlashing() const
{
    return m_timer->isActive();
}

bool CountdownFlash::isLit() const
{
    return m_lit;
}

void CountdownFlash::step()
{
    if (--m_phasesLeft <= 0) {
        m_timer->stop();
        apply(false);
        return;
    }
    apply(!m_lit);
}

void CountdownFlash::apply(bool lit)
{
    m_lit = lit;
    m_display->setStyleSheet(lit ? QStringLiteral("QFrame {background-color:#d01010;border:2px solid #ffffff;"
                                                  "border-radius:6px;}")
                                 : m_plainStyle);
}
