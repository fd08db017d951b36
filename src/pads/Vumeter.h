#pragma once

#include <QElapsedTimer>
#include <QFont>
#include <QPixmap>
#include <QWidget>

class QVBoxLayout;

// The thin stereo level meter below the boards: bars, held peak markers and clip lamps.
class Vumeter : public QWidget
{
    Q_OBJECT
public:
    explicit Vumeter(QWidget *parent = nullptr);

    // What the meter shows, in dB (-70..0), and its lamps.
    float leftLevel() const;
    float rightLevel() const;
    float leftPeak() const;
    float rightPeak() const;
    bool leftClipLit() const;
    bool rightClipLit() const;

public slots:
    void setLevels(float leftDb, float rightDb);
    void setPeaks(float leftDb, float rightDb);
    void setClip(bool leftClip, bool rightClip);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The scale drawn over the bar tracks once for the meter's size, device pixel ratio and font: over the
    // empty tracks, and over the tracks lit from end to end. A frame is the first with the lit part of
    // each bar taken from the second (a lit bar is the full one cut at its length), then the markers,
    // the lamps and the outlines drawn over them.
    void prepareScale();
    void scheduleRepaint();

    QVBoxLayout *verticalLayout = nullptr;
    QPixmap m_unlitScale;
    QPixmap m_litScale;
    QFont m_scaleFont;
    float m_leftDb = -70.0f;
    float m_rightDb = -70.0f;
    float m_leftPeakDb = -70.0f;
    float m_rightPeakDb = -70.0f;
    bool m_leftClip = false;
    bool m_rightClip = false;
    QElapsedTimer m_leftPeakTimer;
    QElapsedTimer m_rightPeakTimer;
    QElapsedTimer m_leftClipTimer;
    QElapsedTimer m_rightClipTimer;
};
