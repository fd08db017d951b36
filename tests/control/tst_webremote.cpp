/*
 * Runs the program's window with the web remote switched on and talks to it as a page would, over
 * plain HTTP and through a web socket, all within this process. A Page collects each message as it
 * comes, and the tests wait on counts of these before they look at the pads. Because one socket
 * delivers messages in order, an answer to a later message shows that the earlier ones had reached
 * the server first. PinGuard is tested apart, with times passed in as numbers instead of a real
 * clock.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QWebSocket>

#include "ShowFixture.h"
#include "TestMain.h"
#include "app/MainWindow.h"
#include "control/OutsideControl.h"
#include "control/PinGuard.h"
#include "control/RemoteState.h"
#include "control/WebRemote.h"
#include "pads/SoundButton.h"

namespace {
// A page's socket, as a browser opens it: with the Origin of the page it came from.
struct Page {
    QWebSocket socket;
    QList<QJsonObject> received;
    explicit Page(quint16 port, const QString &origin = QString())
    {
        // Connected before open is called, so that the server's first message cannot be missed.
        // Text that is not a JSON object is kept as an empty object and still counts in
        // received.size(). The lambda holds this, so a Page must stay where it was made.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString &text) { received << QJsonDocument::fromJson(text.toUtf8()).object(); });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1/socket").arg(port)));
        request.setRawHeader("Origin", (origin.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(port) : origin).toUtf8());
        socket.open(request);
    }
    void send(const QJsonObject &message)
    {
        socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
    }
    int count(const QString &type) const
    {
        int n = 0;
        for (const QJsonObject &m : received)
            n += m.value(QStringLiteral("type")).toString() == type ? 1 : 0;
        return n;
    }
};

QByteArray get(quint16 port, const QString &path, int *status, QByteArray *type = nullptr, const QByteArray &method = "GET")
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    QNetworkReply *reply = network.sendCustomRequest(request, method);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // The wait runs the event loop, which the server in this process needs as well to answer. If
    // nothing comes in 5 s, the status is 0, and that fails both kinds of row: it is not 200, and
    // it is not 400 or more.
    finished.wait(5000);
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (type)
        *type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}
} // namespace

// The web remote without a browser: what it serves, who may open its socket, the PIN and its limits,
// and how much it sends.
class TestWebRemote : public QObject
{
    Q_OBJECT
private slots:
    void pinGuardLimitsGuessing();
    void servesThePageAndNothingElse_data();
    void servesThePageAndNothingElse();
    void listensOnLoopbackUnlessAllowed();
    void socketsOfOtherSitesAreRefused();
    void withoutThePinNothingIsSentOrDone();
    void updatesOnlyWhileSomethingChanges();
    void deskLockLeavesOnlyStopAll();
};

void TestWebRemote::pinGuardLimitsGuessing()
{
    PinGuard guard;
    const QString pin = QStringLiteral("482913");
    QVERIFY(guard.attempt(QStringLiteral("a"), pin, pin, 0));
    // These tries stay one short of the limit and cost no wait; the next one, below, starts it.
    // Were freeTries 5, the loop would make tries 1 to 4 and the fifth would bring firstWaitMs.
    for (int i = 0; i < PinGuard::freeTries - 1; ++i) {
        QVERIFY(!guard.attempt(QStringLiteral("a"), QStringLiteral("000000"), pin, 1000));
        QCOMPARE(guard.waitFor(QStringLiteral("a"), 1000), 0);
    }
    QVERIFY(!guard.attempt(QStringLiteral("a"), QStringLiteral("000001"), pin, 1000));
    QCOMPARE(guard.waitFor(QStringLiteral("a"), 1000), PinGuard::firstWaitMs);
    QCOMPARE(guard.waitFor(QStringLiteral("b"), 1000), 0); // another address is not held up
    // Tried at the very moment the first wait ends, so the guard weighs the PIN again instead of
    // just turning it away. Were firstWaitMs 2000, this would be time 3000, and the new wait of
    // 4000 would count from there.
    QVERIFY(!guard.attempt(QStringLiteral("a"), QStringLiteral("000002"), pin, 1000 + PinGuard::firstWaitMs));
    QCOMPARE(guard.waitFor(QStringLiteral("a"), 1000 + PinGuard::firstWaitMs), 2 * PinGuard::firstWaitMs); // doubles
    QVERIFY(!guard.attempt(QStringLiteral("a"), QStringLiteral("48291"), pin, 0)); // a prefix is wrong too
    QVERIFY(!guard.attempt(QStringLiteral("a"), QString(), QString(), 0));          // no PIN is never right

    // Many addresses together: at most so many wrong PINs a minute.
    PinGuard shared;
    for (int i = 0; i < PinGuard::wrongPerMinute; ++i)
        shared.attempt(QStringLiteral("host%1").arg(i), QStringLiteral("1"), pin, 100);
    // Each host made a single wrong try, so a wait for an address not seen before can come only
    // from the shared count. The tries were at 100, so at 60100, a full 60000 ms later, they no
    // longer weigh.
    QVERIFY(shared.waitFor(QStringLiteral("fresh"), 200) > 0);
    QCOMPARE(shared.waitFor(QStringLiteral("fresh"), 60100), 0);
}

void TestWebRemote::servesThePageAndNothingElse_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<bool>("page");
    QTest::newRow("the page") << "/" << QByteArray("GET") << true;
    QTest::newRow("a file of the disk") << "/etc/passwd" << QByteArray("GET") << false;
    QTest::newRow("up the tree") << "/../../etc/passwd" << QByteArray("GET") << false;
    // Qt names its built-in resources with a leading :/, so a server that passed the path on to
    // QFile could give out a file here.
    QTest::newRow("the resources") << "/:/remote/remote.html" << QByteArray("GET") << false;
    QTest::newRow("a project") << "/presets/Show.kvd" << QByteArray("GET") << false;
    // Same path as the first row: only the method differs, and that alone must be enough for a
    // refusal.
    QTest::newRow("posted") << "/" << QByteArray("POST") << false;
}

void TestWebRemote::servesThePageAndNothingElse()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, method);
    QFETCH(bool, page);
    kvdtest::ShowFixture show;
    WebRemote *remote = show.window()->outsideControl()->webRemote();
    QVERIFY(!remote->isListening()); // off until turned on
    QVERIFY(remote->start(0, false, QString()));
    int status = 0;
    QByteArray type;
    const QByteArray body = get(remote->port(), path, &status, &type, method);
    if (page) {
        QCOMPARE(status, 200);
        QVERIFY(type.startsWith("text/html"));
        QVERIFY(body.contains("Kavadeck remote"));
    } else {
        QVERIFY2(status >= 400, qPrintable(QString::number(status)));
        QVERIFY(!body.contains("Kavadeck remote"));
        QVERIFY(!body.contains("root:"));
        QVERIFY(!body.contains("<Preset"));
    }
}

void TestWebRemote::listensOnLoopbackUnlessAllowed()
{
    kvdtest::ShowFixture show;
    WebRemote *remote = show.window()->outsideControl()->webRemote();
    QVERIFY(remote->start(0, false, QString()));
    QCOMPARE(remote->address(), QHostAddress(QHostAddress::LocalHost));
    QVERIFY(!remote->start(0, true, QString())); // the network only with a PIN
    // A refused start also ends the listening begun by the start above: it does not fall back to
    // the loopback address.
    QVERIFY(!remote->isListening());
    QVERIFY(remote->start(0, true, QStringLiteral("482913")));
    QCOMPARE(remote->address(), QHostAddress(QHostAddress::Any));
}

void TestWebRemote::socketsOfOtherSitesAreRefused()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    WebRemote *remote = show.window()->outsideControl()->webRemote();
    QVERIFY(remote->start(0, false, QString()));
    Page evil(remote->port(), QStringLiteral("http://evil.example"));
    QSignalSpy closed(&evil.socket, &QWebSocket::disconnected);
    QVERIFY(closed.wait(5000));
    evil.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("stopall")}});
    QCOMPARE(evil.received.size(), 0);
    QCOMPARE(remote->clientCount(), 0);

    Page own(remote->port());
    // No PIN is set, so the state comes once the socket is accepted, with no request from the
    // page.
    QTRY_COMPARE(own.count(QStringLiteral("state")), 1);
    QCOMPARE(remote->clientCount(), 1);
}

void TestWebRemote::withoutThePinNothingIsSentOrDone()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    WebRemote *remote = show.window()->outsideControl()->webRemote();
    QVERIFY(remote->start(0, true, QStringLiteral("482913")));

    Page stranger(remote->port());
    QTRY_COMPARE(stranger.received.size(), 1);
    QCOMPARE(stranger.received.first().value(QStringLiteral("needed")).toBool(), true);
    // This gets no answer, so the count goes from 1 to 2 by the PIN's answer alone. As the toggle
    // was sent first, that answer also marks the point after which the pad may be checked.
    stranger.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("toggle")}, {QStringLiteral("board"), 0},
                              {QStringLiteral("row"), 0}, {QStringLiteral("column"), 0}});
    stranger.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("pin")}, {QStringLiteral("pin"), QStringLiteral("111111")}});
    QTRY_COMPARE(stranger.received.size(), 2);
    QCOMPARE(stranger.received.last().value(QStringLiteral("ok")).toBool(true), false);
    QVERIFY(!show.pad(0, 0, 0)->isPlaying());
    QCOMPARE(stranger.count(QStringLiteral("state")), 0);
    QVERIFY(show.logText().contains(QStringLiteral("Web remote: wrong PIN from")));
    // Guessing on: after the free tries, even the right PIN must wait.
    for (int i = 0; i < PinGuard::freeTries; ++i)
        stranger.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("pin")}, {QStringLiteral("pin"), QStringLiteral("22222%1").arg(i)}});
    // Each PIN gets one answer, held up or not: 2 messages so far, freeTries for the loop and 1
    // for this one. Counting the 111111 before, the address reaches freeTries wrong PINs one pass
    // before the loop ends, so the wait is already running when the right PIN arrives.
    stranger.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("pin")}, {QStringLiteral("pin"), QStringLiteral("482913")}});
    QTRY_COMPARE(stranger.received.size(), 2 + PinGuard::freeTries + 1);
    QVERIFY(stranger.received.last().value(QStringLiteral("wait")).toInt() > 0);
    QCOMPARE(stranger.count(QStringLiteral("state")), 0);
    QCOMPARE(remote->clientCount(), 0);

    // With the PIN from a fresh server (its own guard), the page sees the board and can act.
    QVERIFY(remote->start(0, true, QStringLiteral("482913")));
    // This page comes from the same address as the stranger, yet its right PIN is taken at once,
    // because the new start forgot the wait. The port may have changed too, so port() is read
    // again.
    Page tablet(remote->port());
    QTRY_COMPARE(tablet.received.size(), 1);
    tablet.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("pin")}, {QStringLiteral("pin"), QStringLiteral("482913")}});
    QTRY_COMPARE(tablet.count(QStringLiteral("state")), 1);
    tablet.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("toggle")}, {QStringLiteral("board"), 0},
                            {QStringLiteral("row"), 0}, {QStringLiteral("column"), 0}});
    QTRY_VERIFY(show.pad(0, 0, 0)->isPlaying());
}

void TestWebRemote::updatesOnlyWhileSomethingChanges()
{
    kvdtest::ShowFixture show(2000);
    QVERIFY(show.opened());
    // A load that ends changes what the page shows (a pad's length): that is news, not idle chatter.
    // Idle is counted from the moment every pad knows its length.
    QTRY_VERIFY_WITH_TIMEOUT(show.allLoaded(), 20000);
    WebRemote *remote = show.window()->outsideControl()->webRemote();
    QVERIFY(remote->start(0, false, QString()));
    Page page(remote->port());
    QTRY_COMPARE(page.count(QStringLiteral("state")), 1);
    const QJsonObject state = page.received.first();
    QCOMPARE(state.value(QStringLiteral("boards")).toArray().size(), 2);
    // Idle: not one message.
    QSignalSpy more(&page.socket, &QWebSocket::textMessageReceived);
    QVERIFY(!more.wait(1500));

    // Show board One and play a pad of it: a new layout, then its moving parts, a few a second.
    page.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("board")}, {QStringLiteral("board"), 0}});
    QTRY_COMPARE(page.count(QStringLiteral("state")), 2);
    const QJsonObject one = page.received.last();
    QCOMPARE(one.value(QStringLiteral("shown")).toInt(), 0);
    const QJsonObject first = one.value(QStringLiteral("pads")).toArray().first().toObject();
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("tone0"));
    QCOMPARE(first.value(QStringLiteral("key")).toString(), QStringLiteral("A"));
    QCOMPARE(first.value(QStringLiteral("color")).toString(), QStringLiteral("#ff4020"));
    // The 2000 ms tone shows as 2 whole seconds before it has played.
    QCOMPARE(first.value(QStringLiteral("remaining")).toInt(), 2);

    // Everything from this index on belongs to the playing of the pad; the loop below relies on
    // that to expect only messages of type pads.
    const int before = int(page.received.size());
    QElapsedTimer clock;
    clock.start();
    page.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("toggle")}, {QStringLiteral("board"), 0},
                          {QStringLiteral("row"), 0}, {QStringLiteral("column"), 0}});
    QTRY_VERIFY(show.pad(0, 0, 0)->isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(!show.pad(0, 0, 0)->isPlaying(), 5000);
    // The end reaches the page, then nothing more.
    QTRY_VERIFY(page.received.last().value(QStringLiteral("pads")).toArray().first()[QStringLiteral("playing")] == false);
    const double seconds = clock.elapsed() / 1000.0;
    const int updates = int(page.received.size()) - before;
    QVERIFY2(updates >= 3, qPrintable(QString::number(updates)));
    // One update per interval is allowed, rounded up, and 2 more for changes that fall outside the
    // beat. Were the interval 250 ms, 2.3 s would allow 10 + 2 = 12.
    QVERIFY2(updates <= qCeil(seconds * 1000 / WebRemote::updateIntervalMs) + 2,
             qPrintable(QStringLiteral("%1 updates in %2 s").arg(updates).arg(seconds)));
    bool sawProgress = false;
    for (qsizetype i = before; i < page.received.size(); ++i) {
        const QJsonObject m = page.received.at(i);
        QCOMPARE(m.value(QStringLiteral("type")).toString(), QStringLiteral("pads"));
        const QJsonArray pads = m.value(QStringLiteral("pads")).toArray();
        QCOMPARE(pads.size(), 1); // only the pad that plays
        // Past 0.2 at least once, so the updates must have carried a moving value rather than
        // repeated the start.
        sawProgress = sawProgress || pads.first()[QStringLiteral("progress")].toDouble() > 0.2;
    }
    QVERIFY(sawProgress);
    QVERIFY(!more.wait(1000) || page.received.size() == before + updates);
}

void TestWebRemote::deskLockLeavesOnlyStopAll()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    WebRemote *remote = show.window()->outsideControl()->webRemote();
    QVERIFY(remote->start(0, false, QString()));
    Page page(remote->port());
    QTRY_COMPARE(page.count(QStringLiteral("state")), 1);
    const QJsonObject toggle{{QStringLiteral("type"), QStringLiteral("toggle")}, {QStringLiteral("board"), 0},
                             {QStringLiteral("row"), 0}, {QStringLiteral("column"), 1}};
    page.send(toggle);
    QTRY_VERIFY(show.pad(0, 0, 1)->isPlaying());
    show.setDeskLocked(true);
    // Without the lock this second toggle would act on the playing pad. Waiting for the refusal
    // gives the next check its meaning: the pad still plays after the message was handled, not
    // merely before it arrived.
    page.send(toggle);
    QTRY_COMPARE(page.count(QStringLiteral("refused")), 1);
    QVERIFY(show.pad(0, 0, 1)->isPlaying());
    for (const QJsonObject &m : std::as_const(page.received)) {
        if (m.value(QStringLiteral("type")).toString() == QLatin1String("refused"))
            QVERIFY(m.value(QStringLiteral("reason")).toString().contains(QStringLiteral("locked")));
    }
    // The page learns of the lock, to say so.
    QTRY_VERIFY(page.received.last().value(QStringLiteral("locked")).toBool() || page.count(QStringLiteral("state")) >= 2);
    // Sent while the desk is still locked: this is the one command here that must get through.
    page.send(QJsonObject{{QStringLiteral("type"), QStringLiteral("stopall")}});
    QTRY_VERIFY(!show.anyPlaying());
}

KAVADECK_TEST_MAIN(TestWebRemote)
#include "tst_webremote.moc"
