#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

// The 30 ms tick of the pads that play where they can be seen. One timer serves all of them, so what
// they change in one tick is drawn in one pass over the window rather than in one pass per pad, and
// the timer runs only while some pad needs it.
class RepaintClock : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 30;

    // The clock of the application (created on first use, it lives as long as the application).
    static RepaintClock *instance();

    // `onTick` runs on every tick until `receiver` leaves or is destroyed; joining twice changes nothing.
    void join(QObject *receiver, std::function<void()> onTick);
    void leave(QObject *receiver);
    bool isJoined(const QObject *receiver) const;
    int joinedCount() const { return int(m_receivers.size()); }

    QTimer *timer() { return &m_timer; }

private:
    explicit RepaintClock(QObject *parent);

    QTimer m_timer;
    QHash<const QObject *, QMetaObject::Connection> m_receivers;
    QHash<const QObject *, QMetaObject::Connection> m_watches;
};
