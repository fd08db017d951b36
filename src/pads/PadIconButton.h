#pragma once

#include <QToolButton>

class QPainter;

// A pad's settings button: its icon, centred, and nothing under it in any state.
// It draws itself instead of taking a style sheet, which would make the style keep parsed rules and
// looks for each of the thousands of such buttons a large show has.
class PadIconButton : public QToolButton
{
    Q_OBJECT
public:
    explicit PadIconButton(QWidget *parent = nullptr);

    // Draws what the button shows with `painter`, in the button's coordinates.
    void paintLook(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
