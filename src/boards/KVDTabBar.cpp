/*
 * Paints the board tabs itself and handles their presses and drags, leaving selection and the "+"
 * tab's looks to QTabBar. A press is sorted by where it lands: the "+" tab and the gears only emit
 * signals, while a left press elsewhere on a board tab arms a drag through dragIndex. Mouse moves
 * then reorder tabs until the release. gearRect() serves both painting and hit testing, so the two
 * can't drift apart.
 */
#include "boards/KVDTabBar.h"

#include <QApplication>
#include <QDebug>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "common/ContrastColor.h"
#include "common/Logging.h"

KVDTabBar::KVDTabBar(QWidget *parent)
    : QTabBar(parent)
{
    setExpanding(false);
    setDrawBase(false);
    setUsesScrollButtons(false);
    // The bar drags its tabs itself, so tab 0 ("+") can never move and nothing moves in front of it.
    setMovable(false);
    setElideMode(Qt::ElideNone);
    setStyleSheet(QStringLiteral("QTabBar::tab {    qproperty-alignment: AlignCenter;}"));
}

// For a tab 100 px wide and 30 px high at 0, 0, right() is 99 and the gear spans x 78 to 93 and y
// 6 to 21, with 6 px free on its right.
QRect KVDTabBar::gearRect(int index) const
{
    const QRect r = tabRect(index);
    return QRect(r.right() - 21, r.center().y() - 8, 16, 16);
}

void KVDTabBar::setTabMovesLocked(bool locked)
{
    m_tabMovesLocked = locked;
}

bool KVDTabBar::tabMovesLocked() const
{
    return m_tabMovesLocked;
}

void KVDTabBar::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const int index = tabAt(p);
    if (index == 0) {
        // The "+" tab never becomes current: the press only asks for a board.
        emit addBoardRequested();
        return;
    }
    if (index > 0) {
        const QRect gear = gearRect(index);
        if (gear.contains(p)) {
            emit tabSettingsClicked(index, mapToGlobal(gear.topRight()));
            // Returning before QTabBar sees the press means that a click on the gear neither
            // selects the tab nor starts a drag.
            return;
        }
    }
    if (event->button() == Qt::LeftButton && index > 0) {
        dragIndex = index;
        pressX = p.x();
        pressY = p.y();
    }
    QTabBar::mousePressEvent(event);
}

void KVDTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    qCDebug(lcBoards) << ">>> KVDTabBar mouseRelease";
    dragIndex = -1;
    QTabBar::mouseReleaseEvent(event);
}

void KVDTabBar::mouseMoveEvent(QMouseEvent *event)
{
    if (dragIndex <= 0 || m_tabMovesLocked || !(event->buttons() & Qt::LeftButton)) {
        QTabBar::mouseMoveEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    // Small jitters during a click must not reorder tabs, so nothing moves until the pointer is
    // far enough from the press point.
    if (qAbs(p.y() - pressY) + qAbs(p.x() - pressX) < QApplication::startDragDistance())
        return;

    // The target is the first board tab whose centre lies right of the pointer, or else the last
    // tab. With centres at 80, 180 and 280, a pointer at 60 gives tab 1. Starting at 1 keeps "+"
    // in front.
    int target = count() - 1;
    for (int i = 1; i < count(); ++i) {
        if (tabRect(i).center().x() > p.x()) {
            target = i;
            break;
        }
    }
    if (target != dragIndex) {
        moveTab(dragIndex, target);
        // Follows the moved tab, so the next mouse move carries on with the same one.
        dragIndex = target;
    }
}

void KVDTabBar::paintEvent(QPaintEvent *event)
{
    // The base class goes first: it draws the "+" tab, and its board tabs are then painted over.
    QTabBar::paintEvent(event);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (int i = 1; i < count(); ++i) {
        const QRect r = tabRect(i);
        const QColor c = tabTextColor(i);

        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top() + 8);
        path.quadTo(r.left(), r.top(), r.left() + 8, r.top());
        path.lineTo(r.right() - 8, r.top());
        path.quadTo(r.right(), r.top(), r.right(), r.top() + 8);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        painter.fillPath(path, QBrush(c));

        const QColor contrast = contrastColor(c);
        const QIcon gearIcon = settingsIcon(c);

        const QRect gear = gearRect(i);
        QRect textArea = r;
        textArea.setRight(gear.left() - 4);

        QFont font = painter.font();
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(contrast);
        painter.drawText(textArea, Qt::AlignCenter, tabText(i));

        gearIcon.paint(&painter, gear, Qt::AlignCenter, QIcon::Normal, QIcon::Off);

        // The board that shows: outlined and underlined in the contrast colour, its own colour kept.
        if (i == currentIndex())
            paintShownMark(painter, path, r, contrast);
    }
}

void KVDTabBar::paintShownMark(QPainter &painter, const QPainterPath &outline, const QRect &tab, const QColor &contrast)
{
    // The clip must not outlast this call, or the tabs painted afterwards would be cut off.
    painter.save();
    painter.setClipPath(outline);
    QPen pen(contrast, 4);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline); // half of the 4 px inside the tab: a 2 px edge
    painter.fillRect(QRect(tab.left(), tab.bottom() - 3, tab.width(), 4), contrast);
    painter.restore();
}

QSize KVDTabBar::tabSizeHint(int index) const
{
    QSize size = QTabBar::tabSizeHint(index);
    size.setHeight(30);
    // Room for the gear: its 16 px and the 6 px margin use 22 of these 24.
    if (index > 0)
        size.setWidth(size.width() + 24);
    return size;
}
