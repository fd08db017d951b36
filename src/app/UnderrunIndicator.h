#pragma once

#include <QElapsedTimer>
#include <QLabel>

#include "app/UnderrunBursts.h"

// At the main window's foot, under the VU meter: how often the sound output ran dry since the program
// started (each time is a dropout the audience heard), red once it is not 0. Each burst of underruns
// also leaves one warning line in the event log.
class UnderrunIndicator : public QLabel
{
    Q_OBJECT
public:
    explicit UnderrunIndicator(QWidget *parent = nullptr);

    int count() const { return m_count; }

public slots:
    // `total` underruns since the start, as the audio engine counts them.
    void setCount(int total);

private:
    int m_count = 0;
    UnderrunBursts m_bursts;
    QElapsedTimer m_clock;
};
