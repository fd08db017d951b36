#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// Text and icons drawn on a coloured surface (board tabs, pads) use the colour that stands out from it.

// True when the surface is dark: 299 R + 587 G + 114 B of its 8-bit components is below 141000.
bool isDarkSurface(const QColor &surface);
// White on a dark surface, black on a light one.
QColor contrastColor(const QColor &surface);
// The gear icon for that surface: ":/icon/settings-white" on dark, ":/icon/settings" on light.
QString settingsIconPath(const QColor &surface);
// That icon, read once per process: reading it (and finding out its kind) is dear, and the icon keeps
// the pixmaps it has drawn. GUI thread only.
QIcon settingsIcon(const QColor &surface);
