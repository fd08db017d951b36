#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QVector>

#include "pads/PadPainting.h"

class QPainter;

// A playing pad's glow, ready to be laid on at any strength. The glow is three rounded layers of the
// pad colour at their own opacities; laying three pad-sized pictures on one over another every frame
// is the dearest part of drawing a playing pad. Instead the coverage of the three layers is kept for
// the pixels where the glow can be seen, and each frame they are composed into one picture (the same
// colour three times over is that colour at the combined strength), which is laid on once. Few pixels
// differ in coverage (the layers' straight edges fall on whole pixels), so each distinct coverage is
// composed once per frame and the pixels take theirs from a table.
class GlowLayers
{
public:
    // For a pad of `padSize` (device-independent pixels) in `color`, on a device of `pixelRatio`.
    void build(const QSize &padSize, qreal pixelRatio, const QColor &color);
    void clear();
    bool isNull() const { return m_frame.isNull(); }

    // Lays the glow on at `glow` with `painter`, in pad coordinates.
    void paint(QPainter &painter, const GlowOpacities &glow);

    // Where the glow can be seen, in the picture's pixels.
    const QVector<QRect> &deviceParts() const { return m_deviceParts; }
    // Writes into `target` (an opaque picture of the pad, in its pixels), where the glow can be seen
    // within `deviceArea`: `over` (what lies over the glow, premultiplied, on nothing) laid on the glow
    // at `glow` laid on the flat `backdrop`. Each pixel comes out as a painter laying those pictures
    // one over another gives it; only the few distinct shades of the glow are laid by one.
    void layUnder(QImage &target, const QImage &over, const QRect &deviceArea, QRgb backdrop,
                  const GlowOpacities &glow);
    // `over` laid on `under` (both premultiplied) as a painter lays it.
    static QRgb laidOver(QRgb over, QRgb under);

private:
    void shadeCoverages(const GlowOpacities &glow, QRgb *shades) const;

    struct Coverage {
        uchar layer[3]; // 0..255 for each layer at full strength
    };

    QVector<QRect> m_deviceParts; // where the glow can be seen, in the picture's pixels
    QVector<Coverage> m_coverages; // the distinct coverages
    QVector<quint16> m_pixels;     // per pixel of the parts, in order: its entry in m_coverages
    QColor m_color;
    QImage m_frame;                // the composed glow; only the parts' pixels are used
    GlowOpacities m_composed;      // what m_frame holds
    bool m_frameValid = false;
    // Each coverage's glow over a flat backdrop, as last laid by layOver().
    QVector<QRgb> m_laid;
    GlowOpacities m_laidGlow;
    QRgb m_laidBackdrop = 0;
};
