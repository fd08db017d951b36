#include <QDir>
#include <QSignalSpy>

#include "DevToolsPage.h"
#include "MonitorTone.h"
#include "ShowFixture.h"
#include "TestMain.h"
#include "app/MainWindow.h"
#include "control/OutsideControl.h"
#include "control/WebRemote.h"
#include "pads/SoundButton.h"

// The web remote in a real browser: Debian's Chromium, headless, opens the page from the program,
// shows the board, and a tap plays the pad, heard on the test sound server's null sink.
class TestRemoteBrowser : public QObject
{
    Q_OBJECT
private slots:
    void tapPlaysAndStopAllStops();
    void wrongPinIsRefused();
};

void TestRemoteBrowser::tapPlaysAndStopAllStops()
{
    kvdtest::ShowFixture show(20000);
    QVERIFY(show.opened());
    kvdtest::MonitorTone tone(330); // the tone of the first pad of board One
    QVERIFY2(tone.start(), "cannot record the null sink's monitor");
    WebRemote *remote = show.window()->outsideControl()->webRemote();
    QVERIFY(remote->start(0, false, QString()));

    kvdtest::DevToolsPage page;
    QVERIFY2(page.open(QStringLiteral("http://127.0.0.1:%1/").arg(remote->port())), qPrintable(page.error()));
    QTRY_COMPARE_WITH_TIMEOUT(remote->clientCount(), 1, 15000);
    // Show board One from the page's tab, then find its pads drawn.
    QTRY_VERIFY_WITH_TIMEOUT(page.evaluate(QStringLiteral("document.querySelectorAll('.tab').length")).toInt() == 2, 10000);
    QVERIFY(page.click(QStringLiteral(".tab[data-board='0']")));
    QTRY_VERIFY_WITH_TIMEOUT(page.evaluate(QStringLiteral("document.querySelector('.tab.shown') && document.querySelector('.tab.shown').textContent")).toString() == QLatin1String("One"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(page.evaluate(QStringLiteral("document.querySelectorAll('.pad').length")).toInt(), 4, 10000);
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector('.pad[data-index=\"0\"] .name').textContent")).toString(),
             QStringLiteral("tone0"));
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelector('.pad[data-index=\"0\"] .key').textContent")).toString(),
             QStringLiteral("A"));
    QCOMPARE(page.evaluate(QStringLiteral("getComputedStyle(document.querySelector('.pad[data-index=\"0\"]')).backgroundColor")).toString(),
             QStringLiteral("rgb(255, 64, 32)"));
    QVERIFY(tone.level() < 0.02); // nothing of the tone before the tap

    // A tap with a real mouse event: the pad plays, the sink carries its tone, the tile shows it.
    QVERIFY(page.click(QStringLiteral(".pad[data-index='0']")));
    SoundButton *pad = show.pad(0, 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(pad->isPlaying(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(tone.level() > 0.1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(page.evaluate(QStringLiteral("document.querySelector('.pad[data-index=\"0\"]').classList.contains('playing')")).toBool(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(page.evaluate(QStringLiteral("parseFloat(document.querySelector('.pad[data-index=\"0\"] .progress').style.width) > 0")).toBool(), 5000);
    const QString remaining = page.evaluate(QStringLiteral("document.querySelector('.pad[data-index=\"0\"] .remaining').textContent")).toString();
    const QStringList minutesSeconds = remaining.split(QLatin1Char(':'));
    QCOMPARE(minutesSeconds.size(), 2);
    const int left = minutesSeconds.at(0).toInt() * 60 + minutesSeconds.at(1).toInt();
    QVERIFY2(left > 10 && left <= 20, qPrintable(remaining)); // the 20 s tone, just started
    // The picture of the page in the README is this one, taken with the pad well under way.
    QTRY_VERIFY_WITH_TIMEOUT(page.evaluate(QStringLiteral("parseFloat(document.querySelector('.pad[data-index=\"0\"] .progress').style.width) > 15")).toBool(), 10000);
    const QString shot = QDir(QStringLiteral(KAVADECK_TEST_OUTPUT)).filePath(QStringLiteral("remote.png"));
    QVERIFY(page.screenshot(shot));

    // Stop All from the page: silence, and the tile no longer plays.
    QVERIFY(page.click(QStringLiteral("#stopall")));
    QTRY_VERIFY_WITH_TIMEOUT(!show.anyPlaying(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(tone.level() < 0.02, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!page.evaluate(QStringLiteral("document.querySelector('.pad[data-index=\"0\"]').classList.contains('playing')")).toBool(), 5000);
}

void TestRemoteBrowser::wrongPinIsRefused()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    WebRemote *remote = show.window()->outsideControl()->webRemote();
    QVERIFY(remote->start(0, true, QStringLiteral("482913")));

    kvdtest::DevToolsPage page;
    QVERIFY2(page.open(QStringLiteral("http://127.0.0.1:%1/").arg(remote->port())), qPrintable(page.error()));
    QTRY_VERIFY_WITH_TIMEOUT(page.evaluate(QStringLiteral("getComputedStyle(document.getElementById('pinform')).display")).toString() == QLatin1String("flex"), 15000);
    page.evaluate(QStringLiteral("document.getElementById('pin').value = '111111'"));
    QVERIFY(page.click(QStringLiteral("#pinsend")));
    QTRY_VERIFY_WITH_TIMEOUT(page.evaluate(QStringLiteral("document.getElementById('pinmessage').textContent")).toString().startsWith(QStringLiteral("Wrong PIN")), 10000);
    // Refused: no board, no pads, and no pad can be played from there.
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelectorAll('.pad').length")).toInt(), 0);
    QCOMPARE(page.evaluate(QStringLiteral("document.querySelectorAll('.tab').length")).toInt(), 0);
    page.evaluate(QStringLiteral("socket.send(JSON.stringify({type: 'toggle', board: 0, row: 0, column: 0}))"));
    QCOMPARE(remote->clientCount(), 0);
    QVERIFY(!show.pad(0, 0, 0)->isPlaying());
    QVERIFY(show.logText().contains(QStringLiteral("Web remote: wrong PIN from 127.0.0.1")));

    // The right PIN opens it.
    page.evaluate(QStringLiteral("document.getElementById('pin').value = '482913'"));
    QVERIFY(page.click(QStringLiteral("#pinsend")));
    QTRY_COMPARE_WITH_TIMEOUT(remote->clientCount(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(page.evaluate(QStringLiteral("document.querySelectorAll('.tab').length")).toInt() == 2, 10000);
}

KAVADECK_TEST_MAIN(TestRemoteBrowser)
#include "tst_remotebrowser.moc"
