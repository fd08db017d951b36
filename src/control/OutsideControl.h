#pragma once

#include <QObject>

#include <functional>

#include "control/ControlSettings.h"
#include "control/MidiBindings.h"

class BoardSelector;
class ControlCommands;
class MidiInput;
class OscServer;
class WebRemote;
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

    // "MIDI Settings..." and "Remote Control Settings..." in `menu`.
    void addMenuEntries(QMenu *menu);

    // Starts and stops the listeners as the settings and this run's command line say.
    void applySettings();
    // The command line's ports: each turns its listener on for this run (0 leaves the setting).
    void setRunPorts(int oscPort, int remotePort);

    ControlCommands *commands() const;
    OscServer *oscServer() const;
    MidiInput *midiInput() const;
    WebRemote *webRemote() const;

    // Learn mode: while on, the next press of a note or controller is announced as learned() instead
    // of doing what it is bound to.
    void setLearning(bool on);
    bool isLearning() const;

    // The MIDI input ports listened to, kept in the settings.
    void setMidiPorts(const QStringList &ports);

signals:
    void learned(const QString &binding);
    void midiCommandDone(); // after each press that was bound to something

public slots:
    void openRemoteSettings();
    void openMidiSettings();

private:
    void onMidiMessage(const QByteArray &message);
    void runMidiBinding(const QString &binding);

    QWidget *m_window = nullptr;
    BoardSelector *m_boards = nullptr;
    MidiInput *m_midi = nullptr;
    MidiBindings m_midiDecoder;
    bool m_learning = false;
    ControlCommands *m_commands = nullptr;
    OscServer *m_osc = nullptr;
    int m_runOscPort = 0;
    int m_runRemotePort = 0;
    ControlSettings m_applied; // what the listeners run with
    bool m_oscRunning = false;
    WebRemote *m_remote = nullptr;
    bool m_remoteRunning = false;
};
