#include "pads/SharedLooks.h"

#include <algorithm>

#include <QHashFunctions>
#include <QList>

namespace {

struct Kept {
    size_t hash = 0;
    QImage image;
};

QList<Kept> &kept()
{
    static QList<Kept> looks;
    return looks;
}

// The list's length after the last let-go: it is looked through again when it has doubled since, so
// that keeping costs a constant share of the holders' own pictures.
qsizetype keptAtLastLetGo = 0;
constexpr qsizetype LeastBeforeLetGo = 32;

size_t hashOf(const QImage &image)
{
    const size_t pixels = qHashBits(image.constBits(), size_t(image.sizeInBytes()));
    return qHashMulti(pixels, image.width(), image.height(), int(image.format()), image.devicePixelRatio());
}

} // namespace

QImage SharedLooks::same(const QImage &image)
{
    if (image.isNull())
        return image;
    auto &looks = kept();
    const size_t hash = hashOf(image);
    for (const Kept &look : std::as_const(looks)) {
        if (look.hash == hash && look.image.devicePixelRatio() == image.devicePixelRatio() && look.image == image)
            return look.image;
    }
    if (looks.size() >= 2 * std::max(keptAtLastLetGo, LeastBeforeLetGo)) {
        // Held by no one any more (only this copy is left): let go.
        looks.removeIf([](const Kept &look) { return look.image.isDetached(); });
        keptAtLastLetGo = looks.size();
    }
    looks.append({hash, image});
    return image;
}

int SharedLooks::count()
{
    return int(kept().size());
}
