#include "boards/KVDTabBar.h"

#include <QMouseEvent>

// Placeholder until the boards land.

KVDTabBar::KVDTabBar(QWidget *parent)
    : QTabBar(parent)
{
}

QRect KVDTabBar::gearRect(int index) const
{
    const QRect r = tabRect(index);
    return QRect(r.right() - 21, r.center().y() - 8, 16, 16);
}

void KVDTabBar::mousePressEvent(QMouseEvent *event)
{
    QTabBar::mousePressEvent(event);
}

void KVDTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    QTabBar::mouseReleaseEvent(event);
}

void KVDTabBar::mouseMoveEvent(QMouseEvent *event)
{
    QTabBar::mouseMoveEvent(event);
}

void KVDTabBar::paintEvent(QPaintEvent *event)
{
    QTabBar::paintEvent(event);
}

QSize KVDTabBar::tabSizeHint(int index) const
{
    return QTabBar::tabSizeHint(index);
}
