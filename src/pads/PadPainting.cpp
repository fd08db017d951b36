#include "pads/PadPainting.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

namespace {

constexpr qreal PadCornerRadius = 12; // the tile's rounded corners

int layerOpacity(float factor, int full)
{
    return int(std::clamp(factor, 0.0f, 1.0f) * full);
}

} // namespace

QRectF padTileRect(const QRectF &padRect)
{
    return padRect.adjusted(12, 12, -12, -12);
}

GlowOpacities glowOpacities(float glowLevelDb)
{
    GlowOpacities glow;
    glow.layer1 = layerOpacity((glowLevelDb + 30.0f) / 18.0f, 90);
    glow.layer2 = layerOpacity((glowLevelDb + 12.0f) / 6.0f, 50);
    glow.layer3 = layerOpacity((glowLevelDb + 6.0f) / 6.0f, 20);
    return glow;
}

QVector<QRect> padGlowRects(const QSize &padSize, const QRectF &tile, bool opaqueTile, qreal pixelRatio)
{
    const QRect whole(QPoint(0, 0), padSize);
    if (!opaqueTile || pixelRatio != std::floor(pixelRatio))
        return {whole};
    // The tile covers fully what lies inside its outline: the band between its rounded corners from
    // side to side, and the band between them from top to bottom. One pixel more is kept on every
    // side of them for the antialiased edge.
    const int radius = int(std::ceil(PadCornerRadius));
    const int left = int(std::ceil(tile.left())) + 1;
    const int right = int(std::floor(tile.right())) - 1;
    const int top = int(std::ceil(tile.top())) + 1;
    const int bottom = int(std::floor(tile.bottom())) - 1;
    const int y0 = int(std::ceil(tile.top() + PadCornerRadius)) + 1;
    const int y1 = int(std::floor(tile.bottom() - PadCornerRadius)) - 1;
    if (right <= left || y1 <= y0)
        return {whole};
    const int w = padSize.width();
    const int h = padSize.height();
    QVector<QRect> parts;
    const auto add = [&](const QRect &part) {
        if (!part.isEmpty())
            parts.append(part);
    };
    const int x0 = left + radius;
    const int x1 = right - radius;
    if (x1 <= x0 || top >= y0 || bottom <= y1) {
        // No band from top to bottom: all but the band from side to side.
        add(QRect(0, 0, w, y0));
        add(QRect(0, y1, w, h - y1));
        add(QRect(0, y0, left, y1 - y0));
        add(QRect(right, y0, w - right, y1 - y0));
        return parts;
    }
    add(QRect(0, 0, w, top));
    add(QRect(0, bottom, w, h - bottom));
    for (const auto &[from, to] : {std::pair{top, y0}, std::pair{y1, bottom}}) {
        add(QRect(0, from, x0, to - from));
        add(QRect(x1, from, w - x1, to - from));
    }
    add(QRect(0, y0, left, y1 - y0));
    add(QRect(right, y0, w - right, y1 - y0));
    return parts;
}

void paintPadGlow(QPainter &painter, const QRectF &tile, const QColor &color, const GlowOpacities &glow)
{
    const QRectF outer = tile.adjusted(-10, -10, 10, 10);
    const struct {
        QRectF rect;
        int opacity;
    } layers[] = {
        {outer.adjusted(2, 2, -2, -2), glow.layer1},
        {outer.adjusted(-3, -3, 3, 3), glow.layer2},
        {outer.adjusted(-4, -4, 4, 4), glow.layer3},
    };
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const auto &layer : layers) {
        QColor c = color;
        c.setAlpha(layer.opacity);
        painter.setBrush(c);
        painter.drawRoundedRect(layer.rect, 8, 8);
    }
    painter.restore();
}

void paintPadTrimShade(QPainter &painter, const QRectF &tile, float from, float to)
{
    if (!(from > 0.0f) && !(to < 1.0f))
        return;
    painter.save();
    QPainterPath outline;
    outline.addRoundedRect(tile, 12, 12);
    painter.setClipPath(outline);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 110));
    const qreal left = tile.left() + tile.width() * qreal(std::clamp(from, 0.0f, 1.0f));
    const qreal right = tile.left() + tile.width() * qreal(std::clamp(to, 0.0f, 1.0f));
    if (left > tile.left())
        painter.drawRect(QRectF(tile.left(), tile.top(), left - tile.left(), tile.height()));
    if (right < tile.right())
        painter.drawRect(QRectF(right, tile.top(), tile.right() - right, tile.height()));
    painter.restore();
}

void paintPadFadingBand(QPainter &painter, const QRectF &tile)
{
    painter.save();
    QPainterPath outline;
    outline.addRoundedRect(tile, 12, 12);
    painter.setClipPath(outline);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 170, 0, 90));
    painter.drawRect(tile);
    painter.restore();
}

void paintPadTile(QPainter &painter, const QRectF &tile, const QColor &color, bool playedBand,
                  const QList<float> &waveform, bool waveformReady, const QString &message, const QFont &font,
                  const QColor &contrast)
{
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(tile, PadCornerRadius, PadCornerRadius);

    QPainterPath outline;
    outline.addRoundedRect(tile, PadCornerRadius, PadCornerRadius);
    painter.setClipPath(outline);

    if (playedBand) {
        painter.setBrush(QColor(0, 0, 0, 70));
        painter.drawRect(tile);
    }

    const int n = int(waveform.size());
    if (waveformReady && n > 0) {
        painter.setPen(QPen(QColor(255, 255, 255, 80), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const qreal step = tile.width() / n;
        const qreal cy = tile.center().y();
        QVarLengthArray<QLineF, 512> lines;
        lines.reserve(n);
        for (int i = 0; i < n; ++i) {
            const qreal x = tile.left() + i * step;
            const qreal half = waveform.at(i) * tile.height() * 0.35;
            lines.append(QLineF(QPointF(x, cy - half), QPointF(x, cy + half)));
        }
        // Clipped to the rounded outline, every line is tested against the outline's mask span by span:
        // 20-40 ms for a tile 700 px tall. A line that keeps clear of the rounded corners gets the same
        // pixels clipped to the tile's rectangle, twenty times faster; only a line that reaches into a
        // corner keeps the outline. In order, one call per run of lines with the same clip: each line is
        // still drawn on its own (a thin pen), without the painter's set-up for every line.
        const qreal reach = PadCornerRadius + 1; // the pen's half width and the antialiased pixel beside
        const auto inCorner = [&](const QLineF &line) {
            const bool besideCorner = line.x1() < tile.left() + reach || line.x1() > tile.right() - reach;
            return besideCorner && (line.y1() < tile.top() + reach || line.y2() > tile.bottom() - reach);
        };
        bool outlineClip = true;
        for (int from = 0; from < n;) {
            const bool corner = inCorner(lines[from]);
            int to = from + 1;
            while (to < n && inCorner(lines[to]) == corner)
                ++to;
            if (corner != outlineClip) {
                if (corner)
                    painter.setClipPath(outline);
                else
                    painter.setClipRect(tile);
                outlineClip = corner;
            }
            painter.drawLines(lines.constData() + from, to - from);
            from = to;
        }
    } else if (!waveformReady && !message.isEmpty()) {
        const PadMessageLayout layout = layoutPadMessage(message, font, tile);
        painter.setFont(layout.font);
        painter.setPen(contrast);
        painter.drawText(layout.rect, Qt::AlignCenter | Qt::TextWordWrap, layout.text);
    }
    painter.restore();
}

PadMessageLayout layoutPadMessage(const QString &message, const QFont &font, const QRectF &tile)
{
    // Below the file's name, which sits in the middle of the pad: from 1.5 lines under the centre to
    // the tile's lower edge, 6 px in from its sides. Wrapped at word ends, and at smaller sizes down to
    // 7 pt where 10 pt does not fit; a word that is still too wide is cut short with "...".
    PadMessageLayout layout;
    layout.font = font;
    layout.font.setWeight(QFont::Bold);
    for (int size = 10; size >= 7; --size) {
        layout.font.setPointSize(size);
        const QFontMetricsF metrics(layout.font);
        const qreal lineHeight = metrics.height();
        layout.rect = QRectF(tile.left() + 6, tile.center().y() + lineHeight, tile.width() - 12,
                             tile.bottom() - tile.center().y() - lineHeight);
        const QRectF needed = metrics.boundingRect(QRectF(0, 0, layout.rect.width(), 1e6),
                                                   Qt::AlignCenter | Qt::TextWordWrap, message);
        layout.text = message;
        if (needed.width() <= layout.rect.width() + 0.5 && needed.height() <= layout.rect.height() + 0.5)
            return layout;
    }
    layout.text = QFontMetricsF(layout.font).elidedText(message, Qt::ElideRight, layout.rect.width());
    return layout;
}

QString padTimeText(qint64 ms)
{
    const qint64 minutes = ms / 60000;
    const qint64 seconds = ms / 1000 - 60 * minutes;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(seconds, 2, 10, QLatin1Char('0'));
}

QString padInfoText(int durationSeconds, int elapsedSeconds, int remainingSeconds)
{
    return QStringLiteral("Dur.: %1 | In: %2 | Out: %3")
        .arg(padTimeText(qint64(durationSeconds) * 1000), padTimeText(qint64(elapsedSeconds) * 1000),
             padTimeText(qint64(remainingSeconds) * 1000));
}
