/*
 * Paints a push button as bare text through the style's text drawing, without the base class's own
 * painting. The colour has no field of its own: the setter writes it into the palette's button
 * text role, and the getter and the painting read it from there.
 */
#include "pads/PadTextButton.h"

#include <QPainter>
#include <QStyle>

PadTextButton::PadTextButton(QWidget *parent)
    : QPushButton(parent)
{}

QColor PadTextButton::textColor() const
{
    return palette().color(QPalette::Active, QPalette::ButtonText);
}

void PadTextButton::setTextColor(const QColor &color)
{
    QPalette palette = this->palette();
    // Without isBrushSet() a colour that merely equals the inherited one would never be pinned to
    // this button, and a later change of the default palette would replace it.
    if (palette.isBrushSet(QPalette::Active, QPalette::ButtonText) && palette.color(QPalette::Active, QPalette::ButtonText) == color
        && palette.color(QPalette::Disabled, QPalette::ButtonText) == color
        && palette.color(QPalette::Inactive, QPalette::ButtonText) == color)
        return;
    palette.setColor(QPalette::ButtonText, color);
    setPalette(palette);
}

void PadTextButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintLook(p);
}

void PadTextButton::paintLook(QPainter &painter) const
{
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this))
        flags |= Qt::TextHideMnemonic;
    // Drawn as enabled: a pad without a file says "No Sound" in the same colour.
    painter.setFont(font());
    style()->drawItemText(&painter, rect(), flags, palette(), true, text(), QPalette::ButtonText);
}
