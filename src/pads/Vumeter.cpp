#include "pads/Vumeter.h"

#include <QPainter>
#include <QVBoxLayout>

// Placeholder until the level meter lands.

Vumeter::Vumeter(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Vumeter"));
    verticalLayout = new QVBoxLayout(this);
    setFixedHeight(20);
}

void Vumeter::setLevels(float leftDb, float rightDb)
{
    m_leftDb = leftDb;
    m_rightDb = rightDb;
}

void Vumeter::setPeaks(float leftDb, float rightDb)
{
    m_leftPeakDb = leftDb;
    m_rightPeakDb = rightDb;
}

void Vumeter::setClip(bool leftClip, bool rightClip)
{
    m_leftClip = leftClip;
    m_rightClip = rightClip;
}

void Vumeter::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), QColor(0x15, 0x15, 0x15));
}
