#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>

// The web remote's HTTP side: "/" answers with the page, every other request with 404. Web socket
// upgrades never reach it (RemoteTcpServer sorts them out first: the web socket support of Qt 6.4's
// HTTP server never completes a handshake), so it is QAbstractHttpServer with one answer.
class RemoteHttpServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit RemoteHttpServer(const QByteArray &page, QObject *parent = nullptr);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    QByteArray m_page;
};
