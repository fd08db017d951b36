#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>

#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"

namespace {

bool pactl(const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

const QString SinkName = QStringLiteral("kvd_engine_loss");

} // namespace

// The output device vanishes under a playing voice (a sink of the test command's sound server that
// this test adds and removes): the voice plays on to its end, and the engine moves to the device that
// is the default now.
class TestAudioDeviceLoss : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void voicesOutliveTheirDevice();

private:
    QString m_previousDefault;
    QString m_module;
    QString m_silence;
    QTemporaryDir m_dir;
};

void TestAudioDeviceLoss::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (!pactl({QStringLiteral("get-default-sink")}, &m_previousDefault)
        || !pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                   QStringLiteral("sink_name=") + SinkName}, &m_module))
        QSKIP("no sound server that pactl can reach");
    // A bare null sink renders in blocks of seconds while nothing else plays into it (a voice then took
    // 2 to 8 s for its first 300 ms here); a silent stream into it keeps it rendering in real time, as a
    // sound card does. The loopback goes with the sink.
    QVERIFY(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                   QStringLiteral("source_name=") + SinkName + QStringLiteral("_silence")}, &m_silence));
    QVERIFY(pactl({QStringLiteral("load-module"), QStringLiteral("module-loopback"),
                   QStringLiteral("source=") + SinkName + QStringLiteral("_silence"), QStringLiteral("sink=") + SinkName,
                   QStringLiteral("latency_msec=20"), QStringLiteral("source_dont_move=true"),
                   QStringLiteral("sink_dont_move=true")}));
    // The engine is made while that sink is the default, so it is the one it opens.
    QVERIFY(pactl({QStringLiteral("set-default-sink"), SinkName}));
    QTRY_VERIFY_WITH_TIMEOUT(AudioEngine::instance()->hasOutputDevice(), 5000);
}

void TestAudioDeviceLoss::cleanupTestCase()
{
    if (!m_module.isEmpty())
        pactl({QStringLiteral("unload-module"), m_module});
    if (!m_silence.isEmpty())
        pactl({QStringLiteral("unload-module"), m_silence});
    if (!m_previousDefault.isEmpty())
        pactl({QStringLiteral("set-default-sink"), m_previousDefault});
}

void TestAudioDeviceLoss::voicesOutliveTheirDevice()
{
    AudioEngine *engine = AudioEngine::instance();
    const QString path = m_dir.filePath(QStringLiteral("long.wav"));
    // Long enough to outlast the move to the other device, which takes a second or more on a busy machine:
    // the voice must still have a stretch to play once the engine is on the new one.
    QVERIFY(kvdtest::writeWav(path, kvdtest::sine(330, 6000, 0.3, 2, 48000)));
    AudioPlayer player;
    player.setSource(QUrl::fromLocalFile(path));
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::LoadedMedia, 5000);
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 300, 5000);

    const int openings = engine->outputOpenings();
    QVERIFY(pactl({QStringLiteral("unload-module"), m_module}));
    m_module.clear();
    // The engine opens what is the default now (the test command's own sink) ...
    QTRY_VERIFY_WITH_TIMEOUT(engine->outputOpenings() > openings, 5000);
    QVERIFY(engine->hasOutputDevice());
    // ... and the voice has gone on all the while, to its end.
    const qint64 lostAt = player.position();
    QVERIFY2(lostAt < 5000, qPrintable(QString::number(lostAt)));
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= lostAt + 300, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(player.mediaStatus(), QMediaPlayer::EndOfMedia, 10000);
    QCOMPARE(player.playbackState(), QMediaPlayer::StoppedState);
    // Played again, it sounds on the new device from its start.
    player.play();
    QTRY_VERIFY_WITH_TIMEOUT(player.position() >= 300, 5000);
    QCOMPARE(player.mediaStatus(), QMediaPlayer::BufferedMedia);
    player.stop();
}

KAVADECK_TEST_MAIN(TestAudioDeviceLoss)
#include "tst_audiodeviceloss.moc"
