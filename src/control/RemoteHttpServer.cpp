/*
 * Serves one page, held in memory since construction, for GET on "/" and answers 404 to the rest;
 * handleRequest() returns true on both paths, which tells the base class that the request is dealt
 * with.
 */
#include "control/RemoteHttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>

RemoteHttpServer::RemoteHttpServer(const QByteArray &page, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_page(page)
{
}

bool RemoteHttpServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    // path() leaves out the query, so "/?x=1" gets the page too.
    if (request.method() != QHttpServerRequest::Method::Get || request.url().path() != QLatin1String("/")) {
        responder.write(QHttpServerResponder::StatusCode::NotFound);
        return true;
    }
    // The policy starts from nothing and allows inline script and style, so the page must carry
    // both itself; files it linked to would be blocked. It may connect only to its own origin.
    responder.write(m_page,
                    {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("text/html; charset=utf-8")},
                     {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")},
                     {QByteArrayLiteral("X-Frame-Options"), QByteArrayLiteral("DENY")},
                     {QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff")},
                     {QByteArrayLiteral("Referrer-Policy"), QByteArrayLiteral("no-referrer")},
                     {QByteArrayLiteral("Content-Security-Policy"),
                      QByteArrayLiteral("default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                        "connect-src 'self'; frame-ancestors 'none'")}});
    return true;
}

void RemoteHttpServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
