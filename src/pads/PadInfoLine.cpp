/*
 * Turns a playback position and a duration into the three texts of a pad's info line, then fits
 * them to a width. padInfoTimes() clamps and rounds the times, leaving the remaining one to
 * padRemainingText(); layoutPadInfo() takes the finished strings and tries font sizes from large
 * to small. No state is kept between calls.
 */
#include "pads/PadInfoLine.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>

#include "pads/PadPainting.h"

namespace {

constexpr qint64 TenthsBelowMs = 10000;
constexpr int SmallestPointSize = 7;

QString oneLine(const PadInfoTimes &t)
{
    return QStringLiteral("Dur.: %1 | In: %2 | Out: %3").arg(t.duration, t.elapsed, t.remaining);
}

QString twoLines(const PadInfoTimes &t)
{
    return QStringLiteral("Dur.: %1\nIn: %2 | Out: %3").arg(t.duration, t.elapsed, t.remaining);
}

int widestLine(const QFontMetrics &metrics, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

} // namespace

QString padRemainingText(qint64 remainingMs)
{
    if (remainingMs <= 0)
        return padTimeText(0);
    // Rounding to tenths comes before the choice of format: 9901 ms gives 100 tenths and so
    // "00:10", while 9900 ms gives 99 and "00:09.9".
    const qint64 tenths = (remainingMs + 99) / 100;
    if (tenths * 100 >= TenthsBelowMs)
        return padTimeText((remainingMs + 999) / 1000 * 1000);
    return QStringLiteral("%1.%2").arg(padTimeText(tenths * 100)).arg(tenths % 10);
}

PadInfoTimes padInfoTimes(qint64 positionMs, qint64 durationMs)
{
    const qint64 duration = std::max<qint64>(durationMs, 0);
    const qint64 durationRounded = (duration + 999) / 1000 * 1000;
    const qint64 position = std::clamp<qint64>(positionMs, 0, duration);
    PadInfoTimes times;
    times.duration = padTimeText(durationRounded);
    // At the end both texts must agree: a 61500 ms file finishes at "01:02", though 61499 ms still
    // reads "01:01".
    times.elapsed = padTimeText(duration > 0 && position >= duration ? durationRounded : position);
    times.remaining = padRemainingText(duration - position);
    return times;
}

PadInfoLayout layoutPadInfo(const PadInfoTimes &times, const QFont &font, int width)
{
    // Measured with the widest "Out" of its kind, tenths included.
    PadInfoTimes widest = times;
    if (!widest.remaining.contains(QLatin1Char('.')))
        widest.remaining += QStringLiteral(".0");
    // A font set in pixels has a point size of -1; the search then starts at 10.
    const int largest = font.pointSize() > 0 ? font.pointSize() : 10;
    PadInfoLayout layout;
    // One line is tried before two at each size, so two lines at 10 pt win over one line at 9 pt.
    for (int size = largest; size >= SmallestPointSize; --size) {
        QFont f = font;
        f.setPointSize(size);
        const QFontMetrics metrics(f);
        layout.pointSize = size;
        if (widestLine(metrics, oneLine(widest)) <= width) {
            layout.text = oneLine(times);
            layout.lines = 1;
            return layout;
        }
        if (widestLine(metrics, twoLines(widest)) <= width) {
            layout.text = twoLines(times);
            layout.lines = 2;
            return layout;
        }
    }
    layout.text = twoLines(times); // the smallest size, as far as it goes
    layout.lines = 2;
    return layout;
}
