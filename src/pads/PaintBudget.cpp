#include "pads/PaintBudget.h"

#include <utility>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

PaintBudget *PaintBudget::instance()
{
    static QPointer<PaintBudget> budget;
    if (!budget)
        budget = new PaintBudget(QCoreApplication::instance());
    return budget;
}

PaintBudget::PaintBudget(QObject *parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("paintBudget"));
    // A timer of 0 ms fires once the event loop has handled what is due now (the paint under way
    // among it): the next turn.
    m_turn.setObjectName(QStringLiteral("paintBudgetTurn"));
    m_turn.setSingleShot(true);
    m_turn.setInterval(0);
    connect(&m_turn, &QTimer::timeout, this, &PaintBudget::nextTurn);
}

void PaintBudget::spend(qint64 ns)
{
    m_spentNs += ns;
    if (!m_turn.isActive())
        m_turn.start();
}

void PaintBudget::defer(QWidget *widget)
{
    if (!widget)
        return;
    if (!m_deferred.contains(widget))
        m_deferred.append(widget);
    if (!m_turn.isActive())
        m_turn.start();
}

void PaintBudget::later(QWidget *widget, std::function<void()> work)
{
    if (!widget || !work)
        return;
    m_later.append({widget, std::move(work)});
    if (!m_turn.isActive())
        m_turn.start();
}

void PaintBudget::nextTurn()
{
    m_spentNs = 0;
    // At least one work a turn, so that every one is done in the end whatever its cost.
    QElapsedTimer took;
    took.start();
    bool first = true;
    while (!m_later.isEmpty() && (first || took.nsecsElapsed() < TurnShareNs)) {
        first = false;
        const Later next = m_later.takeFirst();
        if (next.widget)
            next.work();
    }
    m_spentNs = took.nsecsElapsed();
    if ((m_spentNs > 0 || !m_later.isEmpty()) && !m_turn.isActive())
        m_turn.start();
    const QList<QPointer<QWidget>> deferred = std::exchange(m_deferred, {});
    for (const QPointer<QWidget> &widget : deferred) {
        if (widget)
            widget->update();
    }
}
