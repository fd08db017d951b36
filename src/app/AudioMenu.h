#pragma once

#include <QObject>

class QActionGroup;
class QMenu;

class QWidget;

// The settings menu's entries about sound: "Audio Settings..." (the program's devices, applied to the
// engine at start and whenever they change, with the event log told of a chosen device that is
// missing) and the project's "Normalize loudness" choice.
class AudioMenu : public QObject
{
    Q_OBJECT
public:
    explicit AudioMenu(QWidget *parent);

    void addMenuEntries(QMenu *menu);

public slots:
    void openAudioSettings();

private:
    void showTarget();

    QActionGroup *m_targets = nullptr;
};
