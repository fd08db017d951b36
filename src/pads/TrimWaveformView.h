#pragma once

#include <QList>
#include <QWidget>

// A file's waveform with the two trim markers on it: the start and the end of the part that plays.
// Dragging near a marker moves it (the nearer one is taken); the parts outside the markers are dimmed.
// Times are ms into the file; the end is always a real time here (the file's length for "to the end").
class TrimWaveformView : public QWidget
{
    Q_OBJECT
public:
    explicit TrimWaveformView(QWidget *parent = nullptr);

    void setWaveform(const QList<float> &slices, qint64 durationMs);
    qint64 durationMs() const { return m_durationMs; }
    void setMarkers(qint64 startMs, qint64 endMs);
    qint64 startMs() const { return m_startMs; }
    qint64 endMs() const { return m_endMs; }
    // Where a play-back is, drawn as a thin line; negative for none.
    void setPlayPosition(qint64 ms);

    // The ms under an x position of the widget, and the x of an ms; for tests and drawing.
    qint64 msAt(int x) const;
    int xOf(qint64 ms) const;

    QSize sizeHint() const override { return QSize(480, 110); }
    QSize minimumSizeHint() const override { return QSize(200, 60); }

signals:
    void markersMoved(qint64 startMs, qint64 endMs); // by the operator's drag

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Marker { None, Start, End };
    QRect plot() const;
    void dragTo(int x);

    QList<float> m_slices;
    qint64 m_durationMs = 0;
    qint64 m_startMs = 0;
    qint64 m_endMs = 0;
    qint64 m_playMs = -1;
    Marker m_dragging = Marker::None;
};
