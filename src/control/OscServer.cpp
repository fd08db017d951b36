/*
 * Receives OSC datagrams over UDP and carries out their commands through ControlCommands.
 * readyRead leads to readPending(), which gives one datagram after another to handle() for the
 * sender check, the parsing and the calls. What is refused goes to noteIgnored(): the first
 * problem is logged at once, and those that follow while the timer runs are gathered for
 * writeSummary(), so a stream of bad packets does not flood the log. A non-null m_socket is what
 * counts as listening.
 */
#include "control/OscServer.h"

#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include "control/ControlCommands.h"
#include "control/ControlLogging.h"
#include "control/OscPacket.h"
#include "log/EventLog.h"

namespace {
// A UDP datagram cannot be larger; anything the socket reports beyond it is not one.
const qint64 maxDatagramBytes = 65536;
// Packets taken in one go, so a flood cannot hold the GUI thread: the rest wait for the next turn.
const int maxPacketsPerTurn = 256;
}

OscServer::OscServer(ControlCommands *commands, QObject *parent)
    : QObject(parent)
    , m_commands(commands)
    , m_summaryTimer(new QTimer(this))
{
    m_summaryTimer->setSingleShot(true);
    m_summaryTimer->setInterval(summaryPeriodMs);
    connect(m_summaryTimer, &QTimer::timeout, this, &OscServer::writeSummary);
}

OscServer::~OscServer()
{
    stop();
}

bool OscServer::start(quint16 port, bool network, const QList<QHostAddress> &allowedSenders)
{
    // Releases the old socket first, so that the same port can be bound again, and writes any
    // pending summary before the counters are reset below.
    stop();
    // handle() skips the sender test when this list is empty, so a list given for loopback
    // listening has no effect.
    m_allowed = network ? allowedSenders : QList<QHostAddress>();
    m_socket = new QUdpSocket(this);
    const QHostAddress address = network ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(QHostAddress::LocalHost);
    if (!m_socket->bind(address, port, QUdpSocket::DefaultForPlatform)) {
        m_error = m_socket->errorString();
        logWarning(QStringLiteral("OSC cannot listen on port %1: %2").arg(port).arg(m_error));
        // Back to null, so that isListening() and port() report a stopped server; m_error keeps
        // the reason for errorString().
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    m_error.clear();
    m_ignored = 0;
    m_ignoredSinceSummary = 0;
    m_commandsDone = 0;
    connect(m_socket, &QUdpSocket::readyRead, this, &OscServer::readPending);
    logInfo(QStringLiteral("OSC listening on %1 port %2").arg(m_socket->localAddress().toString()).arg(m_socket->localPort()));
    return true;
}

void OscServer::stop()
{
    if (!m_socket)
        return;
    // Must come before the counters can be reset by a new start. It also stops the timer, so no
    // summary turns up after the server has stopped.
    writeSummary();
    m_socket->close();
    delete m_socket;
    m_socket = nullptr;
    logInfo(QStringLiteral("OSC stopped"));
}

bool OscServer::isListening() const { return m_socket != nullptr; }
quint16 OscServer::port() const { return m_socket ? m_socket->localPort() : 0; }
QHostAddress OscServer::address() const { return m_socket ? m_socket->localAddress() : QHostAddress(); }
QString OscServer::errorString() const { return m_error; }
int OscServer::ignoredCount() const { return m_ignored; }
int OscServer::commandCount() const { return m_commandsDone; }

void OscServer::readPending()
{
    // The socket is tested on each pass because handle() and the slots of packetHandled() run
    // other code, which may have called stop().
    for (int i = 0; i < maxPacketsPerTurn && m_socket && m_socket->hasPendingDatagrams(); ++i) {
        const qint64 size = m_socket->pendingDatagramSize();
        // Qt reports -1 when no datagram is available. It is raised to 0 because receiveDatagram()
        // takes -1 as "read it whole".
        const QNetworkDatagram datagram = m_socket->receiveDatagram(qBound<qint64>(0, size, maxDatagramBytes));
        handle(datagram.data(), datagram.senderAddress());
        emit packetHandled();
    }
    if (m_socket && m_socket->hasPendingDatagrams())
        QTimer::singleShot(0, this, &OscServer::readPending);
}

void OscServer::handle(const QByteArray &packet, const QHostAddress &sender)
{
    if (!m_allowed.isEmpty()) {
        bool known = false;
        // The tolerant comparison lets an IPv4 entry match the same address reported in its
        // IPv6-mapped form.
        for (const QHostAddress &allowed : std::as_const(m_allowed))
            known = known || allowed.isEqual(sender, QHostAddress::TolerantConversion);
        if (!known) {
            noteIgnored(1, QStringLiteral("a packet from %1, not an allowed sender").arg(sender.toString()));
            return;
        }
    }
    const OscParseResult result = parseOscPacket(packet);
    // Bad messages in a bundle are noted, but the good ones beside them still run.
    if (result.ignored > 0)
        noteIgnored(result.ignored, result.firstProblem);
    for (const OscCommand &command : result.commands) {
        // Counts commands attempted, including those whose outcome is not Done.
        ++m_commandsDone;
        ControlCommands::Result outcome = ControlCommands::Result::Done;
        switch (command.kind) {
        case OscCommand::Kind::Toggle:
            // Addresses count from 1, ControlCommands from 0: "/kavadeck/pad/1/3/2/toggle" becomes
            // togglePad(0, 2, 1).
            outcome = m_commands->togglePad(command.board - 1, command.row - 1, command.column - 1);
            break;
        case OscCommand::Kind::Play:
            outcome = m_commands->playPad(command.board - 1, command.row - 1, command.column - 1);
            break;
        case OscCommand::Kind::Stop:
            outcome = m_commands->stopPad(command.board - 1, command.row - 1, command.column - 1);
            break;
        case OscCommand::Kind::StopAll:
            // Sets no outcome, so the initial Done is what gets logged.
            m_commands->stopAll();
            break;
        case OscCommand::Kind::Board:
            outcome = m_commands->showBoard(command.board - 1);
            break;
        }
        qCDebug(lcControl) << "OSC command" << int(command.kind) << command.board << command.row << command.column
                           << ControlCommands::resultText(outcome);
    }
}

void OscServer::noteIgnored(int count, const QString &problem)
{
    m_ignored += count;
    // The timer is not restarted here, so steady bad traffic cannot put the summary off.
    if (m_summaryTimer->isActive()) {
        m_ignoredSinceSummary += count;
        return;
    }
    logWarning(QStringLiteral("OSC message ignored: %1").arg(problem));
    // The line above stands for one message, and the rest wait for the summary. A bundle with 5
    // bad messages leaves 4; 3 more before the timer fires make it 7.
    m_ignoredSinceSummary = count - 1;
    m_summaryTimer->start();
}

void OscServer::writeSummary()
{
    m_summaryTimer->stop();
    if (m_ignoredSinceSummary > 0)
        logWarning(QStringLiteral("OSC: %1 more messages ignored (malformed, unknown or from strangers), %2 since start")
                       .arg(m_ignoredSinceSummary)
                       .arg(m_ignored));
    m_ignoredSinceSummary = 0;
}
