#pragma once

#include <QColor>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>

#include <QFont>
class QPainter;

// What a pad draws, as plain functions: the tile's geometry, the glow's strength, the time texts and
// the layers of the tile. The pad composes them (and caches the layers that rarely change).

// The tile: the pad's rectangle shrunk by 12 px on every side.
QRectF padTileRect(const QRectF &padRect);

// Opacities (0..255) of the three glow layers for a glow level in dB; all 0 at -30 dB and below.
struct GlowOpacities {
    int layer1 = 0;
    int layer2 = 0;
    int layer3 = 0;
    bool isVisible() const { return layer1 > 0 || layer2 > 0 || layer3 > 0; }
    bool operator==(const GlowOpacities &o) const
    {
        return layer1 == o.layer1 && layer2 == o.layer2 && layer3 == o.layer3;
    }
    bool operator!=(const GlowOpacities &o) const { return !(*this == o); }
};
GlowOpacities glowOpacities(float glowLevelDb);

// Where the glow around `tile` can be seen on a pad of `padSize`, as whole-pixel rectangles: all of the
// pad but the inside of an opaque tile, which covers whatever is drawn under it. `pixelRatio` is the
// device's: where a logical pixel is not a whole number of device pixels, the whole pad.
QVector<QRect> padGlowRects(const QSize &padSize, const QRectF &tile, bool opaqueTile, qreal pixelRatio);

// The halo around the tile `tile` in the pad colour.
void paintPadGlow(QPainter &painter, const QRectF &tile, const QColor &color, const GlowOpacities &glow);

// The tile in its colour, clipped to its rounded outline: with `playedBand` the whole tile darkened
// as the played part is, then the waveform (values 0..1) or, when the file gives no sound, `message`
// (why: "AUDIO CODEC NOT AVAILABLE", "FILE MISSING"...) in `contrast`. The painter's clip is left as it was.
void paintPadTile(QPainter &painter, const QRectF &tile, const QColor &color, bool playedBand,
                  const QList<float> &waveform, bool waveformReady, const QString &message, const QFont &font,
                  const QColor &contrast);

// Dims the parts of the tile outside the shares `from`..`to` of its width (the trimmed-away parts of
// the file's waveform); nothing when the whole file plays.
void paintPadTrimShade(QPainter &painter, const QRectF &tile, float from, float to);
// Marks a played band as fading out: an amber wash over the tile (drawn on the darkened copy).
void paintPadFadingBand(QPainter &painter, const QRectF &tile);

// Where and how the pad's message ("AUDIO CODEC NOT AVAILABLE", "FILE MISSING"...) is set in `tile`,
// so that it fits the tile whole: wrapped, smaller, or cut short as a last resort.
struct PadMessageLayout {
    QString text;
    QFont font;
    QRectF rect;
};
PadMessageLayout layoutPadMessage(const QString &message, const QFont &font, const QRectF &tile);

// "mm:ss" of a millisecond count; minutes are not capped.
QString padTimeText(qint64 ms);
// "Dur.: mm:ss | In: mm:ss | Out: mm:ss" of three second counts.
QString padInfoText(int durationSeconds, int elapsedSeconds, int remainingSeconds);
