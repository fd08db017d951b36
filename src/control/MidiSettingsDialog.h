#pragma once

#include <QDialog>

class BoardSelector;
class OutsideControl;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// "MIDI Settings...": the input ports to listen to, and the bindings learnt from the controller. Choose
// a pad (or Stop All, next or previous board), press "Learn", then a key or pad on the controller: its
// note or controller and channel are bound at once. A note bound to a pad is taken from the other
// commands and pads of that board, so that one press never does two things there.
class MidiSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    MidiSettingsDialog(OutsideControl *control, BoardSelector *boards, QWidget *parent = nullptr);

private:
    void fillPorts();
    void fillTargets();
    void showBinding();
    void bind(const QString &binding);
    QString bindingOfTarget() const;
    void setBindingOfTarget(const QString &binding);

    OutsideControl *m_control = nullptr;
    BoardSelector *m_boards = nullptr;
    QListWidget *m_ports = nullptr;
    QComboBox *m_target = nullptr;
    QLabel *m_binding = nullptr;
    QPushButton *m_learn = nullptr;
};
