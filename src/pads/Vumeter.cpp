/*
 * Shows two channels' levels, held peaks and clip lamps, drawn from two cached pictures of the
 * scale. The setters store their values at once and then ask for a repaint through the shared
 * RepaintClock, so several reports between two ticks need not each cause a paint. Peaks are judged
 * against the bar levels stored by setLevels(), so levels go in before the peaks of the same
 * report. paintEvent() has prepareScale() renew the pictures when they no longer fit, copies the
 * lit part of each bar and draws the moving parts on top.
 */
#include "pads/Vumeter.h"

#include <algorithm>
#include <utility>

#include <QPainter>
#include <QVBoxLayout>

#include "pads/PeakHold.h"
#include "pads/RepaintClock.h"

namespace {

constexpr float FloorDb = -70.0f;

// Every stored level and peak start or input passes through here or starts at the floor, which
// keeps scaleX() from giving a bar a negative length or one longer than its track.
float clampDb(float db)
{
    return std::clamp(db, FloorDb, 0.0f);
}

// x of a level on a scale of `length` px: -70 dB at 0, 0 dB at `length`.
int scaleX(int length, float db)
{
    // The fraction is cut off, not rounded. On a 770 px track, -35 dB gives 385.
    return int(length * (db + 70.0f) / 70.0f);
}

// A timer that was never started has no meaningful elapsed time, so -1 stands for "not running" in
// the peak and clip steps.
qint64 elapsedOf(const QElapsedTimer &timer)
{
    return timer.isValid() ? timer.elapsed() : -1;
}

// Works out one channel's marker: holdPeak() decides from the held value, the new peak, the bar's
// level and the time held, and this stores the result. The timer is touched only on request,
// otherwise the hold time would begin again with each report.
void applyPeak(float &held, QElapsedTimer &timer, float incoming, float shown)
{
    const PeakHoldStep step = holdPeak(held, clampDb(incoming), shown, elapsedOf(timer));
    held = step.heldDb;
    if (step.restartTimer)
        timer.restart();
}

// The lamp's counterpart of applyPeak(): clipLamp() decides whether it is lit, and its timer
// restarts only when that step asks for it.
void applyClip(bool &lit, QElapsedTimer &timer, bool clipped)
{
    const ClipLampStep step = clipLamp(lit, clipped, elapsedOf(timer));
    lit = step.lit;
    if (step.restartTimer)
        timer.restart();
}

// Fills a bar in three zones that change at 70% and 90% of the track, which is -21 dB and -7 dB on
// this scale. Each zone is cut at the bar's length, and one that the level does not reach is
// skipped.
void paintBar(QPainter &p, const QRect &track, float db)
{
    const int length = scaleX(track.width(), db);
    const int g = int(track.width() * 0.7);
    const int r = int(track.width() * 0.9);
    const int green = std::min(length, g);
    if (green > 0)
        p.fillRect(QRect(track.left(), track.top(), green, track.height()), QColor(0x20, 0xc0, 0x60));
    if (length > g)
        p.fillRect(QRect(track.left() + g, track.top(), std::min(length, r) - g, track.height()),
                   QColor(0xe0, 0xc0, 0x20));
    if (length > r)
        p.fillRect(QRect(track.left() + r, track.top(), length - r, track.height()), QColor(0xe0, 0x40, 0x40));
}

} // namespace

Vumeter::Vumeter(QWidget *parent)
    : QWidget(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("Vumeter"));
    resize(800, 40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Overrides the height given to resize() above; the tracks, lamps and peak markers have fixed
    // y positions that fit in these 20 px.
    setFixedHeight(20);
    // Qt does not clear the background before a paint, so paintEvent() has to cover the whole
    // widget; the unlit picture does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

float Vumeter::leftLevel() const { return m_leftDb; }
float Vumeter::rightLevel() const { return m_rightDb; }
float Vumeter::leftPeak() const { return m_leftPeakDb; }
float Vumeter::rightPeak() const { return m_rightPeakDb; }
bool Vumeter::leftClipLit() const { return m_leftClip; }
bool Vumeter::rightClipLit() const { return m_rightClip; }

void Vumeter::setLevels(float leftDb, float rightDb)
{
    m_leftDb = clampDb(leftDb);
    m_rightDb = clampDb(rightDb);
    scheduleRepaint();
}

void Vumeter::setPeaks(float leftDb, float rightDb)
{
    applyPeak(m_leftPeakDb, m_leftPeakTimer, leftDb, m_leftDb);
    applyPeak(m_rightPeakDb, m_rightPeakTimer, rightDb, m_rightDb);
    scheduleRepaint();
}

void Vumeter::setClip(bool leftClip, bool rightClip)
{
    applyClip(m_leftClip, m_leftClipTimer, leftClip);
    applyClip(m_rightClip, m_rightClipTimer, rightClip);
    scheduleRepaint();
}

void Vumeter::scheduleRepaint()
{
    // Every playing pad reports its levels about 33 times a second, each at its own moment, so the
    // meter hears a report every few ms: it is drawn at the pads' frame rate instead, on their tick,
    // in the same pass over the window as they are. What it shows is taken at once all the same.
    RepaintClock::instance()->join(this, [this] {
        // Leaves before asking for the update, so the meter takes one tick for a change and is off
        // the clock again until a setter joins it.
        RepaintClock::instance()->leave(this);
        update();
    });
}

void Vumeter::prepareScale()
{
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // Testing the unlit picture is enough, since both are always built together. The font is
    // compared too because the numbers are part of the pictures.
    if (!m_unlitScale.isNull() && m_unlitScale.size() == pixels && m_unlitScale.devicePixelRatio() == dpr
        && m_scaleFont == font())
        return;
    m_scaleFont = font();
    const int w = width();
    const int h = height();
    // The 30 px are 8 before the track and 22 after it: a gap of 4, the 10 px lamp and 8 to the
    // edge. paintEvent() repeats these numbers, and the two must stay equal or the lit parts and
    // markers no longer match the scale.
    const int scale = w - 30;
    const QRect leftTrack(8, 1, scale, 6);
    const QRect rightTrack(8, 9, scale, 6);
    for (QPixmap *target : {&m_unlitScale, &m_litScale}) {
        *target = QPixmap(pixels);
        // Set before the painter is opened, so the drawing below uses widget coordinates while the
        // picture holds device pixels: 800 x 20 at a ratio of 1.5 is 1200 x 30.
        target->setDevicePixelRatio(dpr);
        QPainter p(target);
        p.setFont(m_scaleFont);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(rect(), QColor(0x15, 0x15, 0x15));
        p.fillRect(leftTrack, QColor(0x25, 0x25, 0x25));
        p.fillRect(rightTrack, QColor(0x25, 0x25, 0x25));
        if (target == &m_litScale) {
            paintBar(p, leftTrack, 0.0f);
            paintBar(p, rightTrack, 0.0f);
        }
        const QColor tickColor(0x66, 0x66, 0x66);
        QFont font = p.font();
        font.setPixelSize(7);
        p.setFont(font);
        p.setPen(tickColor);
        // One tick per dB along both edges, longer at every fifth and tenth. They are drawn after
        // the bars, so they stay visible over a lit one.
        for (int i = -70; i <= 0; ++i) {
            const int x = scaleX(scale, float(i));
            const int X = x + 8;
            const int length = i % 10 == 0 ? 5 : (i % 5 == 0 ? 4 : 2);
            p.drawLine(X, 0, X, length);
            p.drawLine(X, h - length, X, h);
            if (i % 10 == 0) {
                p.setPen(QColor(0xaa, 0xaa, 0xaa));
                // The box is 24 px wide and starts at x - 4, so its centre is x + 8, right on the
                // tick.
                p.drawText(QRect(x - 4, 0, 24, h), Qt::AlignCenter, QString::number(i));
                p.setPen(tickColor);
            }
        }
    }
}

void Vumeter::paintEvent(QPaintEvent *)
{
    prepareScale();
    const int w = width();
    const int scale = w - 30;
    const qreal dpr = m_unlitScale.devicePixelRatio();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawPixmap(0, 0, m_unlitScale);
    const QRect leftTrack(8, 1, scale, 6);
    const QRect rightTrack(8, 9, scale, 6);
    for (const auto &[track, db] : {std::pair{leftTrack, m_leftDb}, std::pair{rightTrack, m_rightDb}}) {
        const QRect lit(track.left(), track.top(), scaleX(track.width(), db), track.height());
        // The source rectangle counts in the picture's device pixels, hence the ratio: at 2, a lit
        // part of 385 x 6 at (8, 1) is copied from 770 x 12 at (16, 2). At -70 dB the part is
        // empty and nothing is copied.
        if (!lit.isEmpty())
            p.drawPixmap(lit, m_litScale, QRectF(QPointF(lit.topLeft()) * dpr, QSizeF(lit.size()) * dpr).toRect());
    }

    p.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // The 8 is the track's left edge. In an 800 px wide meter, a peak of 0 dB stands at 778, and
    // one at the floor stands at 8.
    const int leftPeakX = scaleX(scale, m_leftPeakDb) + 8;
    const int rightPeakX = scaleX(scale, m_rightPeakDb) + 8;
    p.drawLine(leftPeakX, 1, leftPeakX, 7);
    p.drawLine(rightPeakX, 9, rightPeakX, 15);

    const QRect leftLamp(w - 18, 1, 10, 6);
    const QRect rightLamp(w - 18, 9, 10, 6);
    const QColor lit(0xff, 0x20, 0x20);
    const QColor dark(0x40, 0x18, 0x18);
    p.fillRect(leftLamp, m_leftClip ? lit : dark);
    p.fillRect(rightLamp, m_rightClip ? lit : dark);

    // The outlines come last, so they lie over the bars' edges and over the ends of the peak
    // markers.
    p.setPen(QColor(0x44, 0x44, 0x44));
    p.setBrush(Qt::NoBrush);
    p.drawRect(leftTrack);
    p.drawRect(rightTrack);
    p.drawRect(leftLamp);
    p.drawRect(rightLamp);
}
