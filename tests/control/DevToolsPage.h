#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QWebSocket>

namespace kvdtest {

// Debian's real Chromium, headless, with one page open, driven through its DevTools protocol over a
// web socket: evaluate script in the page, click with real mouse events, take screenshots. The
// browser gets a profile folder of its own and is stopped with the object.
class DevToolsPage
{
public:
    DevToolsPage();
    ~DevToolsPage();

    bool open(const QString &url); // starts the browser on `url`; false with error() when it cannot
    QString error() const { return m_error; }

    // Sends one protocol command and waits (event loop running) for its answer's "result".
    QJsonObject call(const QString &method, const QJsonObject &params = {}, int timeoutMs = 10000);
    // The value of a script expression in the page (promises awaited).
    QJsonValue evaluate(const QString &expression);
    // A real click (press and release of the left button) at the centre of the first element that
    // `selector` finds; false when there is none.
    bool click(const QString &selector);
    bool screenshot(const QString &path);

private:
    QProcess m_browser;
    QTemporaryDir m_profile;
    QWebSocket m_socket;
    QString m_error;
    int m_nextId = 1;
    QList<QJsonObject> m_answers;
};

} // namespace kvdtest
