/*
 * Serves the remote page over HTTP and keeps its web sockets in step with the program's state.
 * After start(), the TCP server passes web socket upgrades to m_sockets while m_server answers the
 * rest; onNewSocket() checks each socket and makes it a Client. admit() gives a Client the state
 * and the right to send commands, at once on the local address, after the right PIN on the
 * network. From then on the timer and each known command run sendUpdates(), which sends a page
 * just what differs from its own `shown`.
 */
#include "control/WebRemote.h"

#include <QFile>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>
#include <QWebSocketServer>

#include "control/ControlCommands.h"
#include "control/ControlLogging.h"
#include "control/RemoteHttpServer.h"
#include "control/RemoteState.h"
#include "control/RemoteTcpServer.h"
#include "log/EventLog.h"

struct WebRemote::Client {
    std::unique_ptr<QWebSocket> socket;
    bool admitted = false;
    QJsonObject shown; // what this page has been sent
};

namespace {
// A command is a few dozen bytes; a PIN message too.
const qint64 maxMessageBytes = 1024;

// An address as the operator reads it: IPv4 peers of a dual-stack socket without their "::ffff:".
QString peerText(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4).toString() : address.toString();
}

QByteArray pageContent()
{
    QFile page(QStringLiteral(":/remote/remote.html"));
    return page.open(QIODevice::ReadOnly) ? page.readAll() : QByteArray();
}
} // namespace

WebRemote::WebRemote(ControlCommands *commands, QObject *parent)
    : QObject(parent)
    , m_commands(commands)
    , m_updates(new QTimer(this))
{
    m_updates->setInterval(updateIntervalMs);
    connect(m_updates, &QTimer::timeout, this, &WebRemote::sendUpdates);
    m_clock.start();
}

WebRemote::~WebRemote()
{
    stop();
}

bool WebRemote::start(quint16 port, bool network, const QString &pin)
{
    // A running remote is stopped first, so a failed start leaves it off rather than on its old
    // port.
    stop();
    if (network && pin.size() < 4) {
        m_error = QStringLiteral("no PIN is set");
        return false;
    }
    m_network = network;
    m_pin = pin;
    // A new guard starts without the wrong PINs counted before this start.
    m_guard = PinGuard();
    auto tcp = std::make_unique<RemoteTcpServer>();
    const QHostAddress address = network ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
    if (!tcp->listen(address, port)) {
        m_error = tcp->errorString();
        logWarning(QStringLiteral("Web remote cannot listen on port %1: %2").arg(port).arg(m_error));
        return false;
    }
    // Port 0 lets the system choose, so the real port is read back; originAllowed() compares with
    // it.
    m_port = tcp->serverPort();
    m_sockets = std::make_unique<QWebSocketServer>(QStringLiteral("Kavadeck"), QWebSocketServer::NonSecureMode);
    m_sockets->setMaxPendingConnections(maxClients);
    connect(m_sockets.get(), &QWebSocketServer::newConnection, this, &WebRemote::onNewSocket);
    // The request head was only looked at, so its bytes are already buffered and no new readyRead
    // would announce them; without the one emitted by hand the handshake would wait.
    connect(tcp.get(), &RemoteTcpServer::webSocketRequested, this, [this](QTcpSocket *socket) {
        m_sockets->handleConnection(socket);
        emit socket->readyRead(); // the handshake is already there
    });
    m_server = std::make_unique<RemoteHttpServer>(pageContent());
    m_tcp = tcp.release();
    m_server->bind(m_tcp); // the HTTP server owns it from here
    m_address = address;
    m_error.clear();
    m_sent = 0;
    logInfo(QStringLiteral("Web remote listening on %1 port %2%3")
                .arg(address.toString())
                .arg(m_port)
                .arg(network ? QStringLiteral(", with the PIN") : QString()));
    return true;
}

void WebRemote::stop()
{
    for (Client *client : std::as_const(m_clients)) {
        // abort() emits disconnected, which would call drop() and change m_clients in the middle
        // of this loop, deleting the client twice.
        client->socket->disconnect(this);
        client->socket->abort();
        delete client;
    }
    m_clients.clear();
    m_updates->stop();
    // Cleared so that the first page after the next start() gets a fresh snapshot.
    m_lastState = QJsonObject();
    if (m_server) {
        m_sockets.reset();
        m_server.reset();
        m_tcp = nullptr;
        logInfo(QStringLiteral("Web remote stopped"));
    }
    m_port = 0;
}

bool WebRemote::isListening() const { return m_server != nullptr; }
quint16 WebRemote::port() const { return m_port; }
QHostAddress WebRemote::address() const { return m_server ? m_address : QHostAddress(); }
QString WebRemote::errorString() const { return m_error; }
int WebRemote::messagesSent() const { return m_sent; }

int WebRemote::clientCount() const
{
    int count = 0;
    for (const Client *client : m_clients)
        count += client->admitted ? 1 : 0;
    return count;
}

bool WebRemote::originAllowed(const QString &origin) const
{
    // A page of this server has an Origin of this server: our port on one of this machine's
    // addresses. A page of any other site, open in the same browser, does not.
    const QUrl url(origin);
    if (url.scheme() != QLatin1String("http") || url.port() != m_port)
        return false;
    // QHostAddress does not look names up: a host name other than localhost gives a null address
    // and is refused below.
    const QHostAddress host(url.host());
    if (host.isLoopback() || url.host() == QLatin1String("localhost"))
        return true;
    if (!m_network || host.isNull())
        return false;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    for (const QHostAddress &address : own) {
        if (address.isEqual(host, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

void WebRemote::onNewSocket()
{
    while (m_sockets && m_sockets->hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(m_sockets->nextPendingConnection());
        if (!socket)
            continue;
        const QString peer = peerText(socket->peerAddress());
        // The limit counts pages still waiting for the PIN too: with 16 in the list, the next
        // socket is refused.
        if (socket->requestUrl().path() != QLatin1String("/socket") || !originAllowed(socket->origin())
            || m_clients.size() >= maxClients) {
            qCDebug(lcControl) << "web remote: refused a socket from" << peer << "origin" << socket->origin();
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            // Deleted later, not by the unique_ptr at the end of this pass, so that the close
            // frame can still go out.
            socket.release()->deleteLater();
            continue;
        }
        auto *client = new Client;
        client->socket = std::move(socket);
        client->socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
        client->socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
        m_clients.append(client);
        connect(client->socket.get(), &QWebSocket::textMessageReceived, this,
                [this, client](const QString &text) { onText(client, text); });
        connect(client->socket.get(), &QWebSocket::binaryMessageReceived, this, [this, client] { drop(client); });
        connect(client->socket.get(), &QWebSocket::disconnected, this, [this, client] { drop(client); });
        // With the network allowed, a page on this machine must give the PIN as well: the peer's
        // address is not looked at here.
        if (!m_network)
            admit(client);
        else
            send(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("pin")}, {QStringLiteral("needed"), true}});
    }
}

void WebRemote::admit(Client *client)
{
    client->admitted = true;
    // m_lastState may be old if no page was admitted for a while. `shown` is set to exactly what
    // is sent, so the next sendUpdates() makes up the difference.
    if (m_lastState.isEmpty())
        m_lastState = RemoteState::snapshot(m_commands);
    client->shown = m_lastState;
    send(client, m_lastState);
    m_updates->start();
    emit clientsChanged();
}

void WebRemote::drop(Client *client)
{
    if (!m_clients.removeOne(client))
        return;
    // Cut off first, or abort() would come back into drop() through disconnected.
    client->socket->disconnect(this);
    client->socket->abort();
    // drop() can run inside a signal of this very socket, which must outlive the call; hence
    // deleteLater() instead of the unique_ptr's delete.
    client->socket.release()->deleteLater();
    delete client;
    if (clientCount() == 0)
        m_updates->stop();
    emit clientsChanged();
}

void WebRemote::send(Client *client, const QJsonObject &message)
{
    client->socket->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    // Counts PIN replies and refusals as well as state updates.
    ++m_sent;
}

void WebRemote::onText(Client *client, const QString &text)
{
    // Text that is not a JSON object gives an empty object, so its type is empty and matches no
    // command.
    const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = message.value(QStringLiteral("type")).toString();
    if (!client->admitted) {
        const QString peer = peerText(client->socket->peerAddress());
        const qint64 now = m_clock.elapsed();
        if (type != QLatin1String("pin"))
            return; // nothing is done for a page without the PIN
        // Asked before the PIN is looked at: during the wait even the right one is not tried.
        const qint64 wait = m_guard.waitFor(peer, now);
        if (wait > 0) {
            // Whole seconds, rounded up, so that the page does not try too early: 1500 ms gives
            // (1500 + 999) / 1000 = 2.
            send(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("pin")}, {QStringLiteral("ok"), false},
                                     {QStringLiteral("wait"), int((wait + 999) / 1000)}});
            return;
        }
        if (m_guard.attempt(peer, message.value(QStringLiteral("pin")).toString(), m_pin, now)) {
            logInfo(QStringLiteral("Web remote: %1 gave the PIN").arg(peer));
            send(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("pin")}, {QStringLiteral("ok"), true}});
            admit(client);
            return;
        }
        logWarning(QStringLiteral("Web remote: wrong PIN from %1").arg(peer));
        // Asked again after the failed attempt, so the page learns the wait that holds now.
        send(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("pin")}, {QStringLiteral("ok"), false},
                                 {QStringLiteral("wait"), int((m_guard.waitFor(peer, now) + 999) / 1000)}});
        return;
    }

    const int board = message.value(QStringLiteral("board")).toInt(-1);
    const int row = message.value(QStringLiteral("row")).toInt(-1);
    const int column = message.value(QStringLiteral("column")).toInt(-1);
    ControlCommands::Result result = ControlCommands::Result::Done;
    if (type == QLatin1String("toggle")) {
        // A tap means the pad the page showed: the board shown when it was drawn.
        result = m_commands->togglePad(board, row, column);
    } else if (type == QLatin1String("stopall")) {
        m_commands->stopAll();
    } else if (type == QLatin1String("board")) {
        result = m_commands->showBoard(board);
    } else {
        qCDebug(lcControl) << "web remote: unknown message" << type.left(40);
        return;
    }
    qCDebug(lcControl) << "web remote:" << type << board << row << column << ControlCommands::resultText(result);
    // Only a lock is reported to the page; other results just go to the debug log.
    if (result == ControlCommands::Result::Locked)
        send(client, QJsonObject{{QStringLiteral("type"), QStringLiteral("refused")},
                                 {QStringLiteral("reason"), ControlCommands::resultText(result)}});
    // What the command changed is shown at once, not at the next tick.
    sendUpdates();
}

void WebRemote::sendUpdates()
{
    if (clientCount() == 0)
        return;
    // One snapshot serves all pages, but each is compared with its own `shown`, since pages join
    // at different times. A page with nothing new gets no message.
    m_lastState = RemoteState::snapshot(m_commands);
    for (Client *client : std::as_const(m_clients)) {
        if (!client->admitted)
            continue;
        const QJsonObject update = RemoteState::update(client->shown, m_lastState);
        if (update.isEmpty())
            continue;
        client->shown = m_lastState;
        send(client, update);
    }
}
