#include "pads/SharedTiles.h"

#include <utility>

#include <QList>

namespace {

// Far more than the looks one board shows at once; a bound all the same, oldest dropped first.
constexpr int MostKept = 64;

QList<std::pair<PadPicture::TileKey, QImage>> &kept()
{
    static QList<std::pair<PadPicture::TileKey, QImage>> tiles;
    return tiles;
}

} // namespace

QImage SharedTiles::tile(const PadPicture::TileKey &key, const std::function<QImage()> &draw)
{
    if (!key.waveform.isEmpty())
        return draw();
    auto &tiles = kept();
    // The whole list is looked through: every picture held by no pad any more (only this copy is
    // left) is let go, also those kept after the one asked for.
    QImage found;
    for (auto it = tiles.begin(); it != tiles.end();) {
        if (found.isNull() && it->first == key) {
            found = it->second;
            ++it;
        } else if (it->second.isDetached()) {
            it = tiles.erase(it);
        } else {
            ++it;
        }
    }
    if (!found.isNull())
        return found;
    const QImage image = draw();
    if (tiles.size() >= MostKept)
        tiles.removeFirst();
    tiles.append({key, image});
    return image;
}

int SharedTiles::count()
{
    return int(kept().size());
}
