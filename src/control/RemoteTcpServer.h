#pragma once

#include <QTcpServer>

class QTcpSocket;

// The web remote's listening socket. It reads each connection's request head (without taking it
// from the socket) and hands web socket upgrades to webSocketRequested(), every other request to
// the HTTP server bound to it as a pending connection. Heads longer than 8 kB or slower than 5 s are
// dropped.
class RemoteTcpServer : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

signals:
    void webSocketRequested(QTcpSocket *socket);

protected:
    void incomingConnection(qintptr handle) override;

private:
    void sort(QTcpSocket *socket);
};
