/*
 * Feeds three outside inputs, MIDI, OSC and the web remote, into one shared ControlCommands
 * object. A MIDI message is decoded here, turned into binding text, and either announced as
 * learned or looked up among the command bindings and then the pads. OSC and the web remote handle
 * their own traffic and are only started and stopped here, by applySettings(). That method merges
 * the stored settings with the ports given for this run, compares the result with m_applied and
 * the two running flags, and restarts only the listener that differs. The remote settings dialog
 * saves first and then takes the same path.
 */
#include "control/OutsideControl.h"

#include <QAction>
#include <QHostAddress>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QWidget>

#include "common/Prompts.h"
#include "control/ControlCommands.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "control/ControlLogging.h"
#include "control/MidiInput.h"
#include "control/MidiSettingsDialog.h"
#include "control/OscServer.h"
#include "pads/SoundButton.h"
#include "control/RemoteSettingsDialog.h"
#include "control/WebRemote.h"
#include "log/EventLog.h"

namespace {
// Splits at each run of commas, semicolons and white space, so "a, b;c" gives three parts. A part
// that does not parse as an address is logged, cut to 60 characters, and left out; the others are
// kept.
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

// Members are initialised in the order the header declares them, so m_commands must stay declared
// before m_osc and m_remote, which take it here. The two listeners are only built at this point;
// applySettings() starts them.
OutsideControl::OutsideControl(QWidget *window, BoardSelector *boards, std::function<bool()> deskLocked,
                               std::function<void()> stopAll)
    : QObject(window)
    , m_window(window)
    , m_boards(boards)
    , m_midi(new MidiInput(this))
    , m_commands(new ControlCommands(boards, std::move(deskLocked), std::move(stopAll), this))
    , m_osc(new OscServer(m_commands, this))
    , m_remote(new WebRemote(m_commands, this))
{
    setObjectName(QStringLiteral("outsideControl"));
    connect(m_midi, &MidiInput::messageReceived, this, &OutsideControl::onMidiMessage);
}

OutsideControl::~OutsideControl() = default;

ControlCommands *OutsideControl::commands() const { return m_commands; }
OscServer *OutsideControl::oscServer() const { return m_osc; }
MidiInput *OutsideControl::midiInput() const { return m_midi; }
WebRemote *OutsideControl::webRemote() const { return m_remote; }

void OutsideControl::setLearning(bool on)
{
    m_learning = on;
}

bool OutsideControl::isLearning() const
{
    return m_learning;
}

// Stored before it is applied, so that a later applySettings() reads back the list that is already
// wanted.
void OutsideControl::setMidiPorts(const QStringList &ports)
{
    QSettings().setValue(QStringLiteral("midi/ports"), ports);
    m_midi->setWantedPorts(ports);
}

void OutsideControl::onMidiMessage(const QByteArray &message)
{
    const std::optional<MidiBindings::Event> event = m_midiDecoder.decode(message);
    if (!event || !event->press)
        return; // a release, or nothing a binding can name
    // Learning and lookup both use this text form, so a learned binding can later be matched by
    // plain string comparison.
    const QString binding = MidiBindings::format(event->trigger);
    if (m_learning) {
        // Learning ends before the signal goes out: one press is learned, and a slot that wants
        // another may turn learning on again without having it undone here.
        m_learning = false;
        emit learned(binding);
        return;
    }
    runMidiBinding(binding);
}

// Tries stop-all first, then the board commands, then the pads, so a binding given to both a
// command and a pad runs the command.
void OutsideControl::runMidiBinding(const QString &binding)
{
    const QMap<QString, QString> commandBindings = m_boards->commandMidiBindings();
    // The map goes from command to binding, so this is a search by value. It gives the first
    // command in key order that has the binding, or a null string when none has, and the search
    // then goes on to the pads.
    const QString command = commandBindings.key(binding);
    if (command == MidiBindings::stopAll()) {
        m_commands->stopAll();
        emit midiCommandDone();
        return;
    }
    if (command == MidiBindings::nextBoard() || command == MidiBindings::previousBoard()) {
        const auto result = command == MidiBindings::nextBoard() ? m_commands->nextBoard() : m_commands->previousBoard();
        // The result is only logged; midiCommandDone() follows whatever it says.
        qCDebug(lcControl) << "MIDI" << binding << command << ControlCommands::resultText(result);
        emit midiCommandDone();
        return;
    }
    // The pad bound on the board that shows comes first, so that one controller map can serve every
    // board; a binding found on no shown pad fires the first pad of the other boards that has it.
    const int shown = m_commands->shownBoard();
    // With three boards and index 1 showing, the order becomes 1, 0, 2. With a negative index,
    // meaning none shows, it is 0, 1, 2.
    QList<int> order;
    if (shown >= 0)
        order << shown;
    for (int b = 0; b < m_boards->boardCount(); ++b) {
        if (b != shown)
            order << b;
    }
    for (const int b : std::as_const(order)) {
        SoundBoard *board = m_boards->boardAt(b);
        for (int r = 0; board && r < board->rowCount(); ++r) {
            for (int c = 0; c < board->columnCount(); ++c) {
                SoundButton *pad = board->buttonAt(r, c);
                if (!pad || pad->midiBinding() != binding)
                    continue;
                // The first match ends the search, row by row from the top, so a binding held by
                // several pads fires one of them. The log counts board, row and column from 1.
                const auto result = m_commands->togglePad(pad);
                qCDebug(lcControl) << "MIDI" << binding << "pad" << b + 1 << r + 1 << c + 1
                                   << ControlCommands::resultText(result);
                emit midiCommandDone();
                return;
            }
        }
    }
    qCDebug(lcControl) << "MIDI" << binding << "is bound to nothing";
}

void OutsideControl::addMenuEntries(QMenu *menu)
{
    QAction *midi = menu->addAction(tr("MIDI Settings..."));
    midi->setObjectName(QStringLiteral("midiSettingsAction"));
    connect(midi, &QAction::triggered, this, &OutsideControl::openMidiSettings);
    QAction *remote = menu->addAction(tr("Remote Control Settings..."));
    remote->setObjectName(QStringLiteral("remoteControlSettingsAction"));
    connect(remote, &QAction::triggered, this, &OutsideControl::openRemoteSettings);
}

// A port of 0 or less keeps what an earlier call set; only accepting the remote settings dialog
// clears these values. They are never written to the stored settings.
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
    const QStringList midiPorts = QSettings().value(QStringLiteral("midi/ports")).toStringList();
    if (midiPorts != m_midi->wantedPorts())
        m_midi->setWantedPorts(midiPorts);

    ControlSettings wanted = ControlSettings::load();
    // The override changes this local copy only. With OSC stored as off on port 9000 and a run
    // port of 9100, the listener runs on 9100 and the stored values stay as they are.
    if (m_runOscPort > 0) {
        wanted.oscEnabled = true;
        wanted.oscPort = m_runOscPort;
    }
    if (m_runRemotePort > 0) {
        wanted.remoteEnabled = true;
        wanted.remotePort = m_runRemotePort;
    }

    // The enabled flag is compared with m_oscRunning, not with m_applied.oscEnabled: after a
    // failed start the two differ, so the next call tries again even though no setting has
    // changed.
    const bool oscChanged = wanted.oscEnabled != m_oscRunning || wanted.oscPort != m_applied.oscPort
        || wanted.oscNetwork != m_applied.oscNetwork || wanted.oscAllowedSenders != m_applied.oscAllowedSenders;
    if (oscChanged) {
        // Stopped before the new start, because a change of network or senders alone asks for the
        // same port again.
        m_osc->stop();
        m_oscRunning = wanted.oscEnabled
            && m_osc->start(quint16(wanted.oscPort), wanted.oscNetwork, senderList(wanted.oscAllowedSenders));
        if (wanted.oscEnabled && !m_oscRunning)
            Prompts::warning(m_window, tr("OSC"), tr("OSC cannot listen on UDP port %1:\n%2")
                                                      .arg(wanted.oscPort).arg(m_osc->errorString()));
    }
    // A new PIN also counts as a change, since start() is where the PIN is handed over.
    const bool remoteChanged = wanted.remoteEnabled != m_remoteRunning || wanted.remotePort != m_applied.remotePort
        || wanted.remoteNetwork != m_applied.remoteNetwork || wanted.remotePin != m_applied.remotePin;
    if (remoteChanged) {
        m_remote->stop();
        m_remoteRunning = wanted.remoteEnabled
            && m_remote->start(quint16(wanted.remotePort), wanted.remoteNetwork, wanted.remotePin);
        if (wanted.remoteEnabled && !m_remoteRunning)
            Prompts::warning(m_window, tr("Web remote"), tr("The web remote cannot listen on TCP port %1:\n%2")
                                                             .arg(wanted.remotePort).arg(m_remote->errorString()));
    }
    // Kept even after a failed start; the running flags alone carry the failure.
    m_applied = wanted;
}

void OutsideControl::openRemoteSettings()
{
    RemoteSettingsDialog dialog(ControlSettings::load(), m_window);
    if (Prompts::exec(&dialog) != QDialog::Accepted)
        return;
    // applySettings() loads the stored settings and not the dialog's, so the save has to come
    // first. Cancel returns above and leaves the command line's ports in force.
    dialog.settings().save();
    // What the operator chose now replaces what the command line asked for this run.
    m_runOscPort = 0;
    m_runRemotePort = 0;
    applySettings();
}

void OutsideControl::openMidiSettings()
{
    MidiSettingsDialog dialog(this, m_boards, m_window);
    Prompts::exec(&dialog);
    // However the dialog was closed, a learn still pending would swallow the next press instead of
    // running its binding.
    setLearning(false);
}
