#pragma once

#include <functional>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include "pads/GlowLayers.h"
#include "pads/PadPainting.h"

class ChildLookCache;
class QPaintDevice;
class QPainter;

// The pictures a pad is drawn from: its tile without and with the played band (and the end warning's
// lit copy), the glow's layers, and while it plays over its board's flat colour an opaque picture of
// the whole pad kept between frames. The pad says what it shows (a DrawnState and a Frame); the
// picture draws it from what it keeps and builds again only what changed.
class PadPicture
{
public:
    // What the tile's pictures are drawn from: any change draws them again.
    struct TileKey {
        QSize size;
        qreal pixelRatio = 1.0;
        QRgb color = 0;
        QList<float> waveform;
        bool waveformReady = false;
        bool waveformError = false;
        QString message;
        QFont font;
        float trimFrom = 0.0f; // the part of the waveform that plays, as shares of the file
        float trimTo = 1.0f;
        bool fading = false;
        bool operator==(const TileKey &o) const;
        bool operator!=(const TileKey &o) const { return !(*this == o); }
    };
    // What the pad shows, as far as its drawing goes.
    struct DrawnState {
        TileKey tile;
        bool glow = false;
        GlowOpacities glowLayers; // while glow
        int bandEdge = -1;        // right edge of the played band in 1/64 px, -1 without a band
        bool flash = false;       // the end warning's band is lit
    };
    // The rest of what one paint draws from.
    struct Frame {
        QRect rect; // the pad's, in its own coordinates
        qreal pixelRatio = 1.0;
        QColor color;
        QColor contrast; // of the colour, for the waveform, messages and the end warning
        bool hasMedia = false;
        float progress = 0.0f;
        bool playing = false;
        bool flash = false; // the end warning's band is lit
        // Drawn over the tile, when set (the pre-listen strip).
        std::function<void(QPainter &)> paintOver;
        ChildLookCache *children = nullptr; // laid on last
    };

    // The tile's pictures for `key`, drawn again when they were drawn for another key (or dropped).
    void prepare(const TileKey &key, const Frame &frame);
    // Whether prepare() would find them drawn for `key` already.
    bool isPrepared(const TileKey &key) const { return m_tileCacheValid && key == m_tileKey; }
    // Drawn through the painter as layers: the glow, the tile, what lies over it, the children.
    void paintLayered(QPainter &p, const QRegion &exposed, const Frame &frame, const DrawnState &state);
    // Drawn from the pad's own opaque picture on `backdrop` (the board's colour), after drawing into it
    // only what changed since the last time; `device` is the pad.
    void paintOwn(QPaintDevice *device, const QRegion &exposed, const Frame &frame, const DrawnState &state,
                  QRgb backdrop);
    // The own picture is drawn whole next time (or not kept: the pad is translucent again).
    void releaseOwnPicture();

private:
    QImage tileLayer(const Frame &frame, bool playedBand, bool flash = false) const;
    void ensureGlowLayers(const QColor &color);
    // Where each of the tile's pixels comes from: within `used` (the tile's pixels, one around them
    // for its soft edge), left of column `full` from `band`, right of it from the plain tile; column
    // `full` blends both, `weight` (of 256) of the band, when that is not negative. Without a band,
    // every column from the plain tile.
    struct TileColumns {
        QRect used;
        const QImage *band = nullptr;
        int full = 0;
        int weight = -1;
    };
    TileColumns tileColumns(const Frame &frame);
    void paintTileLayers(QPainter &p, const Frame &frame);
    void writeTileLayers(uchar *target, qsizetype stride, const QRect &device, const Frame &frame);
    void composeOwnPicture(const QRect &device, QRgb backdrop, const GlowOpacities &glow);

    // The tile without and with the played band, with waveform or message, and the glow's layers, as
    // last drawn for m_tileKey.
    QImage m_tileImage;
    QImage m_playedImage;
    QImage m_flashImage; // the darkened copy lit by the end warning
    GlowLayers m_glow;
    TileKey m_tileKey;
    bool m_tileCacheValid = false;
    // The pad's own picture while it paints opaquely, and what it was drawn from.
    QImage m_ownPicture;     // opaque, as shown
    QImage m_ownPictureOver; // what lies over the glow (tile, pre-listen strip, children), on nothing
    bool m_ownPictureValid = false;
    DrawnState m_ownPictureState;
    float m_ownPictureEdge = -1.0f;
    QRgb m_ownPictureBackdrop = 0;
    bool m_ownPicturePrelisten = false;
};
