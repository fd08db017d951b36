/*
 * Precomputes a pad's glow so that a change of opacity costs a table lookup per pixel instead of a
 * new drawing. build() renders the three layers once and reduces each pixel of the glow parts to
 * an index into a list of distinct coverage triples. shadeCoverages() turns those triples into
 * colours for given opacities; paint() spreads them into a frame and draws it, while layUnder()
 * writes them beneath an existing picture. Until build() has succeeded the frame is null and both
 * do nothing.
 */
#include "pads/GlowLayers.h"

#include <QHash>
#include <QPainter>
#include <QVarLengthArray>

void GlowLayers::build(const QSize &padSize, qreal pixelRatio, const QColor &color)
{
    clear();
    const QSize pixels = (QSizeF(padSize) * pixelRatio).toSize();
    // An empty size leaves everything cleared, and the null frame then tells paint() and
    // layUnder() that there is nothing to draw.
    if (pixels.isEmpty())
        return;
    const QRectF tile = padTileRect(QRectF(QPointF(0, 0), QSizeF(padSize)));
    m_color = color;
    const QRect picture(QPoint(0, 0), pixels);
    for (const QRect &part : padGlowRects(padSize, tile, color.alpha() == 255, pixelRatio)) {
        // Parts are rounded to whole device pixels, for example x 3 at ratio 1.5 gives 4.5 and so
        // 5. Clipping to the picture keeps the scan line reads below inside the images.
        m_deviceParts.append(QRect(qRound(part.x() * pixelRatio), qRound(part.y() * pixelRatio),
                                   qRound(part.width() * pixelRatio), qRound(part.height() * pixelRatio))
                             & picture);
    }

    // The three layers at full strength, each in its own picture, as the design draws them.
    QImage layers[3];
    // Drawn in an opaque colour with one layer at 255 and, in turn, each on its own, so that a
    // pixel's alpha is the coverage of that layer alone.
    for (int i = 0; i < 3; ++i) {
        layers[i] = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layers[i].setDevicePixelRatio(pixelRatio);
        layers[i].fill(Qt::transparent);
        QPainter p(&layers[i]);
        p.setRenderHint(QPainter::Antialiasing);
        GlowOpacities only;
        (i == 0 ? only.layer1 : i == 1 ? only.layer2 : only.layer3) = 255;
        QColor opaque = color;
        opaque.setAlpha(255);
        paintPadGlow(p, tile, opaque, only);
    }
    QHash<quint32, quint16> known;
    for (const QRect &device : qAsConst(m_deviceParts)) {
        for (int y = device.top(); y <= device.bottom(); ++y) {
            const QRgb *lines[3] = {reinterpret_cast<const QRgb *>(layers[0].constScanLine(y)),
                                    reinterpret_cast<const QRgb *>(layers[1].constScanLine(y)),
                                    reinterpret_cast<const QRgb *>(layers[2].constScanLine(y))};
            for (int x = device.left(); x <= device.right(); ++x) {
                const Coverage coverage{{uchar(qAlpha(lines[0][x])), uchar(qAlpha(lines[1][x])),
                                         uchar(qAlpha(lines[2][x]))}};
                // Three coverages of 8 bits fit one key without overlap: 255, 16 and 0 give
                // 0x10FF. Equal triples thus share one entry and need one shade.
                const quint32 key = coverage.layer[0] | (coverage.layer[1] << 8) | (coverage.layer[2] << 16);
                auto it = known.constFind(key);
                if (it == known.constEnd()) {
                    it = known.insert(key, quint16(m_coverages.size()));
                    m_coverages.append(coverage);
                }
                // Indexes are stored part by part, row by row, with no gaps. paint() and
                // layUnder() rely on this same order to find a pixel's index.
                m_pixels.append(it.value());
            }
        }
    }
    // The pixels start out undefined; paint() fills the glow parts before drawing and draws
    // nothing outside them.
    m_frame = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_frame.setDevicePixelRatio(pixelRatio);
}

void GlowLayers::clear()
{
    m_deviceParts.clear();
    m_coverages.clear();
    m_pixels.clear();
    m_frame = QImage();
    m_frameValid = false;
    // Emptying the table makes layUnder() rebuild it. A new glow with as many coverages and the
    // same opacities and backdrop would otherwise keep the old colour.
    m_laid.clear();
}

void GlowLayers::shadeCoverages(const GlowOpacities &glow, QRgb *shade) const
{
    // Each layer lets through of what lies under it what its coverage and opacity leave; a pixel's
    // strength is what the three together do not let through.
    const float opacity[3] = {glow.layer1 / 255.0f, glow.layer2 / 255.0f, glow.layer3 / 255.0f};
    const int red = m_color.red();
    const int green = m_color.green();
    const int blue = m_color.blue();
    for (int i = 0; i < m_coverages.size(); ++i) {
        const Coverage &coverage = m_coverages.at(i);
        // With the first two layers at coverage 255 and opacity 128 and the third at 0, about
        // 0.498 * 0.498 = 0.248 passes through, which gives an alpha of 192.
        const float through = (1.0f - coverage.layer[0] / 255.0f * opacity[0])
            * (1.0f - coverage.layer[1] / 255.0f * opacity[1]) * (1.0f - coverage.layer[2] / 255.0f * opacity[2]);
        const int a = int((1.0f - through) * 255.0f + 0.5f);
        // The colour is premultiplied, as the frame's format and sourceOver() need; adding 127
        // rounds the division. Red 200 at alpha 192 becomes 151.
        shade[i] = qRgba((red * a + 127) / 255, (green * a + 127) / 255, (blue * a + 127) / 255, a);
    }
}

namespace {

// A painter's source-over of a premultiplied pixel on another, to the bit.
inline QRgb sourceOver(QRgb over, QRgb under)
{
    const uint keep = 255 - qAlpha(over);
    const auto mul = [keep](uint c) {
        // Divides by 255 with shifts and rounding: c 200 and keep 128 give t 25600, then (25600 +
        // 100 + 128) >> 8 = 100.
        const uint t = c * keep;
        return (t + (t >> 8) + 0x80) >> 8;
    };
    return qRgba(qRed(over) + mul(qRed(under)), qGreen(over) + mul(qGreen(under)), qBlue(over) + mul(qBlue(under)),
                 qAlpha(over) + mul(qAlpha(under)));
}

} // namespace

QRgb GlowLayers::laidOver(QRgb over, QRgb under)
{
    // Opaque and fully transparent pixels need no blending, so the multiplications are left to the
    // partly covered ones.
    const uint alpha = qAlpha(over);
    return alpha == 255 ? over : alpha == 0 ? under : sourceOver(over, under);
}

void GlowLayers::layUnder(QImage &target, const QImage &over, const QRect &deviceArea, QRgb backdrop,
                          const GlowOpacities &glow)
{
    if (m_frame.isNull())
        return;
    const int count = int(m_coverages.size());
    // The table depends on the coverages, opacities and backdrop, so calls that change none of
    // them go straight to the pixels.
    if (m_laid.size() != count || glow != m_laidGlow || backdrop != m_laidBackdrop) {
        // The few distinct shades laid on the backdrop, each as a painter lays it (to the bit).
        m_laid.resize(count);
        shadeCoverages(glow, m_laid.data());
        // The backdrop's alpha is ignored and taken as opaque, which lets the finished table
        // entries be opaque too.
        const QRgb under = backdrop | 0xff000000u;
        for (QRgb &shade : m_laid)
            shade = laidOver(shade, under) | 0xff000000u;
        m_laidGlow = glow;
        m_laidBackdrop = backdrop;
    }
    const QRgb *table = m_laid.constData();
    const quint16 *in = m_pixels.constData();
    // bits() detaches the target from images that share its data, so the writes below reach this
    // one only. Both pictures are addressed as 32 bits per pixel.
    uchar *targetBits = target.bits();
    const qsizetype targetStride = target.bytesPerLine();
    const uchar *overBits = over.constBits();
    const qsizetype overStride = over.bytesPerLine();
    for (const QRect &part : qAsConst(m_deviceParts)) {
        const QRect used = part & deviceArea & target.rect() & over.rect();
        // Only the drawing is skipped for a part outside the area; the index pointer still moves
        // past the whole part, or the next one would read the wrong shades.
        if (!used.isEmpty()) {
            for (int y = used.top(); y <= used.bottom(); ++y) {
                // Counts from the part's own corner, not the clipped one: in a part 20 wide at
                // (10, 4), pixel (12, 6) has index 2 * 20 + 2 = 42.
                const quint16 *from = in + qsizetype(y - part.top()) * part.width() + (used.left() - part.left());
                QRgb *line = reinterpret_cast<QRgb *>(targetBits + y * targetStride) + used.left();
                const QRgb *above = reinterpret_cast<const QRgb *>(overBits + y * overStride) + used.left();
                for (int x = 0; x < used.width(); ++x) {
                    const QRgb o = above[x];
                    const uint alpha = qAlpha(o);
                    line[x] = alpha == 0 ? table[from[x]] : alpha == 255 ? o : sourceOver(o, table[from[x]]);
                }
            }
        }
        in += qsizetype(part.width()) * part.height();
    }
}

void GlowLayers::paint(QPainter &painter, const GlowOpacities &glow)
{
    if (m_frame.isNull() || !glow.isVisible())
        return;
    // The frame is composed again only after a build or a change of opacities; other repaints
    // reuse it.
    if (!m_frameValid || glow != m_composed) {
        QVarLengthArray<QRgb, 256> shade(m_coverages.size());
        shadeCoverages(glow, shade.data());
        const quint16 *in = m_pixels.constData();
        for (const QRect &device : qAsConst(m_deviceParts)) {
            for (int y = device.top(); y <= device.bottom(); ++y) {
                QRgb *line = reinterpret_cast<QRgb *>(m_frame.scanLine(y)) + device.left();
                const quint16 *end = in + device.width();
                const QRgb *table = shade.constData();
                while (in != end)
                    *line++ = table[*in++];
            }
        }
        m_composed = glow;
        m_frameValid = true;
    }
    const qreal ratio = m_frame.devicePixelRatio();
    for (const QRect &device : qAsConst(m_deviceParts)) {
        // The target is in logical coordinates and the source in device pixels: at ratio 2, a part
        // at device x 30 is drawn at 15.
        painter.drawImage(QRectF(device.x() / ratio, device.y() / ratio, device.width() / ratio,
                                 device.height() / ratio),
                          m_frame, QRectF(device));
    }
}
