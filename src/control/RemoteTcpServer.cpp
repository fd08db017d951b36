/*
 * Reads the head of each new connection without consuming it and passes the socket on, either
 * through webSocketRequested() or to the HTTP server as a pending connection. sort() runs on each
 * readyRead until the head is complete.
 */
#include "control/RemoteTcpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace {
const qint64 maxHeadBytes = 8192;
}

void RemoteTcpServer::incomingConnection(qintptr handle)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { sort(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The socket is the timer's context, so the timer cannot fire on a deleted one.
    QTimer::singleShot(5000, socket, [socket] {
        if (socket->property("kavadeckSorted").toBool())
            return;
        socket->abort();
    });
}

void RemoteTcpServer::sort(QTcpSocket *socket)
{
    // peek() leaves the bytes in place, so whoever takes the socket can still read the whole
    // request.
    const QByteArray head = socket->peek(maxHeadBytes);
    const qsizetype end = head.indexOf("\r\n\r\n");
    if (end < 0) {
        if (head.size() >= maxHeadBytes)
            socket->abort();
        return;
    }
    socket->setProperty("kavadeckSorted", true);
    // Removes only the connections to this server; deleteLater has the socket as its receiver and
    // stays.
    disconnect(socket, nullptr, this, nullptr);
    bool upgrade = false;
    const QList<QByteArray> lines = head.left(end).split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray folded = line.trimmed().toLower();
        if (folded.startsWith("upgrade:") && folded.mid(8).trimmed() == "websocket")
            upgrade = true;
    }
    if (upgrade) {
        emit webSocketRequested(socket);
        return;
    }
    // The bound HTTP server takes it from here; it reads what is already there once told.
    addPendingConnection(socket);
    emit newConnection();
    emit socket->readyRead();
}
