/*
 * Keeps the look of pop-up menus in one style sheet string, which applyMenuStyle() sets on a menu.
 */
#include "common/MenuStyle.h"

#include <QMenu>

QString menuStyleSheet()
{
    return QStringLiteral("QMenu {background-color:#404040;color:white;border:1px solid #606060;padding:4px;}"
                          "QMenu::item {padding:6px 30px 6px 8px;margin:2px;border-radius:4px;}"
                          "QMenu::item:selected {background-color:#505050;color:white;}"
                          "QMenu::icon {padding-left:4px;}");
}

void applyMenuStyle(QMenu *menu)
{
    // The new sheet replaces any style sheet set on the menu before.
    if (menu)
        menu->setStyleSheet(menuStyleSheet());
}
