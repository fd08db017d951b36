/*
 * Tests OSC control at two depths. The parser tests hand packets straight to parseOscPacket() and
 * count commands, ignored messages and releases; later tests send real UDP datagrams to the
 * OscServer inside a ShowFixture window and watch pads, tabs and the log, and the last one turns
 * the server on by dialog and by run port. A datagram is handled later, in the event loop, so
 * these tests wait with the QTRY_ macros; where nothing should change, they first wait for
 * packetHandled or for a later packet's effect.
 */
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtEndian>

#include <lo/lo_lowlevel.h>

#include "ShowFixture.h"
#include "TestMain.h"
#include "app/MainWindow.h"
#include "boards/BoardSelector.h"
#include "boards/KVDTabWidget.h"
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>

#include "control/ControlCommands.h"
#include "control/ControlSettings.h"
#include "control/OscPacket.h"
#include "control/OscServer.h"
#include "control/OutsideControl.h"
#include "pads/SoundButton.h"

Q_DECLARE_METATYPE(OscCommand::Kind)

namespace {

// An OSC message made by liblo itself: `types` as liblo knows them ("i", "f", "s", "" ...).
QByteArray oscMessage(const char *path, const char *types = "", double number = 0)
{
    // Each letter adds one argument, with `number` converted to its type; an empty `types` still
    // yields a tag string with just the comma.
    lo_message message = lo_message_new();
    for (const char *t = types; *t; ++t) {
        switch (*t) {
        case 'i': lo_message_add_int32(message, int(number)); break;
        case 'f': lo_message_add_float(message, float(number)); break;
        case 's': lo_message_add_string(message, "text"); break;
        case 'T': lo_message_add_true(message); break;
        case 'F': lo_message_add_false(message); break;
        }
    }
    size_t size = 0;
    // With no buffer given, liblo allocates one with malloc and hands it over: the bytes are
    // copied into the QByteArray before free().
    void *data = lo_message_serialise(message, path, nullptr, &size);
    const QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
    free(data);
    lo_message_free(message);
    return bytes;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray bundle(const QList<QByteArray> &elements)
{
    // Length 8 takes in the terminating zero, which OSC counts as part of the bundle's tag.
    QByteArray bytes("#bundle", 8);
    bytes += QByteArray(7, '\0') + QByteArray(1, '\1'); // time tag "immediately"
    // Each element follows its own 32-bit length: one stopall message of 24 bytes makes a bundle
    // of 16 + 4 + 24 = 44.
    for (const QByteArray &element : elements)
        bytes += bigEndian32(quint32(element.size())) + element;
    return bytes;
}

} // namespace

// OSC: the address space taken apart, hand-made and garbage packets, and real datagrams that play,
// stop and switch through the program's own paths.
class TestOscServer : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void garbageNeverCommands();
    void datagramsDriveThePads();
    void deskLockLeavesOnlyStopAll();
    void ignoredMessagesAreCountedInTheLog();
    void listensOnLoopbackUnlessAllowed();
    void settingsAndCommandLineTurnItOn();

private:
    static void send(quint16 port, const QByteArray &packet);
};

void TestOscServer::parse_data()
{
    // The kind and position columns describe the first command; rows that expect 0 commands fill
    // them with Toggle and zeros, which parse() does not compare.
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("commands");
    QTest::addColumn<OscCommand::Kind>("kind");
    QTest::addColumn<int>("board");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("ignored");
    QTest::addColumn<int>("releases");
    using K = OscCommand::Kind;
    QTest::newRow("toggle") << oscMessage("/kavadeck/pad/1/2/3/toggle") << 1 << K::Toggle << 1 << 2 << 3 << 0 << 0;
    QTest::newRow("play") << oscMessage("/kavadeck/pad/2/1/1/play") << 1 << K::Play << 2 << 1 << 1 << 0 << 0;
    QTest::newRow("stop") << oscMessage("/kavadeck/pad/1/10/10/stop") << 1 << K::Stop << 1 << 10 << 10 << 0 << 0;
    QTest::newRow("press with 1.0") << oscMessage("/kavadeck/pad/1/1/1/toggle", "f", 1.0) << 1 << K::Toggle << 1 << 1 << 1 << 0 << 0;
    // A zero or false argument is the finger leaving a button: no command, but counted under
    // releases, not as ignored.
    QTest::newRow("release with 0.0") << oscMessage("/kavadeck/pad/1/1/1/toggle", "f", 0.0) << 0 << K::Toggle << 0 << 0 << 0 << 0 << 1;
    QTest::newRow("release with false") << oscMessage("/kavadeck/stopall", "F") << 0 << K::Toggle << 0 << 0 << 0 << 0 << 1;
    QTest::newRow("stop all") << oscMessage("/kavadeck/stopall") << 1 << K::StopAll << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("board int") << oscMessage("/kavadeck/board", "i", 2) << 1 << K::Board << 2 << 0 << 0 << 0 << 0;
    QTest::newRow("board whole float") << oscMessage("/kavadeck/board", "f", 3.0) << 1 << K::Board << 3 << 0 << 0 << 0 << 0;
    // 3.0 names a board, 2.5 does not: a float is taken only if it is whole.
    QTest::newRow("board half float") << oscMessage("/kavadeck/board", "f", 2.5) << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("board 0") << oscMessage("/kavadeck/board", "i", 0) << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("board without number") << oscMessage("/kavadeck/board") << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("board with text") << oscMessage("/kavadeck/board", "s") << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("pad 0") << oscMessage("/kavadeck/pad/0/1/1/toggle") << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("pad not a number") << oscMessage("/kavadeck/pad/1/x/1/toggle") << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("pad signed") << oscMessage("/kavadeck/pad/+1/1/1/toggle") << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("pad huge") << oscMessage("/kavadeck/pad/99999999999/1/1/play") << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("unknown verb") << oscMessage("/kavadeck/pad/1/1/1/pause") << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("short pad address") << oscMessage("/kavadeck/pad/1/1/toggle") << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("other program") << oscMessage("/mixer/fader/1", "f", 0.5) << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("empty packet") << QByteArray() << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    // 17 characters and two zeros make 19 bytes, and OSC packets come in multiples of four.
    QTest::newRow("not aligned") << QByteArray("/kavadeck/stopall\0\0", 19) << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    // 20 bytes, aligned and terminated, yet without the type tag string that starts with a comma.
    QTest::newRow("no type tags") << QByteArray("/kavadeck/stopall\0\0\0", 20) << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    // The tags still announce an int whose four bytes have been cut off: 24 bytes become 20.
    QTest::newRow("cut argument") << oscMessage("/kavadeck/board", "i", 2).chopped(4) << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    QTest::newRow("bundle of two") << bundle({oscMessage("/kavadeck/stopall"), oscMessage("/kavadeck/board", "i", 2)})
                                   << 2 << K::StopAll << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("nested bundle") << bundle({bundle({oscMessage("/kavadeck/pad/1/1/2/play")})})
                                   << 1 << K::Play << 1 << 1 << 2 << 0 << 0;
    // The element claims 4000 bytes where 8 follow.
    QTest::newRow("bundle, size past the end") << QByteArray("#bundle", 8) + QByteArray(8, '\0') + bigEndian32(4000) + QByteArray(8, 'x')
                                               << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
    // Twenty bundles around one valid message: the whole is refused as one problem, while the two
    // levels of the nested row pass.
    QByteArray deep = oscMessage("/kavadeck/stopall");
    for (int i = 0; i < 20; ++i)
        deep = bundle({deep});
    QTest::newRow("bundles nested too deep") << deep << 0 << K::Toggle << 0 << 0 << 0 << 1 << 0;
}

void TestOscServer::parse()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, commands);
    const OscParseResult result = parseOscPacket(packet);
    QCOMPARE(result.commands.size(), commands);
    QTEST(result.ignored, "ignored");
    QTEST(result.releases, "releases");
    // A problem text is there exactly when something was ignored; a release leaves none.
    QCOMPARE(result.firstProblem.isEmpty(), result.ignored == 0);
    if (commands == 0)
        return;
    const OscCommand &first = result.commands.constFirst();
    QTEST(first.kind, "kind");
    QTEST(first.board, "board");
    QTEST(first.row, "row");
    QTEST(first.column, "column");
}

void TestOscServer::garbageNeverCommands()
{
    // Random bytes, and valid messages with bytes flipped: never a crash, and never a pad command
    // from random bytes.
    QRandomGenerator random(20261221);
    // Each seed holds one command, so a damaged copy is expected to give at most one. The
    // generator's fixed seed makes every run use the same packets.
    const QList<QByteArray> seeds = {oscMessage("/kavadeck/pad/1/1/1/toggle", "i", 1), oscMessage("/kavadeck/board", "f", 2),
                                     bundle({oscMessage("/kavadeck/stopall")})};
    int fromRandom = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray packet;
        if (i % 2 == 0) {
            // 0 to 252 bytes in steps of four, so that alignment alone does not refuse the noise.
            packet.resize(4 * int(random.bounded(0, 64)));
            for (char &c : packet)
                c = char(random.bounded(256));
            fromRandom += int(parseOscPacket(packet).commands.size());
        } else {
            packet = seeds.at(i % seeds.size());
            for (int flips = 0; flips < 3; ++flips)
                packet[int(random.bounded(packet.size()))] = char(random.bounded(256));
            const OscParseResult result = parseOscPacket(packet);
            // A flip may hit a byte that does not matter, or write the value already there, and
            // leave the command valid; hence no demand for zero.
            QVERIFY(result.commands.size() <= 1);
        }
    }
    QCOMPARE(fromRandom, 0);
}

// A failed QCOMPARE here marks the test as failed but returns only from this helper.
void TestOscServer::send(quint16 port, const QByteArray &packet)
{
    QUdpSocket socket;
    QCOMPARE(socket.writeDatagram(packet, QHostAddress(QHostAddress::LocalHost), port), qint64(packet.size()));
}

void TestOscServer::datagramsDriveThePads()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    OscServer *osc = show.window()->outsideControl()->oscServer();
    QVERIFY(!osc->isListening()); // off until turned on
    // Port 0 lets the system choose a free port, so that tests running side by side do not
    // collide; port() tells which.
    QVERIFY(osc->start(0));
    QSignalSpy handled(osc, &OscServer::packetHandled);
    SoundButton *pad = show.pad(0, 1, 0);

    // Numbers in an address count from 1, pad() from 0: /1/2/1 is pad(0, 1, 0).
    send(osc->port(), oscMessage("/kavadeck/pad/1/2/1/play"));
    QTRY_VERIFY(pad->isPlaying());
    QVERIFY(show.logText().contains(QStringLiteral("Start playing \"%1\"").arg(pad->filePath())));
    // play on a playing pad leaves it playing; toggle stops it as its key would.
    send(osc->port(), oscMessage("/kavadeck/pad/1/2/1/play"));
    // The pad's state does not change here, so the second packet's handling is what can be waited
    // for.
    QTRY_COMPARE(handled.count(), 2);
    QVERIFY(pad->isPlaying());
    send(osc->port(), oscMessage("/kavadeck/pad/1/2/1/toggle"));
    QTRY_VERIFY(!pad->isPlaying());
    QVERIFY(show.logText().contains(QStringLiteral("Player manually stopped \"%1\"").arg(pad->filePath())));

    send(osc->port(), oscMessage("/kavadeck/pad/1/1/2/toggle", "f", 1.0));
    QTRY_VERIFY(show.pad(0, 0, 1)->isPlaying());
    send(osc->port(), oscMessage("/kavadeck/pad/1/1/2/toggle", "f", 0.0)); // the release does nothing
    send(osc->port(), oscMessage("/kavadeck/pad/2/1/2/play"));
    QTRY_VERIFY(show.pad(1, 0, 1)->isPlaying());
    // A play on board Two leaves board One's pad going; the release sent in between has been
    // handled too and has not toggled it.
    QVERIFY(show.pad(0, 0, 1)->isPlaying());
    send(osc->port(), oscMessage("/kavadeck/stopall"));
    QTRY_VERIFY(!show.anyPlaying());

    auto *tabs = show.window()->findChild<BoardSelector *>()->tabWidget();
    send(osc->port(), oscMessage("/kavadeck/board", "i", 2));
    // The tab index equals the board's number here, unlike the 0-based pad() index.
    QTRY_COMPARE(tabs->currentIndex(), 2);
    send(osc->port(), oscMessage("/kavadeck/board", "i", 9)); // no such board: nothing changes
    // Handled after the packet for board 9: reaching tab 1 shows that the server got past it.
    send(osc->port(), oscMessage("/kavadeck/board", "i", 1));
    QTRY_COMPARE(tabs->currentIndex(), 1);
    // Well-formed messages that do nothing, such as the release and board 9, are not ignored ones.
    QCOMPARE(osc->ignoredCount(), 0);
}

void TestOscServer::deskLockLeavesOnlyStopAll()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    OscServer *osc = show.window()->outsideControl()->oscServer();
    QVERIFY(osc->start(0));
    QSignalSpy handled(osc, &OscServer::packetHandled);
    send(osc->port(), oscMessage("/kavadeck/pad/1/1/1/play"));
    QTRY_VERIFY(show.pad(0, 0, 0)->isPlaying());

    auto *tabs = show.window()->findChild<BoardSelector *>()->tabWidget();
    const int shown = tabs->currentIndex();
    show.setDeskLocked(true);
    // Only packets after the lock matter: the three below must be handled before the checks that
    // nothing changed.
    const int before = handled.count();
    send(osc->port(), oscMessage("/kavadeck/pad/1/1/2/play"));
    send(osc->port(), oscMessage("/kavadeck/pad/1/1/1/stop"));
    // Asks for a board other than the one shown, so that a switch would be noticed.
    send(osc->port(), oscMessage("/kavadeck/board", "i", shown == 1 ? 2 : 1));
    QTRY_COMPARE(handled.count(), before + 3);
    QVERIFY(!show.pad(0, 0, 1)->isPlaying());
    QVERIFY(show.pad(0, 0, 0)->isPlaying());
    QCOMPARE(tabs->currentIndex(), shown);

    send(osc->port(), oscMessage("/kavadeck/stopall"));
    QTRY_VERIFY(!show.anyPlaying());
}

void TestOscServer::ignoredMessagesAreCountedInTheLog()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    OscServer *osc = show.window()->outsideControl()->oscServer();
    QVERIFY(osc->start(0));
    QSignalSpy handled(osc, &OscServer::packetHandled);
    // Eight bytes pass for length, but an OSC address starts with a slash.
    send(osc->port(), QByteArray("garbage!"));
    send(osc->port(), oscMessage("/kavadeck/pad/1/1/1/explode"));
    send(osc->port(), QByteArray("/kavadeck/stop\nall\0\0\0\0", 20));
    send(osc->port(), oscMessage("/kavadeck/pad/1/1/1/play"));
    // Ignored packets count as handled too: three bad, one good.
    QTRY_COMPARE(handled.count(), 4);
    QCOMPARE(osc->ignoredCount(), 3);
    QTRY_VERIFY(show.pad(0, 0, 0)->isPlaying()); // the good one among them still works
    // The first at once, the rest as one count when the listener stops (or the period ends).
    QVERIFY(show.logText().contains(QStringLiteral("OSC message ignored: not an OSC message")));
    // stop() writes out what the log has not named yet: 3 ignored less the 1 already there leaves
    // 2.
    osc->stop();
    QVERIFY(show.logText().contains(QStringLiteral("OSC: 2 more messages ignored")));
    // One event, one line: the line feed of the third packet never reaches the log.
    QVERIFY(!show.logText().contains(QStringLiteral("\nall")));
}

void TestOscServer::listensOnLoopbackUnlessAllowed()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    OscServer *osc = show.window()->outsideControl()->oscServer();
    QVERIFY(osc->start(0));
    QCOMPARE(osc->address(), QHostAddress(QHostAddress::LocalHost));

    // On the network, with named senders: a packet from anyone else is ignored.
    QVERIFY(osc->start(0, true, {QHostAddress(QStringLiteral("192.0.2.7"))}));
    QCOMPARE(osc->address(), QHostAddress(QHostAddress::AnyIPv4));
    QSignalSpy handled(osc, &OscServer::packetHandled);
    send(osc->port(), oscMessage("/kavadeck/pad/1/1/1/play"));
    // The sender here is the loopback address, which is not on the list; the packet is still
    // reported as handled, and counted as ignored.
    QTRY_COMPARE(handled.count(), 1);
    QCOMPARE(osc->ignoredCount(), 1);
    QVERIFY(!show.pad(0, 0, 0)->isPlaying());

    // A port that is taken is reported, not a crash.
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(QHostAddress::LocalHost), 0));
    // `holder` keeps the port bound to the end of the test. The failed start also leaves the
    // earlier listener closed, not running on its old port.
    QVERIFY(!osc->start(holder.localPort()));
    QVERIFY(!osc->isListening());
    QVERIFY(!osc->errorString().isEmpty());
}

void TestOscServer::settingsAndCommandLineTurnItOn()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    OutsideControl *control = show.window()->outsideControl();
    quint16 free = 0;
    {
        // Finds a free port number: the probe's scope ends before the server needs the port, which
        // releases it.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        free = probe.localPort();
    }
    // The settings dialog turns it on, on the port typed there.
    show.prompts().dialog([free](QDialog *dialog) {
        // The handler is set before openRemoteSettings() is called, as the dialog it acts on opens
        // inside that call.
        dialog->findChild<QCheckBox *>(QStringLiteral("oscEnabled"))->setChecked(true);
        dialog->findChild<QSpinBox *>(QStringLiteral("oscPort"))->setValue(free);
        QVERIFY(!dialog->findChild<QLabel *>(QStringLiteral("remotePin"))->text().isEmpty());
        dialog->accept();
    });
    control->openRemoteSettings();
    QVERIFY(control->oscServer()->isListening());
    QCOMPARE(control->oscServer()->port(), free);
    QCOMPARE(control->oscServer()->address(), QHostAddress(QHostAddress::LocalHost));
    QCOMPARE(ControlSettings::load().oscPort, int(free));

    // Turned off there, it stops; the command line's port turns it on for this run only.
    show.prompts().dialog([](QDialog *dialog) {
        dialog->findChild<QCheckBox *>(QStringLiteral("oscEnabled"))->setChecked(false);
        dialog->accept();
    });
    control->openRemoteSettings();
    QVERIFY(!control->oscServer()->isListening());
    // The first argument is the OSC port. It starts the server although the saved setting is off,
    // and must not turn that setting on.
    control->setRunPorts(free, 0);
    QVERIFY(control->oscServer()->isListening());
    QCOMPARE(control->oscServer()->port(), free);
    QVERIFY(!ControlSettings::load().oscEnabled);
}

KAVADECK_TEST_MAIN(TestOscServer)
#include "tst_oscserver.moc"
