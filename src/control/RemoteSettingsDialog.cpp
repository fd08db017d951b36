/*
 * Edits a copy of the settings in widgets and gives the edited copy back through settings();
 * saving and restarting the listeners are left to the caller, after the dialog is accepted. The
 * constructor fills the widgets from the given settings, then connects the four check boxes to
 * updateEnabled() and calls it once, so the greyed fields match from the start. A greyed field
 * keeps its value and is still read back.
 */
#include "control/RemoteSettingsDialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

RemoteSettingsDialog::RemoteSettingsDialog(const ControlSettings &settings, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("RemoteSettingsDialog"));
    setWindowTitle(tr("Remote Control Settings"));
    auto *layout = new QVBoxLayout(this);

    auto *osc = new QGroupBox(tr("OSC"), this);
    auto *oscForm = new QFormLayout(osc);
    m_oscEnabled = new QCheckBox(tr("Listen for OSC messages"), osc);
    m_oscEnabled->setObjectName(QStringLiteral("oscEnabled"));
    m_oscEnabled->setChecked(settings.oscEnabled);
    oscForm->addRow(m_oscEnabled);
    m_oscPort = new QSpinBox(osc);
    m_oscPort->setObjectName(QStringLiteral("oscPort"));
    // The range must be set before the value: a spin box starts with 0 to 99 and would cut a port
    // such as 8000 down to 99. It begins at 1 because OscServer takes 0 as "any free port", which
    // no sender could know in advance.
    m_oscPort->setRange(1, 65535);
    m_oscPort->setValue(settings.oscPort);
    oscForm->addRow(tr("UDP port:"), m_oscPort);
    m_oscNetwork = new QCheckBox(tr("Accept messages from the network (else from this computer only)"), osc);
    m_oscNetwork->setObjectName(QStringLiteral("oscNetwork"));
    m_oscNetwork->setChecked(settings.oscNetwork);
    oscForm->addRow(m_oscNetwork);
    m_oscSenders = new QLineEdit(settings.oscAllowedSenders, osc);
    m_oscSenders->setObjectName(QStringLiteral("oscAllowedSenders"));
    m_oscSenders->setPlaceholderText(tr("any sender"));
    m_oscSenders->setToolTip(tr("The addresses of the desks and computers that may send, separated by commas"));
    oscForm->addRow(tr("Allowed senders:"), m_oscSenders);
    layout->addWidget(osc);

    auto *remote = new QGroupBox(tr("Web remote"), this);
    auto *remoteForm = new QFormLayout(remote);
    m_remoteEnabled = new QCheckBox(tr("Serve the web remote"), remote);
    m_remoteEnabled->setObjectName(QStringLiteral("remoteEnabled"));
    m_remoteEnabled->setChecked(settings.remoteEnabled);
    remoteForm->addRow(m_remoteEnabled);
    m_remotePort = new QSpinBox(remote);
    m_remotePort->setObjectName(QStringLiteral("remotePort"));
    // Range before value here too, for the same reason as the OSC port.
    m_remotePort->setRange(1, 65535);
    m_remotePort->setValue(settings.remotePort);
    remoteForm->addRow(tr("TCP port:"), m_remotePort);
    m_remoteNetwork = new QCheckBox(tr("Allow tablets and phones on the network (with the PIN)"), remote);
    m_remoteNetwork->setObjectName(QStringLiteral("remoteNetwork"));
    m_remoteNetwork->setChecked(settings.remoteNetwork);
    remoteForm->addRow(m_remoteNetwork);
    auto *pinRow = new QHBoxLayout;
    m_pin = new QLabel(settings.remotePin, remote);
    m_pin->setObjectName(QStringLiteral("remotePin"));
    // The PIN can be selected and copied but not typed over; the button beside it is the one way
    // to change it here.
    m_pin->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont pinFont = m_pin->font();
    pinFont.setBold(true);
    pinFont.setPointSize(pinFont.pointSize() + 4);
    m_pin->setFont(pinFont);
    pinRow->addWidget(m_pin);
    auto *newPin = new QPushButton(tr("New PIN"), remote);
    newPin->setObjectName(QStringLiteral("newPin"));
    // The new PIN lives only in the label until the dialog is accepted, so Cancel leaves the old
    // one in force.
    connect(newPin, &QPushButton::clicked, this, [this] { m_pin->setText(ControlSettings::newPin()); });
    pinRow->addWidget(newPin);
    pinRow->addStretch();
    remoteForm->addRow(tr("PIN:"), pinRow);
    layout->addWidget(remote);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName(QStringLiteral("buttons"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected only after all boxes are filled, so that setChecked() above cannot call
    // updateEnabled() while some of the widgets it touches are still null. The direct call
    // afterwards sets the first state.
    for (QCheckBox *box : {m_oscEnabled, m_oscNetwork, m_remoteEnabled, m_remoteNetwork})
        connect(box, &QCheckBox::toggled, this, &RemoteSettingsDialog::updateEnabled);
    updateEnabled();
}

// The sender list matters only with OSC on and the network allowed: with OSC on and the network
// off, the port can be edited while the senders are grey. The PIN and its button are not touched,
// so a PIN can be made before the remote is turned on.
void RemoteSettingsDialog::updateEnabled()
{
    m_oscPort->setEnabled(m_oscEnabled->isChecked());
    m_oscNetwork->setEnabled(m_oscEnabled->isChecked());
    m_oscSenders->setEnabled(m_oscEnabled->isChecked() && m_oscNetwork->isChecked());
    m_remotePort->setEnabled(m_remoteEnabled->isChecked());
    m_remoteNetwork->setEnabled(m_remoteEnabled->isChecked());
}

ControlSettings RemoteSettingsDialog::settings() const
{
    // Starting from the settings passed in carries over whatever has no widget in this dialog.
    ControlSettings s = m_settings;
    s.oscEnabled = m_oscEnabled->isChecked();
    s.oscPort = m_oscPort->value();
    s.oscNetwork = m_oscNetwork->isChecked();
    // Only the ends are trimmed; the single addresses are checked later, when OutsideControl
    // splits the text.
    s.oscAllowedSenders = m_oscSenders->text().trimmed();
    s.remoteEnabled = m_remoteEnabled->isChecked();
    s.remotePort = m_remotePort->value();
    s.remoteNetwork = m_remoteNetwork->isChecked();
    s.remotePin = m_pin->text();
    return s;
}
