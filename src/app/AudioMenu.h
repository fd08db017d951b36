#pragma once

#include <QObject>

class QActionGroup;
class QMenu;

// The settings menu's entries about sound: the project's "Normalize loudness" choice.
class AudioMenu : public QObject
{
    Q_OBJECT
public:
    explicit AudioMenu(QObject *parent = nullptr);

    void addMenuEntries(QMenu *menu);

private:
    void showTarget();

    QActionGroup *m_targets = nullptr;
};
