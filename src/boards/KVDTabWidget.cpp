/*
 * Swaps in its own tab bar at construction and relays that bar's signals, so callers can connect
 * to the widget alone.
 */
#include "boards/KVDTabWidget.h"

#include "boards/KVDTabBar.h"

KVDTabWidget::KVDTabWidget(QWidget *parent)
    : QTabWidget(parent)
    , m_tabBar(new KVDTabBar(this))
{
    // Has to come before the first tab is added.
    setTabBar(m_tabBar);
    connect(m_tabBar, &KVDTabBar::tabSettingsClicked, this, &KVDTabWidget::tabSettingsClicked);
    connect(m_tabBar, &QTabBar::tabMoved, this, &KVDTabWidget::tabMoved);
}

KVDTabBar *KVDTabWidget::kvdTabBar() const
{
    return m_tabBar;
}
