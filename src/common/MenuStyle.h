#pragma once

#include <QString>

class QMenu;

// The dark style of the program's pop-up menus (board tab menu, pad menu).
QString menuStyleSheet();
// Gives `menu` that style sheet; a null menu is ignored.
void applyMenuStyle(QMenu *menu);
