/*
 * Paints a waveform with its trim markers and turns left-button drags into trim times. msAt() and
 * xOf() convert between pixels and ms over the same inset rectangle from plot(), so what is drawn
 * and what the mouse hits agree. A press picks a marker, and press, move and release all go
 * through dragTo(), which limits the time, repaints and emits markersMoved(). setMarkers() emits
 * nothing, so setting markers from code is not reported as a drag. Until a positive duration is
 * set, markers are neither drawn nor draggable.
 */
#include "pads/TrimWaveformView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr int Margin = 6;
constexpr qint64 MinimumPartMs = 10; // the markers never meet: something always plays
}

TrimWaveformView::TrimWaveformView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trimWaveformView"));
    setMouseTracking(false);
    setCursor(Qt::SizeHorCursor);
}

void TrimWaveformView::setWaveform(const QList<float> &slices, qint64 durationMs)
{
    m_slices = slices;
    m_durationMs = std::max<qint64>(durationMs, 0);
    // Runs the present markers through the limits of the new length: an end still at 0 becomes the
    // file's end, and markers beyond a shorter file are pulled back to it.
    setMarkers(m_startMs, m_endMs);
    update();
}

void TrimWaveformView::setMarkers(qint64 startMs, qint64 endMs)
{
    // While the duration is unknown, the larger of the two times serves as the limit, so markers
    // set before the waveform arrives keep their values.
    const qint64 length = m_durationMs > 0 ? m_durationMs : std::max(startMs, endMs);
    m_startMs = std::clamp<qint64>(startMs, 0, length);
    // An end of 0 or less means "to the end". The start is limited first because it is the lower
    // bound here.
    m_endMs = std::clamp<qint64>(endMs <= 0 ? length : endMs, m_startMs, length);
    update();
}

void TrimWaveformView::setPlayPosition(qint64 ms)
{
    if (ms == m_playMs)
        return;
    m_playMs = ms;
    update();
}

QRect TrimWaveformView::plot() const
{
    return rect().adjusted(Margin, Margin, -Margin, -Margin);
}

qint64 TrimWaveformView::msAt(int x) const
{
    const QRect area = plot();
    if (m_durationMs <= 0 || area.width() <= 1)
        return 0;
    // The divisor is width - 1, so the last pixel gives exactly the full duration. In a 480 px
    // wide widget the plot runs from x 6 to 473; with 10000 ms, x 240 gives 234 / 467 of it,
    // rounded to 5011 ms, and xOf(5011) leads back to 240.
    const double share = double(std::clamp(x, area.left(), area.right()) - area.left()) / double(area.width() - 1);
    return qint64(share * double(m_durationMs) + 0.5);
}

int TrimWaveformView::xOf(qint64 ms) const
{
    const QRect area = plot();
    if (m_durationMs <= 0)
        return area.left();
    return area.left() + int(double(ms) / double(m_durationMs) * double(area.width() - 1) + 0.5);
}

void TrimWaveformView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect area = plot();
    p.fillRect(rect(), QColor(0x30, 0x30, 0x30));
    p.fillRect(area, QColor(0x20, 0x20, 0x20));

    const int n = int(m_slices.size());
    if (n > 0) {
        p.setPen(QColor(0x5a, 0xb0, 0xff));
        const qreal step = qreal(area.width()) / n;
        const qreal cy = area.center().y();
        for (int i = 0; i < n; ++i) {
            const qreal x = area.left() + (i + 0.5) * step;
            // A full-scale slice reaches 45% of the height each way from the centre, so the
            // tallest line takes 90% of the plot.
            const qreal half = std::clamp(m_slices.at(i), 0.0f, 1.0f) * area.height() * 0.45;
            p.drawLine(QPointF(x, cy - half), QPointF(x, cy + half));
        }
    } else {
        p.setPen(QColor(0xa0, 0xa0, 0xa0));
        p.drawText(area, Qt::AlignCenter, tr("No waveform"));
    }
    // Without a duration, times have no place on the x axis, so the markers and the play line are
    // left out.
    if (m_durationMs <= 0)
        return;

    const int startX = xOf(m_startMs);
    const int endX = xOf(m_endMs);
    const QColor dim(0, 0, 0, 150);
    p.fillRect(QRect(QPoint(area.left(), area.top()), QPoint(startX, area.bottom())), dim);
    p.fillRect(QRect(QPoint(endX, area.top()), QPoint(area.right(), area.bottom())), dim);

    const auto marker = [&](int x, const QColor &color, bool pointsRight) {
        p.setPen(QPen(color, 2));
        p.drawLine(x, area.top(), x, area.bottom());
        // The flags point inwards, towards the part that plays, so the start and end flags stay
        // inside the plot even at its edges.
        const int w = pointsRight ? 8 : -8;
        const QPolygon flag({QPoint(x, area.top()), QPoint(x + w, area.top() + 5), QPoint(x, area.top() + 10)});
        p.setBrush(color);
        p.drawPolygon(flag);
    };
    marker(startX, QColor(0x40, 0xd0, 0x60), true);
    marker(endX, QColor(0xf0, 0x50, 0x40), false);
    if (m_playMs >= 0) {
        p.setPen(QPen(Qt::white, 1));
        const int x = xOf(m_playMs);
        p.drawLine(x, area.top(), x, area.bottom());
    }
}

void TrimWaveformView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_durationMs <= 0)
        return QWidget::mousePressEvent(event);
    const int x = event->position().toPoint().x();
    // On equal distance the start marker wins.
    m_dragging = std::abs(x - xOf(m_startMs)) <= std::abs(x - xOf(m_endMs)) ? Marker::Start : Marker::End;
    // Between markers that sit together, the side of the press decides.
    if (xOf(m_startMs) == xOf(m_endMs))
        m_dragging = x < xOf(m_startMs) ? Marker::Start : Marker::End;
    // The marker jumps to the press at once, so a click without a move also sets it and is
    // reported.
    dragTo(x);
}

void TrimWaveformView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging == Marker::None)
        return QWidget::mouseMoveEvent(event);
    dragTo(event->position().toPoint().x());
}

void TrimWaveformView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragging == Marker::None)
        return QWidget::mouseReleaseEvent(event);
    dragTo(event->position().toPoint().x());
    m_dragging = Marker::None;
}

void TrimWaveformView::dragTo(int x)
{
    const qint64 ms = msAt(x);
    // A file shorter than the minimum part lowers the gap to its own length. With the end at 5000
    // ms, a start dragged to 4998 stops at 4990.
    const qint64 gap = std::min(MinimumPartMs, m_durationMs);
    if (m_dragging == Marker::Start)
        m_startMs = std::clamp<qint64>(ms, 0, std::max<qint64>(m_endMs - gap, 0));
    else if (m_dragging == Marker::End)
        m_endMs = std::clamp<qint64>(ms, std::min(m_startMs + gap, m_durationMs), m_durationMs);
    else
        return;
    update();
    emit markersMoved(m_startMs, m_endMs);
}
