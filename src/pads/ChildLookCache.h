#pragma once

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QVector>

class QPainter;
class QRegion;
class QWidget;

// Keeps a picture of each watched child of a widget and lets the widget draw them, in place of the
// children painting themselves every time the widget under them is drawn. A pad's children (a button
// the size of the pad, labels, tool buttons) would otherwise lay out and draw their texts and style
// sheets on every frame of the pad's progress band and glow.
//
// A child is drawn by itself, into its picture, only when something it shows has changed: its text,
// icon, size, place, state (enabled, down, checked, hovered, focused), or an event that changes its
// style, palette or font. While the cache is on, the paint events of the watched children are taken
// away from them; off, they paint themselves and the cache draws nothing.
class ChildLookCache : public QObject
{
    Q_OBJECT
public:
    explicit ChildLookCache(QWidget *owner);

    // Only direct children of the owner can be watched; watching one twice changes nothing.
    void watch(QWidget *child);

    void setEnabled(bool on);
    bool isEnabled() const;

    // Draws the watched children that can be seen, in their stacking order, where they meet `exposed`
    // (owner coordinates). The owner calls it last in its paint event, with its own painter.
    void paint(QPainter &painter, const QRegion &exposed);

    // Lets go of every picture (for example while the owner cannot be seen); they are drawn again
    // when next needed.
    void release();

    // For an owner that keeps what paint() drew: the areas (owner coordinates) where the children
    // would now be drawn otherwise than when paint() last laid them on - a child that changed, moved,
    // was hidden or shown, or every child when the cache was switched off or on. Each is told once.
    QVector<QRect> takeStaleAreas();

    // For an owner that is drawn again at a steady rate anyway (a playing pad, every frame): while held,
    // the watched children do not ask for repaints of their own, each of which would draw the owner
    // under it; nor does Qt send them a paint event at every frame of the owner. The owner asks
    // changedArea() at each of its frames instead and draws that area again.
    void setHoldingUpdates(bool hold);
    // Where children would now be drawn otherwise than paint() last laid them on (what takeStaleAreas()
    // would tell, in one rectangle, without taking it); empty when nowhere.
    QRect changedArea();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What a child shows, apart from what events tell.
    struct Key {
        QRect geometry;
        qreal pixelRatio = 1.0;
        bool enabled = false;
        bool down = false;
        bool checked = false;
        bool hovered = false;
        bool focused = false;
        QString text;
        qint64 icon = 0;
        bool operator==(const Key &o) const;
        bool operator!=(const Key &o) const { return !(*this == o); }
    };
    struct Look {
        QPointer<QWidget> widget;
        Key key;
        bool valid = false;
        QImage image;  // only the part of the child that is not transparent
        QPointF offset; // of that part in the child, in device-independent pixels
        QRect drawnAt;  // where paint() last laid the picture on; null while not laid on
        bool held = false; // its updates are switched off (see setHoldingUpdates())
    };

    Key keyOf(const QWidget *child, qreal pixelRatio) const;
    void redraw(Look &look, const Key &key);
    Look *lookOf(const QObject *child);
    bool isStale(const Look &look, qreal pixelRatio) const;
    void applyHold();

    QWidget *m_owner = nullptr;
    QVector<Look> m_looks;
    bool m_enabled = true;
    bool m_drawingChild = false; // a child paints itself into its picture
    bool m_holding = false;
};
