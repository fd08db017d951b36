/*
 * Drives periodic callbacks for many objects from one timer, spread over up to three groups called
 * in rotation. Joining and leaving recompute how many groups are needed; a changed number regroups
 * everyone and shortens or lengthens the timer's interval to match. Each timeout serves one group
 * and moves on to the next. The timer starts with the first receiver and stops with the last.
 */
#include "pads/RepaintClock.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <vector>

RepaintClock *RepaintClock::instance()
{
    // The QPointer turns null when the application object deletes the clock, so a later call makes
    // a new one instead of returning a dangling pointer.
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
    connect(&m_timer, &QTimer::timeout, this, &RepaintClock::onTimeout);
}

int RepaintClock::passesFor(int receivers, int current)
{
    // With 24 per pass, the 25th receiver brings a second pass and the 49th a third; going back
    // takes 42 or fewer for two passes and 18 or fewer for one.
    current = std::clamp(current, 1, MaxPasses);
    while (current < MaxPasses && receivers > current * PerPass)
        ++current;
    // Fewer passes only with a few receivers' room left in them.
    while (current > 1 && receivers <= (current - 1) * PerPass - PerPass / 4)
        --current;
    return current;
}

void RepaintClock::join(QObject *receiver, std::function<void()> onTick)
{
    if (!receiver || m_receivers.contains(receiver))
        return;
    Receiver &r = m_receivers[receiver];
    r.onTick = std::move(onTick);
    r.watch = connect(receiver, &QObject::destroyed, this, [this, receiver] { leave(receiver); });
    const int passes = passesFor(int(m_receivers.size()), m_passes);
    if (passes != m_passes) {
        setPasses(passes);
    } else {
        // Into the pass with the fewest.
        std::vector<int> sizes(size_t(m_passes), 0);
        for (auto it = m_receivers.cbegin(); it != m_receivers.cend(); ++it) {
            // The newcomer is already in the hash with pass 0 by default, so counting it would
            // make pass 0 look fuller than it is.
            if (it.key() != receiver)
                ++sizes[size_t(it.value().pass)];
        }
        r.pass = int(std::min_element(sizes.begin(), sizes.end()) - sizes.begin());
    }
    if (!m_timer.isActive())
        m_timer.start();
}

void RepaintClock::leave(QObject *receiver)
{
    const auto it = m_receivers.find(receiver);
    if (it == m_receivers.end())
        return;
    // Otherwise a receiver that leaves and joins again would gather one more destroyed connection
    // each time.
    disconnect(it.value().watch);
    m_receivers.erase(it);
    if (m_receivers.isEmpty()) {
        m_timer.stop();
        setPasses(1);
        return;
    }
    const int passes = passesFor(int(m_receivers.size()), m_passes);
    if (passes != m_passes)
        setPasses(passes);
}

bool RepaintClock::isJoined(const QObject *receiver) const
{
    return m_receivers.contains(receiver);
}

void RepaintClock::setPasses(int passes)
{
    m_passes = passes;
    // The old index could lie beyond the new number of passes, and no receiver would match it.
    m_nextPass = 0;
    m_timer.setInterval(IntervalMs / passes);
    int i = 0;
    for (Receiver &r : m_receivers)
        r.pass = i++ % passes;
}

void RepaintClock::onTimeout()
{
    const int pass = m_nextPass;
    // Moved on before the calls, because a call that joins or leaves may regroup and reset this
    // index to 0.
    m_nextPass = (m_nextPass + 1) % m_passes;
    // A receiver may leave, join others or be destroyed from inside its call.
    std::vector<const QObject *> due;
    for (auto it = m_receivers.cbegin(); it != m_receivers.cend(); ++it) {
        if (it.value().pass == pass)
            due.push_back(it.key());
    }
    for (const QObject *receiver : due) {
        const auto it = m_receivers.constFind(receiver);
        // Looked up afresh: an earlier call may have removed this receiver or moved it to another
        // pass, which will serve it in its own turn.
        if (it != m_receivers.cend() && it.value().pass == pass) {
            const std::function<void()> onTick = it.value().onTick; // the call may remove it
            onTick();
        }
    }
}
