#pragma once

#include <QColor>
#include <QPushButton>

class QPainter;

// The button that covers a pad: no panel and no border in any state, only its text, centred, in its
// palette's button text colour whether it is enabled or not. It draws itself instead of taking a style
// sheet: a style sheet per pad makes the style keep parsed rules and looks for every one of a board's
// widgets.
class PadTextButton : public QPushButton
{
    Q_OBJECT
public:
    explicit PadTextButton(QWidget *parent = nullptr);

    QColor textColor() const;
    void setTextColor(const QColor &color); // in every state
    // Draws what the button shows with `painter`, in the button's coordinates.
    void paintLook(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
