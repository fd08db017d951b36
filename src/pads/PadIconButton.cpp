/*
 * Paints the icon's pixmap directly and leaves out the base class's painting, which would add the
 * style's own button look.
 */
#include "pads/PadIconButton.h"

#include <QPainter>
#include <QStyle>

PadIconButton::PadIconButton(QWidget *parent)
    : QToolButton(parent)
{}

void PadIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintLook(p);
}

void PadIconButton::paintLook(QPainter &painter) const
{
    if (icon().isNull())
        return;
    // Disabled is tested first, so hovering does not light a disabled button.
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : underMouse() ? QIcon::Active : QIcon::Normal;
    const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatioF(), mode, isChecked() ? QIcon::On : QIcon::Off);
    style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, pixmap);
}
