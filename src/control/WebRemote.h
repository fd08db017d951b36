#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

#include "control/PinGuard.h"

class ControlCommands;
class RemoteHttpServer;
class RemoteTcpServer;
class QWebSocketServer;
class QTimer;
class QWebSocket;

// The web remote: one page from the program's resources at "/", and a web socket at "/socket" through
// which the page shows the shown board live and sends taps, Stop All and board changes. Nothing else
// is served. It listens on 127.0.0.1 unless the network is allowed; then every page must give the PIN
// on its socket before it is sent anything or may do anything, and wrong PINs are rate-limited
// (PinGuard). Sockets opened by pages of other sites (their Origin is not this server) are refused.
class WebRemote : public QObject
{
    Q_OBJECT
public:
    explicit WebRemote(ControlCommands *commands, QObject *parent = nullptr);
    ~WebRemote() override;

    bool start(quint16 port, bool network, const QString &pin);
    void stop();
    bool isListening() const;
    quint16 port() const;
    QHostAddress address() const;
    QString errorString() const;
    int clientCount() const;   // pages that may see and act
    int messagesSent() const;  // updates sent since start, for those who watch the traffic

    static constexpr int updateIntervalMs = 250;
    static constexpr int maxClients = 16;

signals:
    void clientsChanged();

private:
    struct Client;
    void onNewSocket();
    void onText(Client *client, const QString &text);
    void admit(Client *client);
    void drop(Client *client);
    void sendUpdates();
    void send(Client *client, const QJsonObject &message);
    bool originAllowed(const QString &origin) const;

    ControlCommands *m_commands = nullptr;
    RemoteTcpServer *m_tcp = nullptr; // owned by m_server once bound
    std::unique_ptr<QWebSocketServer> m_sockets;
    std::unique_ptr<RemoteHttpServer> m_server;
    QTimer *m_updates = nullptr;
    QList<Client *> m_clients;
    QJsonObject m_lastState;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_network = false;
    QString m_pin;
    QString m_error;
    PinGuard m_guard;
    QElapsedTimer m_clock;
    int m_sent = 0;
};
