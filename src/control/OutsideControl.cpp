#include "control/OutsideControl.h"

#include <QAction>
#include <QHostAddress>
#include <QMenu>
#include <QRegularExpression>
#include <QWidget>

#include "common/Prompts.h"
#include "control/ControlCommands.h"
#include "control/OscServer.h"
#include "control/RemoteSettingsDialog.h"
#include "log/EventLog.h"

namespace {
QList<QHostAddress> senderList(const QString &text)
{
    QList<QHostAddress> addresses;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const QHostAddress address(part);
        if (!address.isNull())
            addresses.append(address);
        else
            logWarning(QStringLiteral("OSC allowed sender is not an address: \"%1\"").arg(part.left(60)));
    }
    return addresses;
}
} // namespace

OutsideControl::OutsideControl(QWidget *window, BoardSelector *boards, std::function<bool()> deskLocked,
                               std::function<void()> stopAll)
    : QObject(window)
    , m_window(window)
    , m_commands(new ControlCommands(boards, std::move(deskLocked), std::move(stopAll), this))
    , m_osc(new OscServer(m_commands, this))
{
    setObjectName(QStringLiteral("outsideControl"));
}

OutsideControl::~OutsideControl() = default;

ControlCommands *OutsideControl::commands() const { return m_commands; }
OscServer *OutsideControl::oscServer() const { return m_osc; }

void OutsideControl::addMenuEntries(QMenu *menu)
{
    QAction *remote = menu->addAction(tr("Remote Control Settings..."));
    remote->setObjectName(QStringLiteral("remoteControlSettingsAction"));
    connect(remote, &QAction::triggered, this, &OutsideControl::openRemoteSettings);
}

void OutsideControl::setRunPorts(int oscPort, int remotePort)
{
    if (oscPort > 0)
        m_runOscPort = oscPort;
    if (remotePort > 0)
        m_runRemotePort = remotePort;
    applySettings();
}

void OutsideControl::applySettings()
{
    ControlSettings wanted = ControlSettings::load();
    if (m_runOscPort > 0) {
        wanted.oscEnabled = true;
        wanted.oscPort = m_runOscPort;
    }
    if (m_runRemotePort > 0) {
        wanted.remoteEnabled = true;
        wanted.remotePort = m_runRemotePort;
    }

    const bool oscChanged = wanted.oscEnabled != m_oscRunning || wanted.oscPort != m_applied.oscPort
        || wanted.oscNetwork != m_applied.oscNetwork || wanted.oscAllowedSenders != m_applied.oscAllowedSenders;
    if (oscChanged) {
        m_osc->stop();
        m_oscRunning = wanted.oscEnabled
            && m_osc->start(quint16(wanted.oscPort), wanted.oscNetwork, senderList(wanted.oscAllowedSenders));
        if (wanted.oscEnabled && !m_oscRunning)
            Prompts::warning(m_window, tr("OSC"), tr("OSC cannot listen on UDP port %1:\n%2")
                                                      .arg(wanted.oscPort).arg(m_osc->errorString()));
    }
    m_applied = wanted;
}

void OutsideControl::openRemoteSettings()
{
    RemoteSettingsDialog dialog(ControlSettings::load(), m_window);
    if (Prompts::exec(&dialog) != QDialog::Accepted)
        return;
    dialog.settings().save();
    // What the operator chose now replaces what the command line asked for this run.
    m_runOscPort = 0;
    m_runRemotePort = 0;
    applySettings();
}
