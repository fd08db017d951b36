#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

// The 30 ms tick of the pads that play where they can be seen. One timer serves all of them, so what
// they change in one tick is drawn in one pass over the window rather than in one pass per pad, and
// the timer runs only while some pad needs it.
// Many pads are drawn in turns: past PerPass of them they are shared out over two or three passes,
// each pad still drawn every 30 ms. One pass over 64 playing pads holds the GUI thread for 3-5 ms
// at a stretch, and a sound-server thread woken on that core waits behind it all that time; the
// output's 10 ms ran dry behind such waits.
class RepaintClock : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 30;
    static constexpr int PerPass = 24;
    static constexpr int MaxPasses = 3;

    // The clock of the application (created on first use, it lives as long as the application).
    static RepaintClock *instance();

    // The passes `receivers` are shared out over, when `current` passes serve now: more once a pass
    // would hold more than PerPass, fewer only once they fit in fewer with room to spare (a receiver
    // that comes and goes at every tick, as the VU meter does, does not regroup the pads each time).
    static int passesFor(int receivers, int current);

    // `onTick` runs on every tick until `receiver` leaves or is destroyed; joining twice changes nothing.
    void join(QObject *receiver, std::function<void()> onTick);
    void leave(QObject *receiver);
    bool isJoined(const QObject *receiver) const;
    int joinedCount() const { return int(m_receivers.size()); }
    int passes() const { return m_passes; }

    // Fires IntervalMs / passes() apart; each time one pass's receivers are called.
    QTimer *timer() { return &m_timer; }

private:
    explicit RepaintClock(QObject *parent);
    void onTimeout();
    void setPasses(int passes);

    struct Receiver
    {
        std::function<void()> onTick;
        int pass = 0;
        QMetaObject::Connection watch;
    };
    QTimer m_timer;
    QHash<const QObject *, Receiver> m_receivers;
    int m_passes = 1;
    int m_nextPass = 0; // the pass the next timeout serves
};
