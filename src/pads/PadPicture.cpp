#include "pads/PadPicture.h"

#include <algorithm>
#include <cmath>

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include "common/PoolPainting.h"
#include "pads/ChildLookCache.h"
#include "pads/SharedTiles.h"

namespace {

QImage transparentImage(const QSize &pixels, qreal pixelRatio)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    image.fill(Qt::transparent);
    return image;
}

// What the band's edge is drawn from; -1 without a band.
float bandEdgeKey(const PadPicture::Frame &frame)
{
    return frame.hasMedia && frame.progress > 0.0f ? std::min(frame.progress, 1.0f) : -1.0f;
}

} // namespace

bool PadPicture::TileKey::operator==(const TileKey &o) const
{
    return size == o.size && pixelRatio == o.pixelRatio && color == o.color && waveformReady == o.waveformReady
        && waveformError == o.waveformError && message == o.message && waveform == o.waveform && font == o.font
        && trimFrom == o.trimFrom && trimTo == o.trimTo && fading == o.fading;
}

// The layers are built when first drawn and dropped when not needed: the plain tile while the pad can
// be seen, the darkened copy while there is a band or the pad plays, the glow while it plays.
void PadPicture::prepare(const TileKey &key, const Frame &frame)
{
    if (m_tileCacheValid && key == m_tileKey)
        return;
    m_tileKey = key;
    m_tileCacheValid = true;
    m_playedImage = QImage();
    m_flashImage = QImage();
    m_glow.clear();
    m_tileImage = SharedTiles::tile(key, [&] { return tileLayer(frame, false); });
}

QImage PadPicture::tileLayer(const Frame &frame, bool playedBand, bool flash) const
{
    const QRectF tile = padTileRect(QRectF(QPointF(0, 0), QSizeF(m_tileKey.size)));
    QImage image = transparentImage((QSizeF(m_tileKey.size) * m_tileKey.pixelRatio).toSize(), m_tileKey.pixelRatio);
    const QColor color = frame.color;
    const QColor contrasting = frame.contrast;
    const auto paint = [&] {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        paintPadTile(p, tile, color, playedBand, m_tileKey.waveform, m_tileKey.waveformReady, m_tileKey.message,
                     m_tileKey.font, contrasting);
        paintPadTrimShade(p, tile, m_tileKey.trimFrom, m_tileKey.trimTo);
        if (playedBand && m_tileKey.fading)
            paintPadFadingBand(p, tile);
        if (flash) {
            // The end warning lights the band in the contrast colour, which stands out on any pad colour.
            QPainterPath outline;
            outline.addRoundedRect(tile, 12, 12);
            QColor light = contrasting;
            light.setAlpha(110);
            p.fillPath(outline, light);
        }
    };
    // A waveform is hundreds of antialiased lines, each of which Qt would hand to its thread pool and
    // wait for: drawn in one task there instead. (A tile with a waveform draws no text.)
    if (m_tileKey.waveformReady && !m_tileKey.waveform.isEmpty())
        paintInOnePoolTask(paint);
    else
        paint();
    return image;
}

void PadPicture::ensureGlowLayers(const QColor &color)
{
    if (m_glow.isNull())
        m_glow.build(m_tileKey.size, m_tileKey.pixelRatio, color);
}

void PadPicture::paintLayered(QPainter &p, const QRegion &exposed, const Frame &frame, const DrawnState &state)
{
    // Only whole-pixel copies of the cached layers from here on: no antialiasing needed.
    if (frame.playing && state.glowLayers.isVisible()) {
        ensureGlowLayers(frame.color);
        m_glow.paint(p, state.glowLayers);
    }
    if (!frame.playing)
        m_glow.clear();
    paintTileLayers(p, frame);
    if (frame.paintOver)
        frame.paintOver(p);
    if (frame.children)
        frame.children->paint(p, exposed);
}

namespace {

// Premultiplied pixels mix linearly, exactly as a partly covering band darkens them.
inline QRgb mixed(QRgb plain, QRgb played, int weight)
{
    const auto mix = [&](int a, int b) { return (a * (256 - weight) + b * weight) >> 8; };
    return qRgba(mix(qRed(plain), qRed(played)), mix(qGreen(plain), qGreen(played)), mix(qBlue(plain), qBlue(played)),
                 mix(qAlpha(plain), qAlpha(played)));
}

} // namespace

// The tile as cached: left of the band's edge from the darkened copy, right of it from the plain one;
// the column under the edge blends both by how much of it the band covers, as an antialiased edge
// would. (Each pixel comes from one copy only, so the tile's soft outline is not doubled.)
PadPicture::TileColumns PadPicture::tileColumns(const Frame &frame)
{
    // The layers are transparent outside the tile: only the tile's pixels (and one around them for
    // its soft edge) are laid on.
    TileColumns columns;
    const QRectF tile = padTileRect(QRectF(frame.rect));
    const qreal ratio = m_tileImage.devicePixelRatio();
    columns.used = QRectF(tile.topLeft() * ratio, tile.size() * ratio).toAlignedRect().adjusted(-1, -1, 1, 1)
        & m_tileImage.rect();
    if (!frame.hasMedia || !(frame.progress > 0.0f)) {
        // A looping pad comes back to the start every pass: it keeps its darkened copy while it plays.
        if (!frame.playing)
            m_playedImage = QImage();
        return columns;
    }
    const bool flash = frame.flash;
    if (!flash && m_playedImage.isNull())
        m_playedImage = tileLayer(frame, true);
    if (flash && m_flashImage.isNull())
        m_flashImage = tileLayer(frame, true, true);
    if (!frame.playing)
        m_flashImage = QImage();
    columns.band = flash ? &m_flashImage : &m_playedImage;
    const int imageWidth = m_tileImage.width();
    const qreal edge = (tile.left() + tile.width() * qreal(std::min(frame.progress, 1.0f))) * ratio;
    columns.full = std::clamp(int(std::floor(edge)), 0, imageWidth);
    const qreal part = columns.full < imageWidth ? edge - columns.full : 0.0;
    if (part > 0.0)
        columns.weight = int(part * 256);
    return columns;
}

void PadPicture::paintTileLayers(QPainter &p, const Frame &frame)
{
    const TileColumns columns = tileColumns(frame);
    const QRect &used = columns.used;
    const qreal ratio = m_tileImage.devicePixelRatio();
    const auto pixels = [&](const QImage &image, int from, int to) {
        if (to > from)
            p.drawImage(QRectF(from / ratio, used.top() / ratio, (to - from) / ratio, used.height() / ratio), image,
                        QRectF(from, used.top(), to - from, used.height()));
    };
    const int from = used.left();
    const int to = used.right() + 1;
    if (!columns.band) {
        pixels(m_tileImage, from, to);
        return;
    }
    const QImage &band = *columns.band;
    const int full = columns.full;
    pixels(band, from, std::min(full, to));
    pixels(m_tileImage, std::max(columns.weight >= 0 ? full + 1 : full, from), to);
    if (columns.weight >= 0 && full >= from && full < to) {
        QImage column(1, used.height(), QImage::Format_ARGB32_Premultiplied);
        column.setDevicePixelRatio(ratio);
        for (int y = 0; y < used.height(); ++y) {
            const QRgb plain = reinterpret_cast<const QRgb *>(m_tileImage.constScanLine(used.top() + y))[full];
            const QRgb played = reinterpret_cast<const QRgb *>(band.constScanLine(used.top() + y))[full];
            reinterpret_cast<QRgb *>(column.scanLine(y))[0] = mixed(plain, played, columns.weight);
        }
        p.drawImage(QRectF(full / ratio, used.top() / ratio, 1 / ratio, used.height() / ratio), column);
    }
}

// Laid on nothing, each pixel of the tile is the pixel of the copy it comes from: written so within
// `device` (pixels of `target`, a picture of the pad), transparent outside the tile, without the
// set-up of a painter's drawing for each copy.
void PadPicture::writeTileLayers(uchar *target, qsizetype stride, const QRect &device, const Frame &frame)
{
    const TileColumns columns = tileColumns(frame);
    const QRect &used = columns.used;
    const int left = device.left();
    const int right = device.right();
    for (int y = device.top(); y <= device.bottom(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(target + y * stride);
        if (y < used.top() || y > used.bottom()) {
            std::fill(line + left, line + right + 1, QRgb(0));
            continue;
        }
        const QRgb *plain = reinterpret_cast<const QRgb *>(m_tileImage.constScanLine(y));
        const QRgb *played = columns.band && !columns.band->isNull()
            ? reinterpret_cast<const QRgb *>(columns.band->constScanLine(y))
            : nullptr;
        for (int x = left; x <= right; ++x) {
            QRgb pixel = 0;
            if (x >= used.left() && x <= used.right()) {
                if (!played || x > columns.full || (x == columns.full && columns.weight < 0))
                    pixel = plain[x];
                else if (x < columns.full)
                    pixel = played[x];
                else
                    pixel = mixed(plain[x], played[x], columns.weight);
            }
            line[x] = pixel;
        }
    }
}

// ---- the pad's own picture while it plays -------------------------------------------------------

void PadPicture::releaseOwnPicture()
{
    m_ownPicture = QImage();
    m_ownPictureOver = QImage();
    m_ownPictureValid = false;
}

void PadPicture::paintOwn(QPaintDevice *device, const QRegion &exposed, const Frame &frame, const DrawnState &state,
                          QRgb backdrop)
{
    const qreal ratio = frame.pixelRatio;
    const QSize pixels = (QSizeF(frame.rect.size()) * ratio).toSize();
    const bool prelistening = bool(frame.paintOver);
    const float edge = bandEdgeKey(frame);
    const GlowOpacities noGlow;
    const GlowOpacities glowNow = state.glow ? state.glowLayers : noGlow;
    const GlowOpacities glowWas = m_ownPictureState.glow ? m_ownPictureState.glowLayers : noGlow;
    const auto toDevice = [&](const QRect &r) {
        return QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio).toAlignedRect()
            & QRect(QPoint(0, 0), pixels);
    };

    // What changed since the picture was drawn: anything but the glow, the band's edge or a child
    // draws it all again. The glow alone changes only the pixels where it can be seen.
    QVector<QRect> areas;
    bool glowChanged = false;
    if (!m_ownPictureValid || m_ownPicture.size() != pixels || m_ownPicture.devicePixelRatio() != ratio
        || state.tile != m_ownPictureState.tile || state.flash != m_ownPictureState.flash
        || backdrop != m_ownPictureBackdrop || prelistening || m_ownPicturePrelisten) {
        if (m_ownPicture.size() != pixels) {
            m_ownPicture = QImage(pixels, QImage::Format_RGB32);
            m_ownPictureOver = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        }
        m_ownPicture.setDevicePixelRatio(ratio);
        m_ownPictureOver.setDevicePixelRatio(ratio);
        frame.children->takeStaleAreas();
        areas.append(frame.rect);
    } else {
        glowChanged = glowNow != glowWas;
        if (edge != m_ownPictureEdge) {
            // Between the edge as drawn and the edge now, a pixel wider on each side for the column
            // that blends the two copies of the tile.
            const QRectF tile = padTileRect(QRectF(frame.rect));
            const auto edgeX = [&](float e) { return e < 0.0f ? tile.left() : tile.left() + tile.width() * qreal(e); };
            const qreal a = std::min(edgeX(edge), edgeX(m_ownPictureEdge));
            const qreal b = std::max(edgeX(edge), edgeX(m_ownPictureEdge));
            areas.append(QRect(int(std::floor(a)) - 2, 0, int(std::ceil(b) - std::floor(a)) + 4, frame.rect.height()));
        }
        areas += frame.children->takeStaleAreas();
    }
    if (!areas.isEmpty()) {
        // What lies over the glow, drawn as the pad draws it, on nothing: the tile's pixels written,
        // what lies over the tile laid on them.
        uchar *overBits = m_ownPictureOver.bits();
        const qsizetype overStride = m_ownPictureOver.bytesPerLine();
        QPainter p(&m_ownPictureOver);
        for (const QRect &area : qAsConst(areas)) {
            const QRect inside = area & frame.rect;
            if (inside.isEmpty())
                continue;
            writeTileLayers(overBits, overStride, toDevice(inside), frame);
            p.setClipRect(inside);
            if (prelistening)
                frame.paintOver(p);
            frame.children->paint(p, QRegion(inside));
        }
    }
    if (glowNow.isVisible())
        ensureGlowLayers(frame.color);
    for (const QRect &area : qAsConst(areas))
        composeOwnPicture(toDevice(area), backdrop, glowNow);
    if (glowChanged) {
        // Where the glow can be seen, and only there; the glow gone, what it lay on again.
        for (const QRect &part : m_glow.deviceParts()) {
            if (glowNow.isVisible())
                m_glow.layUnder(m_ownPicture, m_ownPictureOver, part, backdrop, glowNow);
            else
                composeOwnPicture(part & QRect(QPoint(0, 0), pixels), backdrop, glowNow);
        }
    }
    m_ownPictureValid = true;
    m_ownPictureState = state;
    m_ownPictureEdge = edge;
    m_ownPictureBackdrop = backdrop;
    m_ownPicturePrelisten = prelistening;

    QPainter p(device);
    for (const QRect &r : exposed)
        p.drawImage(QRectF(r), m_ownPicture, QRectF(toDevice(r)));
}

// Within `device` (the picture's pixels): the board's colour, the glow over it, and what lies over the
// glow laid on them, each pixel as a painter lays one picture over another.
void PadPicture::composeOwnPicture(const QRect &device, QRgb backdrop, const GlowOpacities &glow)
{
    if (device.isEmpty())
        return;
    uchar *bits = m_ownPicture.bits();
    const qsizetype stride = m_ownPicture.bytesPerLine();
    const uchar *overBits = m_ownPictureOver.constBits();
    const qsizetype overStride = m_ownPictureOver.bytesPerLine();
    for (int y = device.top(); y <= device.bottom(); ++y) {
        const QRgb *over = reinterpret_cast<const QRgb *>(overBits + y * overStride) + device.left();
        QRgb *line = reinterpret_cast<QRgb *>(bits + y * stride) + device.left();
        for (int x = 0; x < device.width(); ++x)
            line[x] = GlowLayers::laidOver(over[x], backdrop);
    }
    if (glow.isVisible())
        m_glow.layUnder(m_ownPicture, m_ownPictureOver, device, backdrop, glow);
}
