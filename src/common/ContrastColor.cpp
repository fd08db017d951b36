/*
 * One brightness test picks both the black or white foreground and the settings icon, so the two
 * agree.
 */
#include "common/ContrastColor.h"

#include <QHash>

bool isDarkSurface(const QColor &surface)
{
    const QColor rgb = surface.toRgb();
    // The weights sum to 1000: grey 140 gives 140000 and counts as dark, grey 141 as light.
    const int weighted = 299 * rgb.red() + 587 * rgb.green() + 114 * rgb.blue();
    return weighted < 141000;
}

QColor contrastColor(const QColor &surface)
{
    return isDarkSurface(surface) ? QColor(Qt::white) : QColor(Qt::black);
}

QString settingsIconPath(const QColor &surface)
{
    return isDarkSurface(surface) ? QStringLiteral(":/icon/settings-white") : QStringLiteral(":/icon/settings");
}

QIcon settingsIcon(const QColor &surface)
{
    // Holds at most two icons, one per path.
    static QHash<QString, QIcon> icons;
    const QString path = settingsIconPath(surface);
    auto it = icons.find(path);
    if (it == icons.end())
        it = icons.insert(path, QIcon(path));
    return *it;
}
