/*
 * Emits clicked() on the press itself, without waiting for the release.
 */
#include "app/ClickableFrame.h"

#include <QMouseEvent>

ClickableFrame::ClickableFrame(QWidget *parent)
    : QFrame(parent)
{
}

void ClickableFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    // Runs for every button, after directly connected slots have returned.
    QFrame::mousePressEvent(event);
}
