#pragma once

#include <QObject>

#include <functional>

#include "control/ControlSettings.h"

class BoardSelector;
class ControlCommands;
class OscServer;
class QMenu;
class QWidget;

// Everything that controls the program from outside the window, owned by the main window: the
// commands' common path, the OSC listener, their settings and their entries in the settings menu.
class OutsideControl : public QObject
{
    Q_OBJECT
public:
    OutsideControl(QWidget *window, BoardSelector *boards, std::function<bool()> deskLocked,
                   std::function<void()> stopAll);
    ~OutsideControl() override;

    // "Remote Control Settings..." in `menu`.
    void addMenuEntries(QMenu *menu);

    // Starts and stops the listeners as the settings and this run's command line say.
    void applySettings();
    // The command line's ports: each turns its listener on for this run (0 leaves the setting).
    void setRunPorts(int oscPort, int remotePort);

    ControlCommands *commands() const;
    OscServer *oscServer() const;

public slots:
    void openRemoteSettings();

private:
    QWidget *m_window = nullptr;
    ControlCommands *m_commands = nullptr;
    OscServer *m_osc = nullptr;
    int m_runOscPort = 0;
    int m_runRemotePort = 0;
    ControlSettings m_applied; // what the listeners run with
    bool m_oscRunning = false;
};
