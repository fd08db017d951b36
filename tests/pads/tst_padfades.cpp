/*
 * Presses real pads and boards as a user would, moves an offline engine on by set numbers of
 * milliseconds, and then checks playback state, signals and the event log. One engine, made before
 * the first case, serves every case, while the sandbox is made anew for each. A case writes its
 * WAV files, loads them and waits for their waveforms before it presses anything, because
 * durations and progress depend on a file that has been read. After that the order is press,
 * render, check: the rendered times add up, and each case compares that sum with its fades and
 * lengths.
 */
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "OfflineAudio.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioEngine.h"
#include "boards/SoundBoard.h"
#include "log/EventLog.h"
#include "pads/SoundButton.h"
#include "playlists/Playlist.h"

// A pad's gain, fades and trim as the operator meets them, and Stop All and the playlist hand-over on a
// board, rendered offline so that the test decides how much time passes.
class TestPadFades : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void stopFadesOutAndASecondStopCuts();
    void fadeOutEndsAsAStop();
    void trimCountsWithinItsPart();
    void settingsAreClampedAndFollowTheSound();
    void newFileKeepsGainAndFadesAndPlaysWhole();
    void stopAllFadesEveryPadAndStopsThePlaylist();
    void secondStopAllCuts();
    void playlistStepsCrossfade();
    void playlistPressDuringTheFadeCuts();

private:
    // Gives an empty string when the WAV cannot be written; the caller has to notice.
    QString file(const QString &name, int durationMs);
    bool load(SoundButton &pad, const QString &path);
    void render(int ms);
    static QStringList logLines();
    // The children are asked for before the lookup by object name, because findChild() gives null
    // for a child that does not exist and the callers use the result directly.
    static QPushButton *buttonOf(SoundButton *pad)
    {
        pad->ensureChildren();
        return pad->findChild<QPushButton *>(QStringLiteral("button"));
    }

    // Engine and generated files share this rate, so a millisecond is 8 frames in both.
    static constexpr int Rate = 8000;
    AudioEngine *m_engine = nullptr;
    // Lives from init() to cleanup() and is null between cases, so the log lines of one case do
    // not count in the next.
    kvdtest::Sandbox *m_sandbox = nullptr;
    // Outlives the single cases, so their files lie side by side here; a new case needs file names
    // of its own.
    QTemporaryDir m_dir;
};

void TestPadFades::initTestCase()
{
    AudioEngine::Options options;
    options.sampleRate = Rate;
    options.decodeTimeoutMs = 5000;
    m_engine = AudioEngine::createOffline(options);
    // When a check fails in initTestCase(), Qt Test runs none of the cases, so render() is not
    // reached with a null engine.
    QVERIFY(m_engine);
}

void TestPadFades::init()
{
    m_sandbox = new kvdtest::Sandbox;
}

void TestPadFades::cleanup()
{
    render(50); // whatever the case left sounding is let go of before its pads go
    // Deleted only after the render above, so the sandbox is still there while the last sound is
    // processed.
    delete m_sandbox;
    m_sandbox = nullptr;
}

QString TestPadFades::file(const QString &name, int durationMs)
{
    const QString path = m_dir.filePath(name);
    return kvdtest::writeWav(path, kvdtest::sine(440, durationMs, 0.5, 2, Rate), kvdtest::SampleFormat::Float32)
        ? path
        : QString();
}

bool TestPadFades::load(SoundButton &pad, const QString &path)
{
    pad.setSource(path);
    // The wait ends on an error as well as on success, so a broken file fails at once and not
    // after 10 s. The conditions after it then tell the two apart, and also refuse a file without
    // length.
    return QTest::qWaitFor([&] { return pad.isWaveformReady() || pad.isWaveformError(); }, 10000)
        && pad.isWaveformReady() && pad.fileDurationMs() > 0;
}

void TestPadFades::render(int ms)
{
    kvdtest::renderOffline(m_engine, ms);
}

QStringList TestPadFades::logLines()
{
    return kvdtest::eventLogMessages();
}

// The first press starts the pad, the second begins a fade of 1000 ms, and the third comes 200 ms
// into that fade, when 800 ms are still left.
void TestPadFades::stopFadesOutAndASecondStopCuts()
{
    const QString path = file(QStringLiteral("fade.wav"), 3000);
    SoundButton pad;
    QVERIFY(load(pad, path));
    PadSettings settings;
    settings.fadeOutMs = 1000;
    pad.setPadSettings(settings);
    QSignalSpy stopped(&pad, &SoundButton::audioPlaybackStopped);

    QTest::mouseClick(buttonOf(&pad), Qt::LeftButton);
    render(200);
    QTest::mouseClick(buttonOf(&pad), Qt::LeftButton);
    render(200);
    // Fading: still sounding, shown unchecked, and it says so.
    QVERIFY(pad.isPlaying());
    QVERIFY(pad.isFading());
    QVERIFY(!buttonOf(&pad)->isChecked());
    // The signal belongs to the end of the fade, not to the press that begins it.
    QCOMPARE(stopped.count(), 0);
    // The second press cuts, and does not start it again.
    QTest::mouseClick(buttonOf(&pad), Qt::LeftButton);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!pad.isPlaying());
    QVERIFY(!pad.isFading());
    QVERIFY(!buttonOf(&pad)->isChecked());
    // Time goes on after the cut to show that the pad does not come back by itself.
    render(300);
    QVERIFY(!pad.isPlaying());
    // The whole log is compared: three presses give one start line and one stop line, so the press
    // that begins the fade and the one that cuts it count as a single stop.
    QCOMPARE(logLines(), (QStringList{QStringLiteral("[Info]\tStart playing \"%1\"").arg(path),
                                      QStringLiteral("[Info]\tPlayer manually stopped \"%1\"").arg(path)}));
}

void TestPadFades::fadeOutEndsAsAStop()
{
    const QString path = file(QStringLiteral("fade-end.wav"), 3000);
    SoundButton pad;
    QVERIFY(load(pad, path));
    PadSettings settings;
    settings.fadeOutMs = 300;
    pad.setPadSettings(settings);
    QSignalSpy stopped(&pad, &SoundButton::audioPlaybackStopped);
    QSignalSpy finished(&pad, &SoundButton::audioPlaybackFinished);
    QTest::mouseClick(buttonOf(&pad), Qt::LeftButton);
    render(100);
    QTest::mouseClick(buttonOf(&pad), Qt::LeftButton);
    // 250 ms into a fade of 300 ms the pad must still sound; the next 100 ms bring it to 350 ms,
    // past the end.
    render(250);
    QVERIFY(pad.isPlaying());
    render(100);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(finished.count(), 0); // a stop, not the end of the song
    QVERIFY(!pad.isFading());
    // One line for the start and one for the stop, the same as when a press cuts the fade.
    QCOMPARE(logLines().size(), 2);
}

void TestPadFades::trimCountsWithinItsPart()
{
    const QString path = file(QStringLiteral("trim.wav"), 3000);
    SoundButton pad;
    QVERIFY(load(pad, path));
    PadSettings settings;
    settings.startMs = 1000;
    settings.endMs = 2000;
    // Set after the load, because a new file puts the start and end points back to 0.
    pad.setPadSettings(settings);
    // The part from 1000 to 2000 ms lasts 1 s, although the file lasts 3 s.
    QCOMPARE(pad.durationSeconds(), 1);
    pad.ensureChildren();
    QVERIFY(pad.findChild<QLabel *>(QStringLiteral("infoLabel"))->text().startsWith(QStringLiteral("Dur.: 00:01")));
    QSignalSpy finished(&pad, &SoundButton::audioPlaybackFinished);
    QTest::mouseClick(buttonOf(&pad), Qt::LeftButton);
    render(500);
    // 500 ms into a part of 1000 ms is a progress of 0.5, with 0.1 allowed on each side.
    QVERIFY2(pad.progress() > 0.4f && pad.progress() < 0.6f, qPrintable(QString::number(pad.progress())));
    // Brings the total to 950 ms, just before the part's end; the 150 ms after it go to 1100 ms,
    // just past.
    render(450);
    QVERIFY(pad.isPlaying());
    render(150);
    QCOMPARE(finished.count(), 1); // at its end point, a second after it began, not at the file's end

    // Looping: the second pass starts at the start point again, so the band comes back near 0.
    pad.setLoop(true);
    QTest::mouseClick(buttonOf(&pad), Qt::LeftButton);
    // One whole pass of 1000 ms and 300 ms of the next, so progress should be near 0.3.
    render(1300);
    QVERIFY(pad.isPlaying());
    QVERIFY2(pad.progress() > 0.2f && pad.progress() < 0.45f, qPrintable(QString::number(pad.progress())));
    // Still the 1 from the first run: going round the loop does not count as finishing.
    QCOMPARE(finished.count(), 1);
}

void TestPadFades::settingsAreClampedAndFollowTheSound()
{
    SoundButton a, b;
    QVERIFY(load(a, file(QStringLiteral("swap-a.wav"), 500)));
    QVERIFY(load(b, file(QStringLiteral("swap-b.wav"), 500)));
    PadSettings wild;
    wild.gainDb = 40.0;
    wild.fadeInMs = -5;
    wild.fadeOutMs = 99999;
    wild.startMs = 300;
    wild.endMs = 200; // before the start: the file's end
    // The pad keeps corrected values: 40 dB becomes 12, -5 ms becomes 0 and 99999 ms becomes
    // 10000. The end of 200 ms lies before the start of 300 ms and becomes 0, which means the
    // file's end, while the start itself stays.
    a.setPadSettings(wild);
    const PadSettings set = a.padSettings();
    QCOMPARE(set.gainDb, 12.0);
    QCOMPARE(set.fadeInMs, 0);
    QCOMPARE(set.fadeOutMs, 10000);
    QCOMPARE(set.startMs, qint64(300));
    QCOMPARE(set.endMs, qint64(0));

    // Read before the swap, since afterwards pad a answers with the other file.
    const QString fileOfA = a.filePath();
    QVERIFY(SoundButton::swapPadContents(&a, &b));
    QCOMPARE(b.filePath(), fileOfA);
    QCOMPARE(b.padSettings(), set);
    // Pad b never had settings of its own, so the defaults come over with its sound.
    QCOMPARE(a.padSettings(), PadSettings());
    QCOMPARE(b.durationSeconds(), 1); // 200 ms of 500 play
}

void TestPadFades::newFileKeepsGainAndFadesAndPlaysWhole()
{
    SoundButton pad;
    QVERIFY(load(pad, file(QStringLiteral("first.wav"), 3000)));
    PadSettings settings;
    settings.gainDb = -6.5;
    settings.fadeInMs = 200;
    settings.fadeOutMs = 700;
    settings.startMs = 500;
    settings.endMs = 1500;
    pad.setPadSettings(settings);
    // The old end point of 1500 ms would fit into this file of 2000 ms, so the zeros below show a
    // real reset and not a correction of the range.
    QVERIFY(load(pad, file(QStringLiteral("second.wav"), 2000)));
    const PadSettings after = pad.padSettings();
    QCOMPARE(after.gainDb, -6.5);
    QCOMPARE(after.fadeInMs, 200);
    QCOMPARE(after.fadeOutMs, 700);
    QCOMPARE(after.startMs, qint64(0));
    QCOMPARE(after.endMs, qint64(0));
    QCOMPARE(pad.durationSeconds(), 2);
}

void TestPadFades::stopAllFadesEveryPadAndStopsThePlaylist()
{
    SoundBoard board;
    board.ensureGridSize(2, 2);
    const QString path = file(QStringLiteral("all.wav"), 5000);
    for (int c = 0; c < 2; ++c)
        QVERIFY(load(*board.buttonAt(0, c), path));
    QVERIFY(load(*board.buttonAt(1, 0), path));
    QVERIFY(load(*board.buttonAt(1, 1), path));
    Playlist playlist;
    // After the empty first field come the row, the column and the position counted from 1. Both
    // steps lie in the lower row, so the upper two pads are outside the playlist.
    playlist.entries = {{QString(), 1, 0, 1}, {QString(), 1, 1, 2}};
    board.setPlaylists({playlist});
    QSignalSpy stopped(board.buttonAt(0, 0), &SoundButton::audioPlaybackStopped);

    QTest::mouseClick(buttonOf(board.buttonAt(0, 0)), Qt::LeftButton);
    QTest::mouseClick(buttonOf(board.buttonAt(0, 1)), Qt::LeftButton);
    QTest::mouseClick(buttonOf(board.buttonAt(1, 0)), Qt::LeftButton); // the playlist's first step
    render(100);
    QVERIFY(board.isPlaylistRunning());
    QVERIFY(board.buttonAt(1, 1)->isQueued());

    // These pads were given no fade of their own, so the 300 ms come from this call. The playlist
    // and its queued mark end at once, while the three sounds fade.
    board.stopAll(300);
    QVERIFY(!board.isPlaylistRunning());
    QVERIFY(!board.buttonAt(1, 1)->isQueued());
    for (SoundButton *pad : {board.buttonAt(0, 0), board.buttonAt(0, 1), board.buttonAt(1, 0)}) {
        QVERIFY(pad->isPlaying());
        QVERIFY(pad->isFading());
    }
    render(400);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c)
            QVERIFY(!board.buttonAt(r, c)->isPlaying());
    }
    QCOMPARE(stopped.count(), 1);
    render(5000); // the playlist's next step never comes
    QVERIFY(!board.buttonAt(1, 1)->isPlaying());
    // One stop line for each pad the operator had started (the playlist's step included).
    QCOMPARE(logLines().filter(QStringLiteral("Player manually stopped")).size(), 3);
}

void TestPadFades::secondStopAllCuts()
{
    SoundBoard board;
    board.ensureGridSize(1, 2);
    const QString path = file(QStringLiteral("cut.wav"), 5000);
    QVERIFY(load(*board.buttonAt(0, 0), path));
    QVERIFY(load(*board.buttonAt(0, 1), path));
    QTest::mouseClick(buttonOf(board.buttonAt(0, 0)), Qt::LeftButton);
    QTest::mouseClick(buttonOf(board.buttonAt(0, 1)), Qt::LeftButton);
    render(100);
    // Long enough that the pads would still be fading for 1900 ms when the second call comes.
    board.stopAll(2000);
    render(100);
    QVERIFY(board.buttonAt(0, 0)->isFading() && board.buttonAt(0, 1)->isFading());
    board.stopAll(2000);
    // Checked without rendering in between: the cut takes effect within the call.
    QVERIFY(!board.buttonAt(0, 0)->isPlaying());
    QVERIFY(!board.buttonAt(0, 1)->isPlaying());
    QCOMPARE(logLines().filter(QStringLiteral("Player manually stopped")).size(), 2); // once each
}

void TestPadFades::playlistStepsCrossfade()
{
    SoundBoard board;
    board.ensureGridSize(1, 3);
    for (int c = 0; c < 3; ++c)
        QVERIFY(load(*board.buttonAt(0, c), file(QStringLiteral("step%1.wav").arg(c), 1000)));
    Playlist playlist;
    playlist.entries = {{QString(), 0, 0, 1}, {QString(), 0, 1, 2}, {QString(), 0, 2, 3}};
    // Negative means overlap: with files of 1000 ms the steps start at 0, 600 and 1200 ms and end
    // at 1000, 1600 and 2200 ms.
    playlist.crossfade = -400;
    board.setPlaylists({playlist});
    QList<SoundButton *> finished;
    for (int c = 0; c < 3; ++c) {
        SoundButton *pad = board.buttonAt(0, c);
        connect(pad, &SoundButton::audioPlaybackFinished, this, [&finished, pad] { finished.append(pad); });
    }
    // Qt Test fails the case if this message never comes, so the line also checks that the
    // playlist reports its end.
    QTest::ignoreMessage(QtDebugMsg, "PLAYLIST END P 1");

    QTest::mouseClick(buttonOf(board.buttonAt(0, 0)), Qt::LeftButton);
    render(500);
    QVERIFY(board.buttonAt(0, 0)->isPlaying());
    QVERIFY(!board.buttonAt(0, 1)->isPlaying());
    render(200); // 700 ms: the second step has started, 400 ms before the first ends
    QVERIFY(board.buttonAt(0, 0)->isPlaying());
    QVERIFY(board.buttonAt(0, 1)->isPlaying());
    render(400); // the first has ended; its end starts nothing of its own
    QVERIFY(!board.buttonAt(0, 0)->isPlaying());
    QVERIFY(board.buttonAt(0, 1)->isPlaying());
    QVERIFY(!board.buttonAt(0, 2)->isPlaying());
    render(300); // 1400 ms: the third joins 400 ms before the second's end at 1600 ms
    QVERIFY(board.buttonAt(0, 2)->isPlaying());
    render(1200);
    QVERIFY(!board.isPlaylistRunning());
    // Each step finishes once and in order, so an overlapped step still ends as a finish.
    QCOMPARE(finished, (QList<SoundButton *>{board.buttonAt(0, 0), board.buttonAt(0, 1), board.buttonAt(0, 2)}));
}

void TestPadFades::playlistPressDuringTheFadeCuts()
{
    SoundBoard board;
    board.ensureGridSize(1, 2);
    for (int c = 0; c < 2; ++c)
        QVERIFY(load(*board.buttonAt(0, c), file(QStringLiteral("press%1.wav").arg(c), 3000)));
    PadSettings settings;
    settings.fadeOutMs = 1000;
    // Only the first step gets a fade, which is the sound that the presses below meet.
    board.buttonAt(0, 0)->setPadSettings(settings);
    Playlist playlist;
    playlist.entries = {{QString(), 0, 0, 1}, {QString(), 0, 1, 2}};
    board.setPlaylists({playlist});
    // Pressing the pad of the second step starts the playlist at its first, so the other pad
    // sounds.
    QTest::mouseClick(buttonOf(board.buttonAt(0, 1)), Qt::LeftButton);
    render(200);
    QVERIFY(board.buttonAt(0, 0)->isPlaying());
    QTest::mouseClick(buttonOf(board.buttonAt(0, 1)), Qt::LeftButton); // stops the playlist: a fade
    QVERIFY(!board.isPlaylistRunning());
    QVERIFY(board.buttonAt(0, 0)->isFading());
    // This pad is a playlist step too, yet while it fades the press cuts it and does not start the
    // playlist again.
    QTest::mouseClick(buttonOf(board.buttonAt(0, 0)), Qt::LeftButton); // the second press cuts
    QVERIFY(!board.buttonAt(0, 0)->isPlaying());
    QVERIFY(!board.isPlaylistRunning());
    render(300);
    QVERIFY(!board.buttonAt(0, 0)->isPlaying() && !board.buttonAt(0, 1)->isPlaying());
}

// The class is declared in this .cpp file, so its moc output has to be included after it.
KAVADECK_TEST_MAIN(TestPadFades)
#include "tst_padfades.moc"
