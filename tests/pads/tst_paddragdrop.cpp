/*
 * Puts sounds on the pads of a small board, moves them by mouse drag, by hand-made drag events or
 * by a direct swap, and checks what each pad then holds and plays. Playback time passes only as
 * far as render() drives the offline engine, so positions can be compared with the milliseconds
 * rendered. A sound has to be loaded, with its waveform ready, before most tests go on. The engine
 * and the folder of sound files serve the whole run, while the sandbox and the board are new for
 * each test.
 */
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <memory>

#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "boards/SoundBoard.h"
#include "audio/AudioEngine.h"
#include "audio/AudioPlayer.h"
#include "pads/PadRegistry.h"
#include "pads/SoundButton.h"

// Dropping files and pads on pads. The pad-on-pad drags are real drags on a real X display; the
// engine renders offline, so the test decides how much of each sound has played.
class TestPadDragDrop : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    // QtTest runs init() and cleanup() around each test function and each of its data rows, so
    // pads and playlists do not carry over from one to the next.
    void init();
    void cleanup();

    void shortMoveStillClicks();
    void playingPadDraggedOntoEmptyPadKeepsSounding();
    void stoppedPadsArriveAtTheirPositions();
    void loopFollowsTheSound();
    void swapDuringTheLoadStillGivesTheWaveform();
    void playlistStepsFollowTheirSoundsOnOneBoard();
    void padsOfTwoBoardsLeavePlaylistsAlone();
    void runningPlaylistFollowsItsSound();
    void padDroppedOnItselfIsRefused();
    void payloadsNamingNoLivePadAreRefused_data();
    void payloadsNamingNoLivePadAreRefused();
    void foreignDataIsRefusedOnEnter();
    void onlyTheFirstDroppedFileIsUsed();
    void nonLocalUrlIsIgnored();
    void announcedButEmptyUrlListIsRefused();

private:
    QString wav(const QString &name, int durationMs);
    bool load(SoundButton *pad, const QString &path);
    void render(int ms);
    SoundButton *pad(int row, int column) const { return m_board->buttonAt(row, column); }
    static QPushButton *buttonOf(SoundButton *p)
    {
        // Has to come before the lookup, so that the button is there to be found.
        p->ensureChildren();
        return p->findChild<QPushButton *>(QStringLiteral("button"));
    }
    // Unlike buttonOf(), this lookup and the next do not ask the pad to create its children.
    // findChild() returns null for a missing one, and the tests use the result without checking
    // it.
    static AudioPlayer *playerOf(SoundButton *p) { return p->findChild<AudioPlayer *>(QStringLiteral("player")); }
    static QToolButton *child(SoundButton *p, const char *name) { return p->findChild<QToolButton *>(QLatin1String(name)); }
    static QString badgeOf(SoundButton *p);
    // Drags `from` onto `to` with the mouse, as the operator does.
    void dragWithMouse(SoundButton *from, SoundButton *to);
    // Delivers a drag of `mime` entering `to`'s button, then its drop; true when the drop was accepted.
    static bool dropOn(SoundButton *to, QMimeData *mime, bool *entered = nullptr);

    // Low, so that rendering is quick; 10 ms are 80 frames.
    static constexpr int Rate = 8000;
    AudioEngine *m_engine = nullptr;
    // Shared by all the tests, so a name used twice overwrites the earlier file.
    QTemporaryDir m_dir;
    std::unique_ptr<kvdtest::Sandbox> m_sandbox;
    // Declared after the sandbox and therefore destroyed before it, the same order as in
    // cleanup().
    std::unique_ptr<SoundBoard> m_board;
};

void TestPadDragDrop::initTestCase()
{
    AudioEngine::Options options;
    options.sampleRate = Rate;
    options.decodeTimeoutMs = 5000;
    m_engine = AudioEngine::createOffline(options);
    QVERIFY(m_engine);
}

void TestPadDragDrop::init()
{
    // The sandbox has to stand before the board is created within it.
    m_sandbox = std::make_unique<kvdtest::Sandbox>();
    m_board = std::make_unique<SoundBoard>();
    m_board->ensureGridSize(2, 2);
    m_board->resize(500, 400);
    m_board->show();
    // A real drag needs a window on the display; before it is exposed the mouse events could miss
    // it.
    QVERIFY(QTest::qWaitForWindowExposed(m_board.get()));
}

void TestPadDragDrop::cleanup()
{
    // The board goes first, while the sandbox it was made in still exists.
    m_board.reset();
    m_sandbox.reset();
}

QString TestPadDragDrop::wav(const QString &name, int durationMs)
{
    const QString path = m_dir.filePath(name);
    // The QtTest checks return without a value on failure and so do not fit a function that
    // returns a string; qFatal() ends the run instead.
    if (!kvdtest::writeWav(path, kvdtest::sine(440, durationMs, 0.5, 2, Rate), kvdtest::SampleFormat::Float32))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Starts the load and runs the event loop until the pad reports a waveform or an error, at most 10
// seconds. Waiting for either lets a failed load end at once; only a ready waveform gives true.
bool TestPadDragDrop::load(SoundButton *p, const QString &path)
{
    p->setSource(path);
    return QTest::qWaitFor([&] { return p->isWaveformReady() || p->isWaveformError(); }, 10000)
        && p->isWaveformReady();
}

// Advances the sound in steps of 10 ms and delivers the pending events after each, so that the
// pads keep up with the engine. A time that is not a multiple of 10 is rounded up: 455 renders 460
// ms.
void TestPadDragDrop::render(int ms)
{
    for (int done = 0; done < ms; done += 10) {
        m_engine->render(Rate / 100);
        QCoreApplication::processEvents();
    }
}

QString TestPadDragDrop::badgeOf(SoundButton *p)
{
    p->ensureChildren();
    auto *label = p->findChild<QLabel *>(QStringLiteral("playlistLabel"));
    // isHidden() tells whether the label itself was hidden, whatever its parents' state. A hidden
    // or missing label gives an empty string, the same as no badge.
    return label && !label->isHidden() ? label->text() : QString();
}

// The timers are set before the move that starts the drag, because that move does not return until
// the drag is over. Set afterwards, they would come too late to release the button.
void TestPadDragDrop::dragWithMouse(SoundButton *from, SoundButton *to)
{
    QPushButton *source = buttonOf(from);
    QWidget *target = buttonOf(to);
    const QPoint start = source->rect().center();
    const QPoint end = target->rect().center();
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, start);
    // The drag runs its own event loop: from there the pointer travels to the target and lets go.
    QTimer::singleShot(50, target, [target, end] {
        // Stops 3 pixels short first, so that the last move to the end point is a real change of
        // position over the target.
        QTest::mouseMove(target, end - QPoint(3, 0));
        QTimer::singleShot(50, target, [target, end] {
            QTest::mouseMove(target, end);
            QTimer::singleShot(50, target, [target, end] { QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, end); });
        });
    });
    // One pixel beyond the drag distance, just enough to start a drag. When this returns the drop
    // has been dealt with and the caller can check the pads.
    QTest::mouseMove(source, start + QPoint(QApplication::startDragDistance() + 1, 0));
}

// Both events are sent directly and handled before sendEvent() returns, so mime may live on the
// caller's stack.
bool TestPadDragDrop::dropOn(SoundButton *to, QMimeData *mime, bool *entered)
{
    QWidget *button = buttonOf(to);
    const QPoint at = button->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &enter);
    // Stored before the early return, so the caller learns of a refused entry as well.
    if (entered)
        *entered = enter.isAccepted();
    // A widget that refuses the entry gets no drop in a real drag either.
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that an accepted drop can only come from the button's own handling.
    drop.ignore();
    QCoreApplication::sendEvent(button, &drop);
    return drop.isAccepted();
}

void TestPadDragDrop::shortMoveStillClicks()
{
    QVERIFY(load(pad(0, 0), wav(QStringLiteral("click.wav"), 2000)));
    QPushButton *button = buttonOf(pad(0, 0));
    const QPoint start = button->rect().center();
    // With a drag distance of 10 this is 9, and the offset below becomes (4, 5), whose sum is
    // again 9: one short of a drag.
    const int below = QApplication::startDragDistance() - 1; // as Manhattan distance
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, start);
    QTest::mouseMove(button, start + QPoint(below / 2, below - below / 2));
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, start + QPoint(below / 2, below - below / 2));
    QVERIFY(button->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(pad(0, 0)->isPlaying(), 2000);
    QVERIFY(!pad(0, 0)->filePath().isEmpty());
}

// Follows one sound through a real drag: the target carries on with its position, state and
// signals, and the source falls back to an empty pad.
void TestPadDragDrop::playingPadDraggedOntoEmptyPadKeepsSounding()
{
    const QString path = wav(QStringLiteral("playing.wav"), 3000);
    SoundButton *from = pad(0, 0);
    SoundButton *to = pad(1, 1);
    QVERIFY(load(from, path));
    QTest::mouseClick(buttonOf(from), Qt::LeftButton);
    render(500);
    QVERIFY(from->isPlaying());
    const qint64 reached = playerOf(from)->position();
    // 500 ms were rendered; the margin of 100 ms allows for the delay until the position is
    // reported.
    QVERIFY2(reached >= 400, qPrintable(QString::number(reached)));

    // Has to be set before the drag. QtTest fails the test if the message does not come, so this
    // also checks that the swap was logged.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^>>> PAD SWAP")));
    dragWithMouse(from, to);

    // The sound plays on in the target cell from where it was.
    QCOMPARE(to->filePath(), path);
    QVERIFY(to->isPlaying());
    QVERIFY(buttonOf(to)->isChecked());
    QVERIFY(buttonOf(to)->isEnabled());
    QVERIFY(!child(to, "settingsButton")->isHidden());
    // The engine stands still during the drag, so the position must not have fallen back to the
    // start.
    QVERIFY(playerOf(to)->position() >= reached);
    // Attached after the drop, so it counts only what the target reports from its new sound.
    QSignalSpy levels(to, &SoundButton::audioPeakChanged);
    render(300);
    QVERIFY(playerOf(to)->position() >= reached + 250);
    QVERIFY(levels.count() > 0); // the target's meter hears it

    // The source cell is an empty pad now.
    QCOMPARE(from->filePath(), QString());
    QVERIFY(!from->isPlaying());
    QVERIFY(!buttonOf(from)->isChecked());
    QVERIFY(!buttonOf(from)->isEnabled());
    // The source was pressed but the release went to the target, so it must not be left looking
    // held down.
    QVERIFY(buttonOf(from)->isDown() == false);
    QCOMPARE(buttonOf(from)->text(), QStringLiteral("No Sound"));
    QVERIFY(!child(from, "settingsButton")->isHidden()); // an empty pad keeps its menu
    QCOMPARE(playerOf(from)->position(), qint64(0));

    // It still ends, once, from its new cell.
    QSignalSpy finished(to, &SoundButton::audioPlaybackFinished);
    // With the 500 and 300 ms before, this makes 3300 ms, past the end of the 3000 ms sound.
    render(2500);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 2000);
    QVERIFY(!buttonOf(to)->isChecked());
}

// Swaps by direct calls, without a mouse, and checks both directions: the pads exchange file,
// colour and shortcut, and the one that plays goes on while the other stays at its start.
void TestPadDragDrop::stoppedPadsArriveAtTheirPositions()
{
    const QString playing = wav(QStringLiteral("a.wav"), 3000);
    const QString stopped = wav(QStringLiteral("b.wav"), 3000);
    SoundButton *a = pad(0, 0);
    SoundButton *b = pad(0, 1);
    QVERIFY(load(a, playing));
    QVERIFY(load(b, stopped));
    a->setColor(QColor(255, 255, 255));
    // Colour and shortcut are set on one pad each, so the checks below also show the defaults
    // travelling the other way.
    b->setShortcutKey(Qt::Key_B);
    QTest::mouseClick(buttonOf(a), Qt::LeftButton);
    render(600);
    const qint64 reached = playerOf(a)->position();

    QVERIFY(SoundButton::swapPadContents(a, b));
    QCOMPARE(b->filePath(), playing);
    QCOMPARE(a->filePath(), stopped);
    QCOMPARE(b->color(), QColor(255, 255, 255));
    QCOMPARE(a->color(), QColor(80, 80, 80));
    QCOMPARE(a->shortcutKey(), int(Qt::Key_B));
    QCOMPARE(b->shortcutKey(), int(Qt::Key_unknown));
    QVERIFY(b->isPlaying());
    QVERIFY(!a->isPlaying());
    QVERIFY(!buttonOf(a)->isChecked());
    QVERIFY(buttonOf(a)->isEnabled());
    QCOMPARE(playerOf(a)->position(), qint64(0));
    QVERIFY(playerOf(b)->position() >= reached);

    // Swapped back, the playing sound returns to its cell and still goes on.
    render(200);
    // Read again after more sound, so the way back is measured against the later position and not
    // the first one.
    const qint64 later = playerOf(b)->position();
    QVERIFY(SoundButton::swapPadContents(b, a));
    QVERIFY(a->isPlaying());
    QVERIFY(playerOf(a)->position() >= later);
    QCOMPARE(a->filePath(), playing);
    // A press on the arrived stopped pad plays it from its position, which is the start.
    QTest::mouseClick(buttonOf(b), Qt::LeftButton);
    render(100);
    QVERIFY(b->isPlaying());
    // Only 100 ms of this sound were ever rendered; a position taken over from the other pad would
    // be 600 ms or more.
    QVERIFY(playerOf(b)->position() < 400);
    // A pad with itself and a missing pad are both refused with false.
    QVERIFY(!SoundButton::swapPadContents(a, a));
    QVERIFY(!SoundButton::swapPadContents(nullptr, a));
}

void TestPadDragDrop::loopFollowsTheSound()
{
    SoundButton *looping = pad(0, 0);
    SoundButton *once = pad(1, 0);
    QVERIFY(load(looping, wav(QStringLiteral("loop.wav"), 300)));
    QVERIFY(load(once, wav(QStringLiteral("once.wav"), 300)));
    looping->setLoop(true);
    QTest::mouseClick(buttonOf(looping), Qt::LeftButton);
    // The sound lasts 300 ms, so it stands about 150 ms into its second pass.
    render(450); // into the second pass

    QVERIFY(SoundButton::swapPadContents(looping, once));
    QVERIFY(once->isLooping());
    // The player's own loop count is checked besides the pad's flag, as the two could drift apart
    // in a swap.
    QCOMPARE(playerOf(once)->loops(), int(QMediaPlayer::Infinite));
    QVERIFY(!child(once, "loopButton")->isHidden());
    QVERIFY(!looping->isLooping());
    QCOMPARE(playerOf(looping)->loops(), int(QMediaPlayer::Once));
    QVERIFY(child(looping, "loopButton")->isHidden());
    // The looping sound keeps looping in its new cell.
    render(700);
    // 700 ms are more than two full lengths; a sound that had lost its loop would have ended.
    QVERIFY(once->isPlaying());
}

// The load result arrives after the sound has changed cells and must go to the cell that holds the
// sound now, not to the one that started the load.
void TestPadDragDrop::swapDuringTheLoadStillGivesTheWaveform()
{
    QVERIFY(load(pad(0, 1), wav(QStringLiteral("ready.wav"), 500)));
    const QList<float> ready = pad(0, 1)->waveform();
    pad(0, 0)->setSource(wav(QStringLiteral("loading.wav"), 1500));
    QVERIFY(!pad(0, 0)->isWaveformReady()); // its load pass has only just begun
    // The test does not return to the event loop between setSource() and the swap, so the load is
    // still open here.
    QVERIFY(SoundButton::swapPadContents(pad(0, 0), pad(0, 1)));
    QCOMPARE(pad(0, 0)->waveform(), ready);
    QTRY_VERIFY_WITH_TIMEOUT(pad(0, 1)->isWaveformReady(), 10000);
    QCOMPARE(pad(0, 1)->waveform().size(), 220);
    QVERIFY(!pad(0, 1)->isWaveformError());
    QCOMPARE(pad(0, 0)->waveform(), ready); // the other pad's waveform stays as it was
}

void TestPadDragDrop::playlistStepsFollowTheirSoundsOnOneBoard()
{
    QVERIFY(load(pad(0, 0), wav(QStringLiteral("first.wav"), 1000)));
    QVERIFY(load(pad(1, 1), wav(QStringLiteral("second.wav"), 1000)));
    // An entry holds the file, the row, the column and the step number; the swap has to change row
    // and column but keep the order of the steps.
    m_board->setPlaylists({Playlist{{PlaylistEntry{pad(0, 0)->filePath(), 0, 0, 1},
                                     PlaylistEntry{pad(1, 1)->filePath(), 1, 1, 2}},
                                    0}});
    const QString first = pad(0, 0)->filePath();
    QVERIFY(SoundButton::swapPadContents(pad(0, 0), pad(1, 1)));
    // The playlist still plays first.wav first, now from (1,1).
    const QList<PlaylistEntry> steps = m_board->playlists().at(0).entries;
    QCOMPARE(steps.at(0).row, 1);
    QCOMPARE(steps.at(0).column, 1);
    QCOMPARE(pad(1, 1)->filePath(), first);
    // Badges count from 1: step 1 of the first playlist is now shown at (1,1) and step 2 at (0,0).
    QCOMPARE(badgeOf(pad(1, 1)), QStringLiteral("P1/01"));
    QCOMPARE(badgeOf(pad(0, 0)), QStringLiteral("P1/02"));
}

// A step names a cell of its own board and cannot point to another one, so the list still names
// (0,0) although a different sound lies there afterwards.
void TestPadDragDrop::padsOfTwoBoardsLeavePlaylistsAlone()
{
    SoundBoard other;
    QVERIFY(load(pad(0, 0), wav(QStringLiteral("here.wav"), 1000)));
    QVERIFY(load(other.buttonAt(0, 0), wav(QStringLiteral("there.wav"), 1000)));
    const QList<Playlist> lists{Playlist{{PlaylistEntry{QString(), 0, 0, 1}}, 0}};
    m_board->setPlaylists(lists);
    QVERIFY(SoundButton::swapPadContents(pad(0, 0), other.buttonAt(0, 0)));
    QCOMPARE(m_board->playlists(), lists);
    QCOMPARE(other.playlists(), QList<Playlist>());
    QCOMPARE(QFileInfo(pad(0, 0)->filePath()).fileName(), QStringLiteral("there.wav"));
}

void TestPadDragDrop::runningPlaylistFollowsItsSound()
{
    QVERIFY(load(pad(0, 0), wav(QStringLiteral("step one.wav"), 3000)));
    QVERIFY(load(pad(1, 1), wav(QStringLiteral("free.wav"), 3000)));
    // Only (0,0) is a step; free.wav belongs to no playlist, so its pad gains the role only
    // through the swap.
    m_board->setPlaylists({Playlist{{PlaylistEntry{QString(), 0, 0, 1}}, 0}});
    QTest::mouseClick(buttonOf(pad(0, 0)), Qt::LeftButton);
    render(200);
    // A click on a pad that is a playlist step starts the playlist, not just the sound.
    QVERIFY(m_board->isPlaylistRunning());
    QVERIFY(pad(0, 0)->isPlaying());

    // The playing step moves to (1,1); a press there stops the playlist and its sound.
    QVERIFY(SoundButton::swapPadContents(pad(0, 0), pad(1, 1)));
    QVERIFY(pad(1, 1)->isPlaying());
    // Counted from 1, as in the badges.
    QCOMPARE(m_board->playlistNumberOf(pad(1, 1)), 1);
    QTest::mouseClick(buttonOf(pad(1, 1)), Qt::LeftButton);
    QVERIFY(!m_board->isPlaylistRunning());
    QVERIFY(!pad(1, 1)->isPlaying());
    // Neither cell sounds: the stop must reach the moved sound and must not start the one that
    // took its place.
    QVERIFY(!pad(0, 0)->isPlaying());
}

void TestPadDragDrop::padDroppedOnItselfIsRefused()
{
    const QString path = wav(QStringLiteral("self.wav"), 1000);
    QVERIFY(load(pad(0, 0), path));
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-kvd-pad"), PadRegistry::payloadFor(pad(0, 0)));
    // Starts as the opposite of what is expected, so the value must come from dropOn().
    bool entered = false;
    QVERIFY(!dropOn(pad(0, 0), &mime, &entered));
    QVERIFY(entered); // a pad drag may enter; only the drop is refused
    QCOMPARE(pad(0, 0)->filePath(), path);
    QVERIFY(buttonOf(pad(0, 0))->isEnabled());
}

void TestPadDragDrop::payloadsNamingNoLivePadAreRefused_data()
{
    QTest::addColumn<QByteArray>("payload");
    auto *gone = new SoundButton;
    // Taken while the pad lives and used after it is deleted, as when a pad goes away during a
    // drag.
    const QByteArray stale = PadRegistry::payloadFor(gone);
    delete gone;
    QTest::newRow("pad deleted since") << stale;
    QTest::newRow("zero") << QByteArray("0");
    QTest::newRow("not a number") << QByteArray("pad");
    QTest::newRow("empty") << QByteArray();
    // The largest unsigned 64-bit number: it can be read as a number, so the refusal has to come
    // from the lookup.
    QTest::newRow("never handed out") << QByteArray("18446744073709551615");
}

// The target holds a sound, so a drop wrongly taken would show as a lost or changed file.
void TestPadDragDrop::payloadsNamingNoLivePadAreRefused()
{
    QFETCH(QByteArray, payload);
    const QString path = wav(QStringLiteral("kept.wav"), 1000);
    QVERIFY(load(pad(0, 1), path));
    QMimeData mime;
    mime.setData(QStringLiteral("application/x-kvd-pad"), payload);
    QVERIFY(!dropOn(pad(0, 1), &mime));
    QCOMPARE(pad(0, 1)->filePath(), path);
    QVERIFY(buttonOf(pad(0, 1))->isEnabled());
}

void TestPadDragDrop::foreignDataIsRefusedOnEnter()
{
    QMimeData mime;
    mime.setText(QStringLiteral("/some/file.wav"));
    bool entered = true;
    // Plain text is no URL, even if it looks like a path, so the entry itself is refused and no
    // drop is sent.
    QVERIFY(!dropOn(pad(0, 0), &mime, &entered));
    QVERIFY(!entered);
    QCOMPARE(pad(0, 0)->filePath(), QString());
}

void TestPadDragDrop::onlyTheFirstDroppedFileIsUsed()
{
    const QString first = wav(QStringLiteral("dropped first.wav"), 1000);
    const QString second = wav(QStringLiteral("dropped second.wav"), 1000);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    QVERIFY(dropOn(pad(1, 0), &mime));
    QCOMPARE(pad(1, 0)->filePath(), first);
    QVERIFY(buttonOf(pad(1, 0))->isEnabled());
    // The second file must not spill over to another pad; this checks the first cell.
    QCOMPARE(pad(0, 0)->filePath(), QString());
}

void TestPadDragDrop::nonLocalUrlIsIgnored()
{
    QMimeData mime;
    mime.setUrls({QUrl(QStringLiteral("https://example.org/sound.wav"))});
    // The entry result is not asked for, so a refusal at either stage passes.
    QVERIFY(!dropOn(pad(1, 0), &mime));
    QCOMPARE(pad(1, 0)->filePath(), QString());
}

void TestPadDragDrop::announcedButEmptyUrlListIsRefused()
{
    // What a drop brings when the source program has gone before the data was fetched.
    QMimeData mime;
    mime.setData(QStringLiteral("text/uri-list"), QByteArray());
    // hasUrls() looks only at the announced format, while urls() reads the data. These two checks
    // make sure the case really is an announced but empty list.
    QVERIFY(mime.hasUrls());
    QVERIFY(mime.urls().isEmpty());
    QVERIFY(!dropOn(pad(1, 0), &mime));
    QCOMPARE(pad(1, 0)->filePath(), QString());
}

KAVADECK_TEST_MAIN(TestPadDragDrop)
#include "tst_paddragdrop.moc"
