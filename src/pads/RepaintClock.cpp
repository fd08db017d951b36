#include "pads/RepaintClock.h"

#include <QCoreApplication>
#include <QPointer>

RepaintClock *RepaintClock::instance()
{
    static QPointer<RepaintClock> clock;
    if (!clock)
        clock = new RepaintClock(QCoreApplication::instance());
    return clock;
}

RepaintClock::RepaintClock(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("repaintClock"));
    m_timer.setObjectName(QStringLiteral("repaintTimer"));
    m_timer.setInterval(IntervalMs);
}

void RepaintClock::join(QObject *receiver, std::function<void()> onTick)
{
    if (!receiver || m_receivers.contains(receiver))
        return;
    m_receivers.insert(receiver, connect(&m_timer, &QTimer::timeout, receiver, std::move(onTick)));
    m_watches.insert(receiver, connect(receiver, &QObject::destroyed, this, [this, receiver] { leave(receiver); }));
    if (!m_timer.isActive())
        m_timer.start();
}

void RepaintClock::leave(QObject *receiver)
{
    const auto it = m_receivers.find(receiver);
    if (it == m_receivers.end())
        return;
    disconnect(it.value());
    m_receivers.erase(it);
    disconnect(m_watches.take(receiver));
    if (m_receivers.isEmpty())
        m_timer.stop();
}

bool RepaintClock::isJoined(const QObject *receiver) const
{
    return m_receivers.contains(receiver);
}
