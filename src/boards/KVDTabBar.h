#pragma once

#include <QTabBar>

class QPainter;
class QPainterPath;

// The board tab bar: board tabs painted in their colour with a contrasting name and a gear; a press
// on tab 0 ("+") asks for a new board; board tabs are reordered by dragging, never past tab 0.
class KVDTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit KVDTabBar(QWidget *parent = nullptr);

    // The 16x16 gear square of board tab `index`, used for painting and hit testing.
    QRect gearRect(int index) const;

    // While locked, dragging a board tab moves nothing; clicks still select tabs and open their menu.
    void setTabMovesLocked(bool locked);
    bool tabMovesLocked() const;

signals:
    void addBoardRequested();
    void tabSettingsClicked(int index, QPoint position);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    QSize tabSizeHint(int index) const override;

private:
    static void paintShownMark(QPainter &painter, const QPainterPath &outline, const QRect &tab,
                               const QColor &contrast);

    int dragIndex = -1;
    int pressX = 0;
    int pressY = 0;
    bool m_tabMovesLocked = false;
};
