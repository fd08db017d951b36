#pragma once

#include <QDialog>

#include "control/ControlSettings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

// "Remote Control Settings...": OSC and the web remote, each off until turned on, each on 127.0.0.1
// until the network is allowed. The web remote's PIN is shown here and can be made anew.
class RemoteSettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit RemoteSettingsDialog(const ControlSettings &settings, QWidget *parent = nullptr);

    ControlSettings settings() const;

private:
    void updateEnabled();

    ControlSettings m_settings;
    QCheckBox *m_oscEnabled = nullptr;
    QSpinBox *m_oscPort = nullptr;
    QCheckBox *m_oscNetwork = nullptr;
    QLineEdit *m_oscSenders = nullptr;
    QCheckBox *m_remoteEnabled = nullptr;
    QSpinBox *m_remotePort = nullptr;
    QCheckBox *m_remoteNetwork = nullptr;
    QLabel *m_pin = nullptr;
};
