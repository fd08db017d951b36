/*
 * Starts a headless Chromium and drives its page through JSON messages on a web socket. open()
 * comes first: it reads the debugging port from the browser's error output, asks that port over
 * HTTP for the page's socket address, and connects. After that everything goes through call(),
 * which numbers each command and waits until the message handler has stored the answer with that
 * number in m_answers. evaluate() and screenshot() unpack such an answer, and click() builds on
 * evaluate() to find its target.
 */
#include "DevToolsPage.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/prctl.h>

namespace kvdtest {

DevToolsPage::DevToolsPage()
{
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        // Only answers to commands carry an id. Events that the browser sends by itself have none
        // and are dropped, so they do not pile up in m_answers.
        if (message.contains(QStringLiteral("id")))
            m_answers.append(message);
    });
}

DevToolsPage::~DevToolsPage()
{
    m_socket.abort();
    // The browser must have ended before the members go: m_profile is declared after m_browser, so
    // its folder is removed first, while a running browser would still be writing there. This can
    // take up to 7 seconds, 5 for the polite request and 2 after the kill.
    if (m_browser.state() != QProcess::NotRunning) {
        m_browser.terminate();
        if (!m_browser.waitForFinished(5000)) {
            m_browser.kill();
            m_browser.waitForFinished(2000);
        }
    }
}

bool DevToolsPage::open(const QString &url)
{
    // Debugging port 0 lets Chromium pick a free port, so several browsers can run side by side;
    // the number has to be read back below.
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                          QStringLiteral("--no-default-browser-check"), QStringLiteral("--no-proxy-server"),
                          QStringLiteral("--remote-debugging-address=127.0.0.1"), QStringLiteral("--remote-debugging-port=0"),
                          QStringLiteral("--user-data-dir=") + m_profile.path(), QStringLiteral("--window-size=1000,640"),
                          QStringLiteral("--hide-scrollbars"), url};
    if (::geteuid() == 0)
        arguments.prepend(QStringLiteral("--no-sandbox")); // Chromium's sandbox refuses to run as root
    // With merged channels the address line would arrive on standard output and
    // readAllStandardError() would stay empty.
    m_browser.setProcessChannelMode(QProcess::SeparateChannels);
    // Runs in the child between fork and exec, so it must be set before start(). The kernel then
    // sends SIGTERM to the browser when the thread that started it ends, even if the destructor
    // never runs.
    m_browser.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_browser.start(QStringLiteral("chromium"), arguments);
    if (!m_browser.waitForStarted(10000)) {
        m_error = QStringLiteral("chromium does not start: ") + m_browser.errorString();
        return false;
    }
    // "DevTools listening on ws://127.0.0.1:PORT/devtools/browser/ID" on its error output.
    QByteArray printed;
    int port = 0;
    const QDeadlineTimer deadline(30000);
    while (port == 0 && !deadline.hasExpired() && m_browser.state() == QProcess::Running) {
        m_browser.waitForReadyRead(200);
        printed += m_browser.readAllStandardError();
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/")).match(QString::fromUtf8(printed));
        if (match.hasMatch())
            port = match.captured(1).toInt();
    }
    if (port == 0) {
        m_error = QStringLiteral("no DevTools address from chromium: ") + QString::fromUtf8(printed.right(2000));
        return false;
    }
    // The page's own socket, from the list of targets.
    QNetworkAccessManager network;
    QString pageSocket;
    // The port can answer before the page is listed, so the list is fetched again every 100 ms
    // within what is left of the 30 seconds. A failed request has no JSON array to read and counts
    // as no page yet.
    while (pageSocket.isEmpty() && !deadline.hasExpired()) {
        QNetworkReply *reply = network.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(5000);
        for (const QJsonValue &target : QJsonDocument::fromJson(reply->readAll()).array()) {
            if (target[QStringLiteral("type")].toString() == QLatin1String("page"))
                pageSocket = target[QStringLiteral("webSocketDebuggerUrl")].toString();
        }
        reply->deleteLater();
        if (pageSocket.isEmpty())
            QTest::qWait(100);
    }
    if (pageSocket.isEmpty()) {
        m_error = QStringLiteral("chromium lists no page");
        return false;
    }
    // The spy exists before open() so that it cannot miss the signal.
    QSignalSpy connected(&m_socket, &QWebSocket::connected);
    m_socket.open(QUrl(pageSocket));
    if (!connected.wait(10000)) {
        m_error = QStringLiteral("cannot reach the page's DevTools socket: ") + m_socket.errorString();
        return false;
    }
    return true;
}

QJsonObject DevToolsPage::call(const QString &method, const QJsonObject &params, int timeoutMs)
{
    // Ids start at 1. A message whose id is not a number reads as 0 and therefore matches no call.
    const int id = m_nextId++;
    const QJsonObject command{{QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact)));
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The whole list is searched because answers to other commands may be waiting in it.
        // Taking the match out leaves those for their own callers. An answer without a "result"
        // gives an empty object, the same as a timeout.
        for (qsizetype i = 0; i < m_answers.size(); ++i) {
            if (m_answers.at(i).value(QStringLiteral("id")).toInt() == id)
                return m_answers.takeAt(i).value(QStringLiteral("result")).toObject();
        }
        // The handler from the constructor was connected earlier and runs before this spy, so a
        // new answer is already stored when the wait ends. The 100 ms limit brings the loop back
        // to its deadline.
        QSignalSpy more(&m_socket, &QWebSocket::textMessageReceived);
        more.wait(100);
    }
    return QJsonObject();
}

QJsonValue DevToolsPage::evaluate(const QString &expression)
{
    const QJsonObject result = call(QStringLiteral("Runtime.evaluate"),
                                    {{QStringLiteral("expression"), expression},
                                     {QStringLiteral("returnByValue"), true},
                                     {QStringLiteral("awaitPromise"), true}});
    // Two levels are named "result": call() has removed the protocol's own, and this one describes
    // the script's value. An expression that yields undefined has no "value", so the returned
    // QJsonValue is undefined too.
    return result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
}

bool DevToolsPage::click(const QString &selector)
{
    // The selector becomes a script string by way of a JSON array: #start turns into ["#start"],
    // and cutting off the brackets leaves "#start" with quotes and backslashes inside it escaped.
    const QJsonValue box = evaluate(QStringLiteral("(() => { const e = document.querySelector(%1); if (!e) return null;"
                                                   " const r = e.getBoundingClientRect();"
                                                   " return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()")
                                        .arg(QString::fromUtf8(QJsonDocument(QJsonArray{selector}).toJson(QJsonDocument::Compact)).mid(1).chopped(1)));
    if (!box.isObject())
        return false;
    const double x = box[QStringLiteral("x")].toDouble();
    const double y = box[QStringLiteral("y")].toDouble();
    // Each call waits for its answer, so the release is not sent until the press was answered or
    // timed out.
    for (const char *type : {"mousePressed", "mouseReleased"}) {
        call(QStringLiteral("Input.dispatchMouseEvent"),
             {{QStringLiteral("type"), QLatin1String(type)}, {QStringLiteral("x"), x}, {QStringLiteral("y"), y},
              {QStringLiteral("button"), QStringLiteral("left")}, {QStringLiteral("clickCount"), 1}});
    }
    return true;
}

bool DevToolsPage::screenshot(const QString &path)
{
    const QJsonObject result = call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), QStringLiteral("png")}});
    const QByteArray png = QByteArray::fromBase64(result.value(QStringLiteral("data")).toString().toLatin1());
    QFile file(path);
    // The order matters: without image data the file is not opened, so an existing picture at that
    // path is not emptied.
    return !png.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

} // namespace kvdtest
