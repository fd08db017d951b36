#pragma once

#include <QObject>
#include <QString>

class QTimer;
class QWidget;

// Makes the countdown display flash when it arrives at 00:00:00: its frame turns red and back every
// half second for 10 s, so the operator sees the moment without looking at the figures.
class CountdownFlash : public QObject
{
    Q_OBJECT
public:
    static constexpr int FlashMs = 10000;
    static constexpr int PhaseMs = 500;

    explicit CountdownFlash(QWidget *display, QObject *parent = nullptr);

    void start(); // from the start again when it flashes already
    bool isFlashing() const;
    bool isLit() const;

private:
    void step();
    void apply(bool lit);

    QWidget *m_display = nullptr;
    QString m_plainStyle;
    QTimer *m_timer = nullptr;
    int m_phasesLeft = 0;
    bool m_lit = false;
};
