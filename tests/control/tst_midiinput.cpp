#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include <RtMidi.h>

#include <memory>

#include "JackServer.h"
#include "ShowFixture.h"
#include "TestMain.h"
#include "app/MainWindow.h"
#include "boards/BoardSelector.h"
#include "boards/KVDTabWidget.h"
#include "control/MidiBindings.h"
#include "control/MidiInput.h"
#include "control/OutsideControl.h"
#include "pads/SoundButton.h"
#include "project/ProjectFile.h"

namespace {
// The controller: a port of its own on the test's JACK server.
std::unique_ptr<RtMidiOut> controller()
{
    auto out = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "KvdController");
    out->openVirtualPort("pads");
    return out;
}
const QString controllerPort = QStringLiteral("Jack: KvdController:pads");

void send(RtMidiOut &out, int status, int data1, int data2)
{
    std::vector<unsigned char> message{static_cast<unsigned char>(status), static_cast<unsigned char>(data1),
                                       static_cast<unsigned char>(data2)};
    out.sendMessage(&message);
}
// A new connection takes a moment on the server: messages sent before it carries them are lost, as
// they would be from a real controller. Poly aftertouch, which nothing binds, shows when it carries.
bool waitForRoute(RtMidiOut &out, MidiInput *input)
{
    QSignalSpy received(input, &MidiInput::messageReceived);
    for (int i = 0; i < 100; ++i) {
        send(out, 0xa0, 0, 0);
        if (received.wait(100))
            return true;
    }
    return false;
}
} // namespace

// MIDI: binding texts, what the bytes of a message mean, bindings in the project file, and notes sent
// through a real port of a JACK server to the program's pads, learn mode and reconnection included.
class TestMidiInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bindingText_data();
    void bindingText();
    void decode_data();
    void decode();
    void controllerFiresOnceWhenItLeavesZero();
    void projectFileKeepsBindings();
    void notesThroughARealPortDriveThePads();
    void learnModeBindsTheNextPress();
    void portThatComesBackIsReconnected();

private:
    std::unique_ptr<kvdtest::JackServer> m_jack;
};

void TestMidiInput::initTestCase()
{
    m_jack = std::make_unique<kvdtest::JackServer>();
    QVERIFY2(m_jack->start(), qPrintable(m_jack->output()));
}

void TestMidiInput::bindingText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized"); // empty: refused
    QTest::newRow("note") << "1:60" << "1:60";
    QTest::newRow("channel 16, note 127") << "16:127" << "16:127";
    QTest::newRow("note 0") << "3:0" << "3:0";
    QTest::newRow("controller") << "10:cc64" << "10:cc64";
    QTest::newRow("controller in capitals") << "2:CC7" << "2:cc7";
    QTest::newRow("blanks around") << " 1:60 " << "1:60";
    QTest::newRow("channel 0") << "0:60" << "";
    QTest::newRow("channel 17") << "17:60" << "";
    QTest::newRow("note 128") << "1:128" << "";
    QTest::newRow("negative") << "1:-1" << "";
    QTest::newRow("no colon") << "160" << "";
    QTest::newRow("words") << "ch1:C4" << "";
    QTest::newRow("empty") << "" << "";
}

void TestMidiInput::bindingText()
{
    QFETCH(QString, text);
    QTEST(MidiBindings::normalized(text), "normalized");
}

void TestMidiInput::decode_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<bool>("event");
    QTest::addColumn<QString>("binding");
    QTest::addColumn<bool>("press");
    QTest::newRow("note-on") << QByteArray("\x90\x3c\x64", 3) << true << "1:60" << true;
    QTest::newRow("note-on, channel 16") << QByteArray("\x9f\x24\x01", 3) << true << "16:36" << true;
    QTest::newRow("note-on with velocity 0 is a note-off") << QByteArray("\x90\x3c\x00", 3) << true << "1:60" << false;
    QTest::newRow("note-off") << QByteArray("\x80\x3c\x40", 3) << true << "1:60" << false;
    QTest::newRow("controller up") << QByteArray("\xb0\x14\x7f", 3) << true << "1:cc20" << true;
    QTest::newRow("pitch bend") << QByteArray("\xe0\x00\x40", 3) << false << "" << false;
    QTest::newRow("program change") << QByteArray("\xc0\x05", 2) << false << "" << false;
    QTest::newRow("cut short") << QByteArray("\x90\x3c", 2) << false << "" << false;
    QTest::newRow("data byte out of range") << QByteArray("\x90\x90\x40", 3) << false << "" << false;
}

void TestMidiInput::decode()
{
    QFETCH(QByteArray, message);
    QFETCH(bool, event);
    MidiBindings decoder;
    const std::optional<MidiBindings::Event> decoded = decoder.decode(message);
    QCOMPARE(decoded.has_value(), event);
    if (!event)
        return;
    QTEST(MidiBindings::format(decoded->trigger), "binding");
    QTEST(decoded->press, "press");
}

void TestMidiInput::controllerFiresOnceWhenItLeavesZero()
{
    MidiBindings decoder;
    QList<bool> events; // press or release, for the messages that are one
    for (const int value : {10, 40, 127, 90, 0, 0, 64}) {
        if (const auto event = decoder.decode(QByteArray("\xb0\x07", 2) + char(value)))
            events << event->press;
    }
    QCOMPARE(events, QList<bool>({true, false, true}));
}

void TestMidiInput::projectFileKeepsBindings()
{
    kvdtest::ShowFixture show(3000, QStringLiteral("Midi=\"2:61\""),
                              QStringLiteral("  <Midi StopAll=\"1:cc20\" NextBoard=\"17:1\" Unknown=\"1:1\"/>\n"));
    QVERIFY(show.opened());
    BoardSelector *boards = show.window()->findChild<BoardSelector *>();
    QCOMPARE(show.pad(0, 0, 0)->midiBinding(), QStringLiteral("2:61"));
    QCOMPARE(show.pad(0, 0, 1)->midiBinding(), QString());
    QCOMPARE(boards->commandMidiBinding(MidiBindings::stopAll()), QStringLiteral("1:cc20"));
    QCOMPARE(boards->commandMidiBinding(MidiBindings::nextBoard()), QString()); // channel 17 is none

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("again.kvd"));
    QVERIFY(ProjectFile::save(boards, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    QVERIFY(written.contains("Loop=\"0\" Midi=\"2:61\"/>"));
    QVERIFY(written.contains("<Preset Name=\"again\" SoundBoards=\"2\">\n    <Midi StopAll=\"1:cc20\"/>\n    <Board"));
    QCOMPARE(written.count("Midi="), 1);

    // Nothing bound: not a trace of MIDI in the file.
    show.pad(0, 0, 0)->setMidiBinding(QString());
    boards->clearCommandMidiBindings();
    QVERIFY(ProjectFile::save(boards, path));
    file.close();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("Midi"));
}

void TestMidiInput::notesThroughARealPortDriveThePads()
{
    // Tones long enough that no pad ends by itself while the test runs (slowly under the sanitizers): a
    // pad that stops, stops because of a note.
    kvdtest::ShowFixture show(12000, QStringLiteral("Midi=\"1:60\""), QStringLiteral("  <Midi StopAll=\"1:cc20\" NextBoard=\"1:cc21\"/>\n"));
    QVERIFY(show.opened());
    OutsideControl *control = show.window()->outsideControl();
    QSignalSpy done(control, &OutsideControl::midiCommandDone);
    std::unique_ptr<RtMidiOut> out = controller();
    QTRY_VERIFY(control->midiInput()->availablePorts().contains(controllerPort));
    control->setMidiPorts({controllerPort});
    QCOMPARE(control->midiInput()->openPorts(), QStringList{controllerPort});
    QVERIFY(waitForRoute(*out, control->midiInput()));
    SoundButton *pad = show.pad(0, 0, 0);

    send(*out, 0x90, 60, 100);
    QTRY_VERIFY(pad->isPlaying());
    QVERIFY(show.logText().contains(QStringLiteral("Start playing \"%1\"").arg(pad->filePath())));
    // The release (velocity 0, then a note-off) changes nothing; the next press stops it, as its key does.
    send(*out, 0x90, 60, 0);
    send(*out, 0x80, 60, 0);
    send(*out, 0x90, 61, 100); // bound to nothing
    send(*out, 0x91, 60, 100); // channel 2: another key
    send(*out, 0x90, 60, 100);
    QTRY_VERIFY(!pad->isPlaying());
    QCOMPARE(done.count(), 2);

    // Locked: the pad stays silent and the board stays; the Stop All controller still works.
    send(*out, 0x90, 60, 100);
    QTRY_VERIFY(pad->isPlaying());
    show.setDeskLocked(true);
    auto *tabs = show.window()->findChild<BoardSelector *>()->tabWidget();
    const int shown = tabs->currentIndex();
    send(*out, 0xb0, 21, 127);
    send(*out, 0x90, 60, 0);
    send(*out, 0x90, 60, 100);
    QTRY_COMPARE(done.count(), 5);
    QVERIFY(pad->isPlaying());
    QCOMPARE(tabs->currentIndex(), shown);
    send(*out, 0xb0, 20, 127);
    QTRY_VERIFY(!show.anyPlaying());
    QCOMPARE(done.count(), 6);

    show.setDeskLocked(false);
    QVERIFY(waitForRoute(*out, control->midiInput()));
    send(*out, 0xb0, 21, 0);
    send(*out, 0xb0, 21, 100);
    QTRY_VERIFY(tabs->currentIndex() != shown);
}

void TestMidiInput::learnModeBindsTheNextPress()
{
    kvdtest::ShowFixture show;
    QVERIFY(show.opened());
    OutsideControl *control = show.window()->outsideControl();
    std::unique_ptr<RtMidiOut> out = controller();
    QTRY_VERIFY(control->midiInput()->availablePorts().contains(controllerPort));

    RtMidiOut *port = out.get();
    bool worked = false;
    show.prompts().dialog([&](QDialog *dialog) {
        // Listen to the controller: tick its port.
        auto *ports = dialog->findChild<QListWidget *>(QStringLiteral("midiPorts"));
        QList<QListWidgetItem *> items = ports->findItems(controllerPort, Qt::MatchExactly);
        QCOMPARE(items.size(), 1);
        items.first()->setCheckState(Qt::Checked);
        QCOMPARE(control->midiInput()->openPorts(), QStringList{controllerPort});
        QVERIFY(waitForRoute(*port, control->midiInput()));

        // Pad at row 2, column 2 of board One: learn, press a key.
        auto *target = dialog->findChild<QComboBox *>(QStringLiteral("midiTarget"));
        const int index = target->findData(QStringLiteral("pad:0:1:1"));
        QVERIFY(index >= 0);
        target->setCurrentIndex(index);
        auto *label = dialog->findChild<QLabel *>(QStringLiteral("midiBinding"));
        QCOMPARE(label->text(), QStringLiteral("nothing"));
        dialog->findChild<QPushButton *>(QStringLiteral("midiLearn"))->click();
        QVERIFY(waitForRoute(*port, control->midiInput())); // learning takes no aftertouch
        send(*port, 0x93, 62, 90);
        QTRY_COMPARE(label->text(), QStringLiteral("channel 4, note 62"));
        QCOMPARE(show.pad(0, 1, 1)->midiBinding(), QStringLiteral("4:62"));
        QVERIFY(!show.pad(0, 1, 1)->isPlaying()); // learning is not playing

        // Stop All learns a controller; the same key for another pad of the board moves there.
        target->setCurrentIndex(target->findData(MidiBindings::stopAll()));
        dialog->findChild<QPushButton *>(QStringLiteral("midiLearn"))->click();
        QVERIFY(waitForRoute(*port, control->midiInput()));
        send(*port, 0xb0, 30, 127);
        QTRY_COMPARE(label->text(), QStringLiteral("channel 1, controller 30"));
        target->setCurrentIndex(target->findData(QStringLiteral("pad:0:0:0")));
        dialog->findChild<QPushButton *>(QStringLiteral("midiLearn"))->click();
        QVERIFY(waitForRoute(*port, control->midiInput()));
        send(*port, 0x93, 62, 90);
        QTRY_COMPARE(show.pad(0, 0, 0)->midiBinding(), QStringLiteral("4:62"));
        QCOMPARE(show.pad(0, 1, 1)->midiBinding(), QString());
        worked = true;
        dialog->reject();
    });
    control->openMidiSettings();
    QVERIFY(worked);
    QVERIFY(!control->isLearning());

    // The learnt key plays its pad now, and the port choice stays in the settings.
    QVERIFY(waitForRoute(*out, control->midiInput()));
    send(*out, 0x93, 62, 90);
    QTRY_VERIFY(show.pad(0, 0, 0)->isPlaying());
    send(*out, 0xb0, 30, 0);
    send(*out, 0xb0, 30, 127);
    QTRY_VERIFY(!show.anyPlaying());
    QCOMPARE(QSettings().value(QStringLiteral("midi/ports")).toStringList(), QStringList{controllerPort});
}

void TestMidiInput::portThatComesBackIsReconnected()
{
    kvdtest::ShowFixture show(3000, QStringLiteral("Midi=\"1:60\""));
    QVERIFY(show.opened());
    OutsideControl *control = show.window()->outsideControl();
    std::unique_ptr<RtMidiOut> out = controller();
    QTRY_VERIFY(control->midiInput()->availablePorts().contains(controllerPort));
    control->setMidiPorts({controllerPort});
    QCOMPARE(control->midiInput()->openPorts(), QStringList{controllerPort});

    // The controller is unplugged: the port is closed and said to be gone.
    out.reset();
    QTRY_VERIFY_WITH_TIMEOUT(control->midiInput()->openPorts().isEmpty(), 5000);
    QVERIFY(show.logText().contains(QStringLiteral("MIDI port disconnected \"%1\"").arg(controllerPort)));

    // Plugged in again: opened again, and its notes play.
    out = controller();
    QTRY_COMPARE_WITH_TIMEOUT(control->midiInput()->openPorts(), QStringList{controllerPort}, 5000);
    QVERIFY(waitForRoute(*out, control->midiInput()));
    send(*out, 0x90, 60, 100);
    QTRY_VERIFY(show.pad(0, 0, 0)->isPlaying());
}

KAVADECK_TEST_MAIN(TestMidiInput)
#include "tst_midiinput.moc"
