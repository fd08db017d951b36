#include "pads/PadIconButton.h"

#include <QPainter>
#include <QStyle>

PadIconButton::PadIconButton(QWidget *parent)
    : QToolButton(parent)
{}

void PadIconButton::paintEvent(QPaintEvent *)
{
    if (icon().isNull())
        return;
    QPainter p(this);
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : underMouse() ? QIcon::Active : QIcon::Normal;
    const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatioF(), mode, isChecked() ? QIcon::On : QIcon::Off);
    style()->drawItemPixmap(&p, rect(), Qt::AlignCenter, pixmap);
}
