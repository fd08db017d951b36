#pragma once

#include <QTabWidget>

class KVDTabBar;

// The board selector's tab widget, carrying a KVDTabBar and passing on its signals.
class KVDTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit KVDTabWidget(QWidget *parent = nullptr);

    KVDTabBar *kvdTabBar() const;

signals:
    void tabSettingsClicked(int index, QPoint position);
    void tabMoved(int from, int to);

private:
    KVDTabBar *m_tabBar = nullptr;
};
