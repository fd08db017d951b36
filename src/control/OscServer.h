#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

class ControlCommands;
class QTimer;
class QUdpSocket;

// OSC over UDP: takes packets on one port and does what they ask through ControlCommands (the address
// space is described in OscPacket.h). It listens on 127.0.0.1 unless the network is allowed, and then
// takes packets only from the allowed senders when any are named. Replies are never sent. What it
// ignores (malformed or unknown messages, strangers' packets) it counts in the event log: the first at
// once, then one line per period with the count since.
class OscServer : public QObject
{
    Q_OBJECT
public:
    explicit OscServer(ControlCommands *commands, QObject *parent = nullptr);
    ~OscServer() override;

    // Listens on `port` (0: a free one); false with errorString() when the port cannot be had.
    bool start(quint16 port, bool network = false, const QList<QHostAddress> &allowedSenders = {});
    void stop();
    bool isListening() const;
    quint16 port() const;
    QHostAddress address() const;
    QString errorString() const;

    int ignoredCount() const;  // since start
    int commandCount() const;  // commands done (or refused by the lock) since start

    static constexpr int summaryPeriodMs = 10000;

signals:
    void packetHandled(); // after each packet, for those who wait on one

private:
    void readPending();
    void handle(const QByteArray &packet, const QHostAddress &sender);
    void noteIgnored(int count, const QString &problem);
    void writeSummary();

    ControlCommands *m_commands = nullptr;
    QUdpSocket *m_socket = nullptr;
    QTimer *m_summaryTimer = nullptr;
    QList<QHostAddress> m_allowed;
    QString m_error;
    int m_ignored = 0;
    int m_ignoredSinceSummary = 0;
    int m_commandsDone = 0;
};
