#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

// A share of each turn of the event loop for building what widgets draw from (a pad's pictures). A
// board of a hundred pads shown at once, or a burst of their waveforms, is then drawn over a few turns
// instead of holding the window for all of it: a widget that finds this turn's share spent asks to be
// drawn again in the next turn, and the window answers input in between. GUI thread only.
class PaintBudget : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 TurnShareNs = 12'000'000;

    // The budget of the application (created on first use, it lives as long as the application).
    static PaintBudget *instance();

    bool isSpent() const { return m_spentNs >= TurnShareNs; }
    // What a paint that built pictures took, charged to this turn.
    void spend(qint64 ns);
    // `widget` is updated in the next turn, when the share is whole again.
    void defer(QWidget *widget);
    // `work` (building something `widget` is drawn from) runs in a later turn, within that turn's share
    // and charged to it, the works first asked first; not at all once `widget` is gone.
    void later(QWidget *widget, std::function<void()> work);
    int laterCount() const { return int(m_later.size()); }
    int deferredCount() const { return int(m_deferred.size()); }

private:
    explicit PaintBudget(QObject *parent);
    void nextTurn();

    QTimer m_turn;
    qint64 m_spentNs = 0;
    QList<QPointer<QWidget>> m_deferred;
    struct Later {
        QPointer<QWidget> widget;
        std::function<void()> work;
    };
    QList<Later> m_later;
};
