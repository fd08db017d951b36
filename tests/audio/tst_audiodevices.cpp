#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>

#include <memory>

#include "PrivateSoundServer.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "app/AudioMenu.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "log/EventLog.h"
#include "pads/SoundButton.h"

using kvdtest::MonitorListener;

// The program and pre-listen outputs on a sound server of this test's own, with null sinks standing
// for the sound cards and their monitors recorded: what plays where, a remembered device that is
// missing, and moving the output under a playing pad.
class TestAudioDevices : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rememberedDeviceMissingPlaysOnTheDefault();
    void playsOnTheChosenDeviceAndMovesWhilePlaying();
    void prelistenSoundsOnItsDeviceOnly();

private:
    QString tone(const QString &name, int ms);
    int logLinesContaining(const QString &text) const;

    QTemporaryDir m_dir;
    std::unique_ptr<kvdtest::Sandbox> m_sandbox;
    std::unique_ptr<kvdtest::PrivateSoundServer> m_server;
    std::unique_ptr<QWidget> m_window;
};

QString TestAudioDevices::tone(const QString &name, int ms)
{
    const QString path = m_dir.filePath(name);
    if (!QFile::exists(path))
        kvdtest::writeWav(path, kvdtest::sine(440, ms, 0.3));
    return path;
}

int TestAudioDevices::logLinesContaining(const QString &text) const
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    return QString::fromUtf8(file.readAll()).count(text);
}

void TestAudioDevices::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty())
        QSKIP("pulseaudio and parec are needed");
    m_sandbox = std::make_unique<kvdtest::Sandbox>();
    m_server = std::make_unique<kvdtest::PrivateSoundServer>(
        m_dir.filePath(QStringLiteral("server")),
        QStringList{QStringLiteral("kvd_program"), QStringLiteral("kvd_cue"), QStringLiteral("kvd_other")});
    QVERIFY(m_server->start());
    // Before the engine exists, so it is the server it connects to.
    qputenv("PULSE_SERVER", m_server->address().toLocal8Bit());

    // As at a start after the card was unplugged: the remembered program device is not there.
    QSettings settings;
    settings.setValue(QStringLiteral("audio/output"), QStringLiteral("kvd_gone"));
    settings.setValue(QStringLiteral("audio/prelisten"), QString());
    m_window = std::make_unique<QWidget>();
    new AudioMenu(m_window.get()); // what the main window makes at its start
    QCOMPARE(AudioEngine::instance()->outputDevice(), QByteArray("kvd_gone"));
    QTRY_VERIFY_WITH_TIMEOUT(AudioEngine::instance()->hasOutputDevice(), 10000);
}

void TestAudioDevices::cleanupTestCase()
{
    AudioEngine::destroy();
    m_window.reset();
    m_server.reset();
}

void TestAudioDevices::rememberedDeviceMissingPlaysOnTheDefault()
{
    const QString said = QStringLiteral("Audio output \"kvd_gone\" not found: playing on the system default");
    QTRY_COMPARE_WITH_TIMEOUT(logLinesContaining(said), 1, 5000);

    AudioPlayer player;
    QSignalSpy loaded(&player, &AudioPlayer::sourceDecodeFinished);
    player.setSource(QUrl::fromLocalFile(tone(QStringLiteral("gone.wav"), 15000)));
    QVERIFY(loaded.wait(10000));
    MonitorListener fallback(m_server->address(), QStringLiteral("kvd_private"));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(fallback.heardSound(), 5000);
    // The device is looked for again every second; it is missing all along, and said once.
    QTest::qWait(2500);
    QCOMPARE(logLinesContaining(said), 1);

    // It comes back: the playing pad moves to it, without a restart.
    QSignalSpy back(AudioEngine::instance(), &AudioEngine::outputDeviceBack);
    const qint64 before = player.position();
    QVERIFY(!m_server->addSink(QStringLiteral("kvd_gone")).isEmpty());
    MonitorListener returned(m_server->address(), QStringLiteral("kvd_gone"));
    QTRY_VERIFY_WITH_TIMEOUT(returned.heardSound(), 10000);
    QCOMPARE(back.size(), 1);
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    QVERIFY2(player.position() > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(player.position())));
    QTRY_COMPARE_WITH_TIMEOUT(logLinesContaining(QStringLiteral("is back: playing on it")), 1, 5000);
    player.stop();
}

void TestAudioDevices::playsOnTheChosenDeviceAndMovesWhilePlaying()
{
    AudioEngine *engine = AudioEngine::instance();
    engine->setOutputDevice("kvd_program");
    AudioPlayer player;
    QSignalSpy loaded(&player, &AudioPlayer::sourceDecodeFinished);
    player.setSource(QUrl::fromLocalFile(tone(QStringLiteral("program.wav"), 15000)));
    QVERIFY(loaded.wait(10000));
    MonitorListener program(m_server->address(), QStringLiteral("kvd_program"));
    MonitorListener fallback(m_server->address(), QStringLiteral("kvd_private"));
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(program.heardSound(), 5000);
    fallback.reset();
    QTest::qWait(700); // what the default sink receives meanwhile: nothing
    QVERIFY(!fallback.heardSound());

    // Another device while it plays: the pad goes on from where it was, on the new device only.
    MonitorListener other(m_server->address(), QStringLiteral("kvd_other"));
    const qint64 before = player.position();
    engine->setOutputDevice("kvd_other");
    QTRY_VERIFY_WITH_TIMEOUT(other.heardSound(), 5000);
    QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
    QVERIFY2(player.position() > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(player.position())));
    program.reset();
    QTest::qWait(700);
    QVERIFY(!program.heardSound());
    player.stop();
    engine->setOutputDevice("kvd_program");
}

void TestAudioDevices::prelistenSoundsOnItsDeviceOnly()
{
    AudioEngine *engine = AudioEngine::instance();
    SoundButton pad;
    pad.setSource(tone(QStringLiteral("cue.wav"), 15000));
    QTRY_VERIFY_WITH_TIMEOUT(pad.loudness().measured, 10000);
    QVERIFY(!engine->hasPrelistenDevice());
    QVERIFY(!pad.canPrelisten()); // none chosen: nothing to pre-listen on
    pad.prelisten();
    QVERIFY(!pad.isPrelistening());

    engine->setPrelistenDevice("kvd_cue");
    QVERIFY(pad.canPrelisten());
    MonitorListener cue(m_server->address(), QStringLiteral("kvd_cue"));
    MonitorListener program(m_server->address(), QStringLiteral("kvd_program"));
    QSignalSpy levels(&pad, &SoundButton::audioLevelChanged);
    pad.prelisten();
    QVERIFY(pad.isPrelistening());
    QVERIFY(!pad.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(cue.heardSound(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(engine->hasPrelistenOutput(), 5000);
    program.reset();
    QTest::qWait(700);
    QVERIFY(!program.heardSound()); // never on air
    QCOMPARE(levels.size(), 0);     // nor on the meter

    // On air as well while it is pre-listened: both sound, the meter follows the air alone.
    pad.ensureChildren();
    QPushButton *onAir = pad.findChild<QPushButton *>(QStringLiteral("button"));
    QVERIFY(onAir);
    onAir->click();
    QVERIFY(pad.isPlaying());
    QTRY_VERIFY_WITH_TIMEOUT(program.heardSound(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(levels.size() > 0, 5000);
    QVERIFY(pad.isPrelistening());
    pad.stopPrelisten();
    QVERIFY(!pad.isPrelistening());
    QVERIFY(pad.isPlaying());
    onAir->click();

    // Choosing no pre-listen device ends a pre-listen.
    pad.prelisten();
    QVERIFY(pad.isPrelistening());
    engine->setPrelistenDevice(QByteArray());
    QVERIFY(!pad.isPrelistening());
    QVERIFY(!pad.canPrelisten());
}

KAVADECK_TEST_MAIN(TestAudioDevices)
#include "tst_audiodevices.moc"
