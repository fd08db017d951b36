#include <QAudioDecoder>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include <cmath>

#include "OfflineAudio.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "log/EventLog.h"
#include "audio/AudioEngine.h"
#include "audio/AudioFileProblem.h"
#include "audio/AudioPlayer.h"
#include "pads/LoadingStartRule.h"
#include "pads/SoundButton.h"

// Pads playing real short files through the audio engine, rendered offline so that the test decides
// how much time passes: the end of a file, a manual stop, a loop switched off during its pass, and the
// waveform built from the player's one decoding pass at load.
class TestPadPlayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playsToTheEnd_data();
    void playsToTheEnd();
    void manualStopWritesOneLine();
    void timesFollowWhatIsHeard_data();
    void timesFollowWhatIsHeard();
    void loopOffStopsAtTheEndOfThePass();
    void waveformComesFromTheLoadPass();
    void fileWithoutSoundSaysWhy_data();
    void fileWithoutSoundSaysWhy();
    void whatIsNotARegularFileIsRefused_data();
    void whatIsNotARegularFileIsRefused();
    void fileChangedBeforePlayIsLoadedAgain_data();
    void fileChangedBeforePlayIsLoadedAgain();
    void fileChangedWhilePlayingEndsThePad_data();
    void fileChangedWhilePlayingEndsThePad();
    void swapDuringTheLoadKeepsBothWaveforms();
    void pressedBeforeItsStartIsDecoded_data();
    void pressedBeforeItsStartIsDecoded();

private:
    QString file(const QString &name, const kvdtest::AudioData &data,
                 kvdtest::SampleFormat format = kvdtest::SampleFormat::Float32);
    bool load(SoundButton &pad, const QString &path);
    void render(int ms);
    // Renders until the pad stops (at most `ms`) and returns the loudest and the quietest sample
    // magnitude among those that are not silence.
    QPair<float, float> renderLevels(SoundButton &pad, int ms);
    static QStringList logLines();

    static constexpr int Rate = 8000;
    AudioEngine *m_engine = nullptr;
    kvdtest::Sandbox *m_sandbox = nullptr;
    QTemporaryDir m_dir;
};

Q_DECLARE_METATYPE(kvdtest::SampleFormat)

namespace {

QPushButton *buttonOf(SoundButton &pad)
{
    pad.ensureChildren();
    return pad.findChild<QPushButton *>(QStringLiteral("button"));
}

} // namespace

void TestPadPlayback::initTestCase()
{
    AudioEngine::Options options;
    options.sampleRate = Rate;
    options.decodeTimeoutMs = 5000;
    m_engine = AudioEngine::createOffline(options);
    QVERIFY(m_engine);
}

void TestPadPlayback::init()
{
    m_sandbox = new kvdtest::Sandbox;
}

void TestPadPlayback::cleanup()
{
    LoadingStartRule::setRefuses(false);
    delete m_sandbox;
    m_sandbox = nullptr;
}

QString TestPadPlayback::file(const QString &name, const kvdtest::AudioData &data, kvdtest::SampleFormat format)
{
    const QString path = m_dir.filePath(name);
    return kvdtest::writeWav(path, data, format) ? path : QString();
}

bool TestPadPlayback::load(SoundButton &pad, const QString &path)
{
    pad.setSource(path);
    return QTest::qWaitFor([&] { return pad.isWaveformReady() || pad.isWaveformError(); }, 10000)
        && pad.isWaveformReady();
}

void TestPadPlayback::render(int ms)
{
    kvdtest::renderOffline(m_engine, ms);
}

QPair<float, float> TestPadPlayback::renderLevels(SoundButton &pad, int ms)
{
    float loudest = 0.0f;
    float quietest = 1e9f;
    for (int done = 0; done < ms; done += 10) {
        const QVector<float> block = m_engine->render(Rate / 100);
        for (const float v : block) {
            const float a = std::fabs(v);
            if (a > 0.01f) {
                loudest = std::max(loudest, a);
                quietest = std::min(quietest, a);
            }
        }
        QCoreApplication::processEvents();
        if (done > 200 && !pad.isPlaying() && !buttonOf(pad)->isChecked())
            break;
    }
    return {loudest, quietest};
}

// Replaces the file at `path` with `data`: "replace" writes another file and renames it over (as most
// editors save), "rewrite" writes into the same file, "delete" removes it, "cut" truncates it in place.
static bool changeFile(const QString &path, const QString &how, const kvdtest::AudioData &data)
{
    if (how == QLatin1String("delete"))
        return QFile::remove(path);
    if (how == QLatin1String("cut")) {
        QFile file(path);
        return file.resize(file.size() / 3);
    }
    if (how == QLatin1String("replace")) {
        const QString other = path + QStringLiteral(".new.wav");
        return kvdtest::writeWav(other, data, kvdtest::SampleFormat::Float32) && QFile::remove(path)
            && QFile::rename(other, path);
    }
    // Rewritten in place: same file, new content (and a later modification time).
    const QString other = path + QStringLiteral(".new.wav");
    if (!kvdtest::writeWav(other, data, kvdtest::SampleFormat::Float32))
        return false;
    QFile in(other);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = in.readAll();
    const bool ok = out.write(bytes) == bytes.size() && out.resize(bytes.size());
    out.close();
    QFile::remove(other);
    // A file system that keeps only whole seconds would hide the change: move the time on.
    return ok && out.open(QIODevice::ReadWrite)
        && out.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
}

QStringList TestPadPlayback::logLines()
{
    return kvdtest::eventLogMessages();
}

void TestPadPlayback::playsToTheEnd_data()
{
    QTest::addColumn<kvdtest::SampleFormat>("format");
    QTest::addColumn<int>("channels");
    QTest::newRow("float stereo") << kvdtest::SampleFormat::Float32 << 2;
    // Whatever the file holds, the pad meters what it plays.
    QTest::newRow("16-bit mono") << kvdtest::SampleFormat::Int16 << 1;
}

void TestPadPlayback::playsToTheEnd()
{
    QFETCH(kvdtest::SampleFormat, format);
    QFETCH(int, channels);
    const QString path = file(QStringLiteral("end-%1.wav").arg(channels), kvdtest::sine(440, 300, 0.5, channels, Rate),
                              format);
    SoundButton pad;
    QVERIFY(load(pad, path));
    QSignalSpy stopped(&pad, &SoundButton::audioPlaybackStopped);
    QSignalSpy finished(&pad, &SoundButton::audioPlaybackFinished);
    QSignalSpy levels(&pad, &SoundButton::audioPeakChanged);

    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    render(200);
    QVERIFY(buttonOf(pad)->isChecked());
    QVERIFY(pad.progress() > 0.3f && pad.progress() < 0.9f);
    render(300);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 2000);
    QVERIFY(!buttonOf(pad)->isChecked());
    QCOMPARE(logLines(), (QStringList{QStringLiteral("[Info]\tStart playing \"%1\"").arg(path),
                                      QStringLiteral("[Info]\tSong ended normally \"%1\"").arg(path)}));
    // What it played was metered: a sine at half scale peaks near -6 dB.
    QVERIFY(levels.count() > 0);
    const QList<QVariant> middle = levels.at(levels.count() / 2);
    const float peak = middle.at(0).toFloat();
    QVERIFY2(peak > -7.0f && peak < -5.0f, qPrintable(QString::number(peak)));
    QVERIFY(qAbs(middle.at(1).toFloat() - peak) < 0.01f);
}

void TestPadPlayback::manualStopWritesOneLine()
{
    const QString path = file(QStringLiteral("manual.wav"), kvdtest::sine(440, 1000, 0.5, 2, Rate));
    SoundButton pad;
    QVERIFY(load(pad, path));
    QSignalSpy stopped(&pad, &SoundButton::audioPlaybackStopped);
    QSignalSpy finished(&pad, &SoundButton::audioPlaybackFinished);

    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    render(200);
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(stopped.count(), 1, 2000);
    render(1200);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(logLines(), (QStringList{QStringLiteral("[Info]\tStart playing \"%1\"").arg(path),
                                      QStringLiteral("[Info]\tPlayer manually stopped \"%1\"").arg(path)}));
}

void TestPadPlayback::timesFollowWhatIsHeard_data()
{
    // A 15 s file; each row plays it its way and then reads the info line.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("shown");
    QTest::newRow("loaded") << QString() << QStringLiteral("Dur.: 00:15 | In: 00:00 | Out: 00:15");
    QTest::newRow("playing") << QStringLiteral("start 2500") << QStringLiteral("Dur.: 00:15 | In: 00:02 | Out: 00:13");
    QTest::newRow("stopped") << QStringLiteral("start 2500 stop")
                             << QStringLiteral("Dur.: 00:15 | In: 00:00 | Out: 00:15");
    QTest::newRow("started again") << QStringLiteral("start 2500 stop start 1500")
                                   << QStringLiteral("Dur.: 00:15 | In: 00:01 | Out: 00:14");
    QTest::newRow("second loop pass") << QStringLiteral("loop start 17500")
                                      << QStringLiteral("Dur.: 00:15 | In: 00:02 | Out: 00:13");
    QTest::newRow("paused") << QStringLiteral("start 2500 pause 1000")
                            << QStringLiteral("Dur.: 00:15 | In: 00:02 | Out: 00:13");
    QTest::newRow("resumed") << QStringLiteral("start 2500 pause 1000 resume 1000")
                             << QStringLiteral("Dur.: 00:15 | In: 00:03 | Out: 00:12");
    QTest::newRow("last seconds in tenths") << QStringLiteral("start 11725")
                                            << QStringLiteral("Dur.: 00:15 | In: 00:11 | Out: 00:03.3");
    QTest::newRow("finished") << QStringLiteral("start 16000")
                              << QStringLiteral("Dur.: 00:15 | In: 00:15 | Out: 00:00");
    QTest::newRow("finished, started again") << QStringLiteral("start 16000 start 1500")
                                             << QStringLiteral("Dur.: 00:15 | In: 00:01 | Out: 00:14");
}

void TestPadPlayback::timesFollowWhatIsHeard()
{
    QFETCH(QString, script);
    QFETCH(QString, shown);
    static const QString path = file(QStringLiteral("times.wav"), kvdtest::sine(440, 15000, 0.5, 2, Rate));
    SoundButton pad;
    pad.resize(400, 120); // the whole line on one line
    QVERIFY(load(pad, path));
    auto *player = pad.findChild<AudioPlayer *>(QStringLiteral("player"));
    QVERIFY(player);
    for (const QString &word : script.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const int ms = word.toInt(&isNumber);
        if (isNumber)
            render(ms);
        else if (word == QLatin1String("start") || word == QLatin1String("stop"))
            QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
        else if (word == QLatin1String("loop"))
            pad.setLoop(true);
        else if (word == QLatin1String("pause"))
            player->pause();
        else if (word == QLatin1String("resume"))
            player->play();
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE_WITH_TIMEOUT(pad.infoText(), shown, 2000);
}

void TestPadPlayback::loopOffStopsAtTheEndOfThePass()
{
    const QString path = file(QStringLiteral("loop.wav"), kvdtest::sine(440, 300, 0.5, 2, Rate));
    SoundButton pad;
    QVERIFY(load(pad, path));
    pad.setLoop(true);
    QSignalSpy stopped(&pad, &SoundButton::audioPlaybackStopped);

    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    render(450); // half way through the second pass
    QVERIFY(buttonOf(pad)->isChecked());
    QCOMPARE(stopped.count(), 0);
    pad.setLoop(false);
    int played = 450;
    while (stopped.isEmpty() && played < 2000) {
        render(10);
        played += 10;
    }
    QCOMPARE(stopped.count(), 1);
    // It stopped where the second pass ends, not at once and not a pass later.
    QVERIFY2(played >= 580 && played <= 700, qPrintable(QString::number(played)));
    QVERIFY(!buttonOf(pad)->isChecked());
    render(500);
    QCOMPARE(stopped.count(), 1);
}

void TestPadPlayback::waveformComesFromTheLoadPass()
{
    // 2200 ms: slices of 10 ms; the loudest frame at 105 ms falls in slice 10.
    kvdtest::AudioData data = kvdtest::stereoConstant(0.2f, 0.2f, 2200, Rate);
    data.samples[(105 * Rate / 1000) * 2] = 0.8f;
    const QString path = file(QStringLiteral("click.wav"), data);
    SoundButton pad;
    QVERIFY(load(pad, path));
    const QList<float> waveform = pad.waveform();
    QCOMPARE(waveform.size(), 220);
    QCOMPARE(waveform.at(10), 1.0f);
    QVERIFY(qAbs(waveform.at(100) - 0.25f) < 0.01f);
    // The pad's generator made no decode of its own: it has no decoder at all.
    QVERIFY(!pad.findChild<QAudioDecoder *>(QStringLiteral("waveformDecoder")));
}

void TestPadPlayback::fileWithoutSoundSaysWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("padText");
    QTest::addColumn<QString>("logLine"); // the warning written for it

    QTest::newRow("text") << "junk.wav" << QByteArray() << "NOT AN AUDIO FILE"
                          << "Audio file not playable \"%1\": the file is not audio";
    QTest::newRow("damaged") << "cut.wav" << QByteArray("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\1\0", 22)
                             << "DAMAGED AUDIO FILE"
                             << "Audio file not playable \"%1\": the file's audio header is damaged";
    QTest::newRow("empty") << "empty.wav" << QByteArray("") << "EMPTY FILE"
                           << "Audio file not playable \"%1\": the file is empty";
    QTest::newRow("missing") << "gone.wav" << QByteArray() << "FILE MISSING" << "Audio file missing \"%1\"";
}

// Each way a file can give no sound is told apart on the pad and in the event log.
void TestPadPlayback::fileWithoutSoundSaysWhy()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, padText);
    QFETCH(QString, logLine);
    const QString path = m_dir.filePath(name);
    const bool missing = padText == QLatin1String("FILE MISSING");
    if (name == QLatin1String("junk.wav")) {
        QVERIFY(kvdtest::writeJunk(path)); // text, whatever the name says
    } else if (!missing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    SoundButton pad;
    QVERIFY(!load(pad, path));
    QVERIFY(pad.isWaveformError());
    QCOMPARE(pad.padMessage(), padText);
    QCOMPARE(logLines().count(QStringLiteral("[Warning]\t") + logLine.arg(path)), 1);
    QCOMPARE(pad.filePath(), path);
    // A file that is there stays on the pad, which can still be clicked; a missing one cannot.
    QCOMPARE(pad.hasMedia(), !missing);
    QCOMPARE(buttonOf(pad)->isEnabled(), !missing);
    if (!missing) {
        // But it is not started: a click writes one warning line and the clock does not run. The tool
        // tip says why.
        QVERIFY(pad.isUndecodable());
        QVERIFY2(pad.toolTip().endsWith(QLatin1Char('\n') + pad.undecodableReason()), qPrintable(pad.toolTip()));
        QCOMPARE(pad.undecodableReason().toLower(), logLine.section(QStringLiteral(": "), -1).toLower());
        const qsizetype before = logLines().size();
        QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
        QVERIFY(!buttonOf(pad)->isChecked());
        render(200);
        QVERIFY(!pad.isPlaying());
        QCOMPARE(pad.infoText(), QString()); // no duration, no running clock
        const QStringList added = logLines().mid(before);
        QCOMPARE(added, QStringList{QStringLiteral("[Warning]\tPad not started, its file cannot be played \"%1\": %2")
                                        .arg(path, pad.undecodableReason())});
    }

    // The next file that plays clears the message.
    QVERIFY(load(pad, file(QStringLiteral("after-%1").arg(name), kvdtest::sine(440, 200, 0.5, 2, Rate))));
    QVERIFY(pad.padMessage().isEmpty());
}

void TestPadPlayback::whatIsNotARegularFileIsRefused_data()
{
    QTest::addColumn<QString>("kind");
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO") << QStringLiteral("fifo");
    QTest::newRow("device") << QStringLiteral("device");
#endif
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestPadPlayback::whatIsNotARegularFileIsRefused()
{
    QFETCH(QString, kind);
    const QString path = m_dir.filePath(kind + QStringLiteral(".wav"));
#ifdef Q_OS_UNIX
    if (kind == QLatin1String("fifo"))
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else if (kind == QLatin1String("device"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
#endif
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    SoundButton pad;
    pad.setSource(path);
    QTRY_VERIFY_WITH_TIMEOUT(pad.isWaveformError(), 3000);
    QVERIFY(!pad.isWaveformReady());
}

void TestPadPlayback::fileChangedBeforePlayIsLoadedAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("replaced by another file") << QStringLiteral("replace");
    QTest::newRow("rewritten in place") << QStringLiteral("rewrite");
    QTest::newRow("deleted") << QStringLiteral("delete");
}

void TestPadPlayback::fileChangedBeforePlayIsLoadedAgain()
{
    QFETCH(QString, how);
    // Quiet and long (streamed past its first second), then loud and shorter.
    const QString path = file(QStringLiteral("changed-%1.wav").arg(how), kvdtest::stereoConstant(0.2f, 0.2f, 5000, Rate));
    SoundButton pad;
    QVERIFY(load(pad, path));
    QVERIFY(changeFile(path, how, kvdtest::stereoConstant(0.6f, 0.6f, 2500, Rate)));

    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    if (how == QLatin1String("deleted") || how == QLatin1String("delete")) {
        // Nothing sounds; the pad says the file is missing.
        QVERIFY(!pad.isPlaying());
        QVERIFY(!buttonOf(pad)->isChecked());
        QVERIFY(pad.isWaveformError());
        QCOMPARE(pad.padMessage(), audioFilePadText(AudioFileProblem::Missing));
        QCOMPARE(logLines(), QStringList{QStringLiteral("[Warning]\tAudio file missing \"%1\"").arg(path)});
        return;
    }
    // The pad loads the file again and shows it loading; it sounds once the new start is decoded.
    QVERIFY(!pad.isWaveformReady());
    QTRY_VERIFY_WITH_TIMEOUT(pad.isWaveformReady(), 10000);
    const QPair<float, float> levels = renderLevels(pad, 5000);
    // Only the new file was heard, whole: never the old start before the new rest.
    QVERIFY2(qAbs(levels.first - 0.6f) < 0.01f && qAbs(levels.second - 0.6f) < 0.01f,
             qPrintable(QStringLiteral("%1 .. %2").arg(levels.second).arg(levels.first)));
    QTRY_VERIFY_WITH_TIMEOUT(!pad.isPlaying(), 2000);
    QCOMPARE(logLines(), (QStringList{QStringLiteral("[Info]\tStart playing \"%1\"").arg(path),
                                      QStringLiteral("[Info]\tSong ended normally \"%1\"").arg(path)}));
}

void TestPadPlayback::fileChangedWhilePlayingEndsThePad_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("loop");
    QTest::newRow("cut in place") << QStringLiteral("cut") << false;
    QTest::newRow("rewritten in place") << QStringLiteral("rewrite") << false;
    QTest::newRow("replaced while looping") << QStringLiteral("replace") << true;
    QTest::newRow("deleted while looping") << QStringLiteral("delete") << true;
}

void TestPadPlayback::fileChangedWhilePlayingEndsThePad()
{
    QFETCH(QString, how);
    QFETCH(bool, loop);
    const QString path = file(QStringLiteral("playing-%1.wav").arg(how), kvdtest::stereoConstant(0.2f, 0.2f, 6000, Rate));
    SoundButton pad;
    QVERIFY(load(pad, path));
    if (loop)
        pad.setLoop(true);
    QSignalSpy finished(&pad, &SoundButton::audioPlaybackFinished);
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    render(1500);
    QVERIFY(pad.isPlaying());
    QVERIFY(changeFile(path, how, kvdtest::stereoConstant(0.6f, 0.6f, 6000, Rate)));

    // The pad ends, never stays "playing" in silence; the new content never sounds.
    const QPair<float, float> levels = renderLevels(pad, 20000);
    QVERIFY(!pad.isPlaying());
    QVERIFY(!buttonOf(pad)->isChecked());
    QVERIFY2(levels.first < 0.21f, qPrintable(QString::number(levels.first)));
    QCOMPARE(finished.count(), 0);
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), QStringLiteral("[Info]\tStart playing \"%1\"").arg(path));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("[Warning]\tAudio file interrupted \"%1\"").arg(path)),
             qPrintable(lines.at(1)));
}

void TestPadPlayback::swapDuringTheLoadKeepsBothWaveforms()
{
    kvdtest::AudioData clicked = kvdtest::stereoConstant(0.2f, 0.2f, 2200, Rate);
    clicked.samples[(105 * Rate / 1000) * 2] = 0.8f;
    const QString loud = file(QStringLiteral("swap-click.wav"), clicked);
    const QString quiet = file(QStringLiteral("swap-flat.wav"), kvdtest::stereoConstant(0.3f, 0.3f, 1000, Rate));
    SoundButton a;
    SoundButton b;
    a.setSource(loud);
    b.setSource(quiet);
    // At once, before either load has reported anything.
    QVERIFY(SoundButton::swapPadContents(&a, &b));
    QCOMPARE(a.filePath(), quiet);
    QCOMPARE(b.filePath(), loud);
    QTRY_VERIFY_WITH_TIMEOUT(a.isWaveformReady() && b.isWaveformReady(), 10000);
    QCOMPARE(b.waveform().at(10), 1.0f); // the clicked file's shape went with it
    QVERIFY(qAbs(b.waveform().at(100) - 0.25f) < 0.01f);
    QCOMPARE(a.waveform(), QList<float>(220, 1.0f));
    // Each file was decoded once, by its player: neither generator decoded on its own.
    for (SoundButton *pad : {&a, &b})
        QVERIFY(!pad->findChild<QAudioDecoder *>(QStringLiteral("waveformDecoder")));
}

void TestPadPlayback::pressedBeforeItsStartIsDecoded_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::newRow("starts the moment it can") << false;
    QTest::newRow("refuses, as set") << true;
}

// A pad whose decoded start was let go (its board not shown lately) is pressed: by default it says it
// is loading and then sounds from its first frame; with the refusal set it stays silent and says why
// once in the log, while a pad that can sound at once still starts.
void TestPadPlayback::pressedBeforeItsStartIsDecoded()
{
    QFETCH(bool, refuse);
    QCOMPARE(LoadingStartRule::refuses(), false); // off unless the operator turns it on
    LoadingStartRule::setRefuses(refuse);
    const QString path = file(QStringLiteral("hidden.wav"), kvdtest::stereoConstant(0.5f, 0.5f, 2000, Rate));
    SoundButton pad;
    pad.setHeadWanted(false);
    QVERIFY(load(pad, path));
    AudioPlayer *player = pad.findChild<AudioPlayer *>();
    QVERIFY(player);
    QTRY_VERIFY(!player->hasDecodedStart());

    const qsizetype before = logLines().size();
    QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
    const QStringList added = logLines().mid(before);
    if (refuse) {
        QVERIFY(!buttonOf(pad)->isChecked());
        QVERIFY(!pad.isStartPending());
        QCOMPARE(added, QStringList{QStringLiteral("[Warning]\tPad not started, its file is still loading \"%1\"").arg(path)});
        const QVector<float> out = m_engine->render(Rate / 5);
        QVERIFY(std::all_of(out.cbegin(), out.cend(), [](float v) { return v == 0.0f; }));
        QVERIFY(!pad.isPlaying());
    } else {
        QVERIFY(buttonOf(pad)->isChecked());
        QVERIFY(pad.isStartPending());
        QCOMPARE(added, QStringList{QStringLiteral("[Info]\tStart playing \"%1\"").arg(path)});
        QTRY_VERIFY_WITH_TIMEOUT(!pad.isStartPending(), 10000);
        const QVector<float> out = m_engine->render(Rate / 10);
        QVERIFY(std::fabs(out.at(0) - 0.5f) < 0.01f); // from its first frame
        QVERIFY(pad.isPlaying());
        QTest::mouseClick(buttonOf(pad), Qt::LeftButton);
        render(100);
    }

    // A pad whose start is in memory starts at once either way.
    const QString ready = file(QStringLiteral("ready.wav"), kvdtest::stereoConstant(0.25f, 0.25f, 2000, Rate));
    SoundButton shown;
    QVERIFY(load(shown, ready));
    QTRY_VERIFY(shown.findChild<AudioPlayer *>()->hasDecodedStart());
    QTest::mouseClick(buttonOf(shown), Qt::LeftButton);
    QVERIFY(buttonOf(shown)->isChecked());
    QVERIFY(!shown.isStartPending());
    const QVector<float> out = m_engine->render(Rate / 10);
    QVERIFY(std::fabs(out.at(0) - 0.25f) < 0.01f);
    QVERIFY(shown.isPlaying());
    QTest::mouseClick(buttonOf(shown), Qt::LeftButton);
    render(100);
}

KAVADECK_TEST_MAIN(TestPadPlayback)
#include "tst_padplayback.moc"
