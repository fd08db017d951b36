/*
 * Fills pads of a 3 x 3 SoundBoard with tones, sets playlists on the board, and checks which pads
 * are members, how edits renumber the steps and how a run starts, advances and stops. Runs are
 * started by clicking a member pad or through togglePlaylist(); isPlaylistRunning(), isPlaying()
 * and the finishes gathered in m_finished show how far they got. Sounds play in real time, so the
 * tests wait with a limit: long files keep a pad busy during the checks, short ones let it end
 * soon. recordFinishes() has to be called before the first click whose finish counts.
 */
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"
#include "playlists/Playlist.h"

// A board's playlists: which pads belong to them, and the sequencer that plays their steps one after
// the other on the test sound output.
class TestPlaylistSequencer : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void membership_data();
    void membership();
    void removePadRenumbersAndRelabels();
    void swapMovesStepsWithTheirSounds();
    void toggleOutOfRangeOrEmpty();

    void playsStepsInOrderFromAnyMember();
    void pressDuringTheRunStopsIt();
    void otherPlaylistSilentFreePadAlongside();
    void missingCellStallsUntilNextPress();
    void repeatedCellPlaysEveryStep();
    void padOutsideThePlaylistEndingChangesNothing();

private:
    struct Cell {
        int row;
        int column;
    };
    QString wav(const QString &name, int durationMs);
    // Loads a file of `durationMs` into each given cell of a 3 x 3 board.
    void load(std::initializer_list<Cell> cells, int durationMs);
    // Leaves the file name empty: membership and sequencing go by the cell, and the pad there
    // supplies the sound.
    static PlaylistEntry entry(int row, int column, int position) { return {QString(), row, column, position}; }
    static Playlist playlist(std::initializer_list<PlaylistEntry> entries, int crossfade = 0);
    SoundButton *pad(int row, int column) const { return m_board->buttonAt(row, column); }
    static QPushButton *buttonOf(SoundButton *pad)
    {
        // Must precede the lookup, which finds only widgets that already exist.
        pad->ensureChildren();
        return pad->findChild<QPushButton *>(QStringLiteral("button"));
    }
    static QString badgeOf(SoundButton *pad);
    // Records which pads reach the end of their media, in order.
    void recordFinishes();

    std::unique_ptr<kvdtest::Sandbox> m_sandbox;
    std::unique_ptr<SoundBoard> m_board;
    // Pads in the order they reached their end; one that plays twice is in here twice. The board
    // owns them.
    QList<SoundButton *> m_finished;
};

void TestPlaylistSequencer::init()
{
    m_sandbox = std::make_unique<kvdtest::Sandbox>();
    m_board = std::make_unique<SoundBoard>();
    m_board->ensureGridSize(3, 3);
    // Drops the pointers to pads of the previous test's board, which no longer exist.
    m_finished.clear();
}

void TestPlaylistSequencer::cleanup()
{
    // The board goes first, so its pads are gone before the sandbox with their files.
    m_board.reset();
    m_sandbox.reset();
}

QString TestPlaylistSequencer::wav(const QString &name, int durationMs)
{
    const QString path = QDir(m_sandbox->appData()).filePath(name);
    if (!kvdtest::writeWav(path, kvdtest::sine(440, durationMs, 0.3)))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPlaylistSequencer::load(std::initializer_list<Cell> cells, int durationMs)
{
    // The file name comes from the cell, so (1,0) gets pad10.wav and no two cells share a file.
    for (const Cell &cell : cells)
        pad(cell.row, cell.column)->setSource(wav(QStringLiteral("pad%1%2.wav").arg(cell.row).arg(cell.column), durationMs));
}

Playlist TestPlaylistSequencer::playlist(std::initializer_list<PlaylistEntry> entries, int crossfade)
{
    Playlist p;
    p.entries = entries;
    p.crossfade = crossfade;
    return p;
}

// Returns an empty string when the label is missing or hidden, so "no badge" can be compared like
// any text. isHidden() works here although the board is never shown.
QString TestPlaylistSequencer::badgeOf(SoundButton *pad)
{
    pad->ensureChildren();
    auto *label = pad->findChild<QLabel *>(QStringLiteral("playlistLabel"));
    return label && !label->isHidden() ? label->text() : QString();
}

// Connects only the pads that exist now, so the grid must have its final size. The connections end
// with the pads when cleanup() deletes the board.
void TestPlaylistSequencer::recordFinishes()
{
    for (int r = 0; r < m_board->rowCount(); ++r) {
        for (int c = 0; c < m_board->columnCount(); ++c) {
            SoundButton *p = pad(r, c);
            connect(p, &SoundButton::audioPlaybackFinished, this, [this, p] { m_finished.append(p); });
        }
    }
}

void TestPlaylistSequencer::membership_data()
{
    QTest::addColumn<QList<Playlist>>("playlists");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("badge");

    // Pad (1,1) is in both playlists, as step 2 of the first and with position 7 in the second.
    const QList<Playlist> two{playlist({entry(0, 0, 1), entry(1, 1, 2)}), playlist({entry(2, 2, 1), entry(1, 1, 7)})};
    QTest::newRow("first step") << two << 0 << 0 << 1 << 1 << QStringLiteral("P1/01");
    QTest::newRow("in #1 and #2: the lower number wins") << two << 1 << 1 << 1 << 2 << QStringLiteral("P1/02");
    QTest::newRow("only in #2") << two << 2 << 2 << 2 << 1 << QStringLiteral("P2/01");
    QTest::newRow("in none") << two << 0 << 1 << 0 << 0 << QString();
    // Cells (5,0), (0,3) and (-1,-1) lie outside the 3 x 3 grid. The step that remains keeps its
    // stored position 12, so the badge shows that number and not its place among the valid steps.
    QTest::newRow("a step beyond the grid is skipped")
        << QList<Playlist>{playlist({entry(5, 0, 1), entry(0, 3, 2), entry(-1, -1, 3), entry(0, 2, 12)})} << 0 << 2
        << 1 << 12 << QStringLiteral("P1/12");
}

void TestPlaylistSequencer::membership()
{
    QFETCH(QList<Playlist>, playlists);
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(int, number);
    QFETCH(int, position);
    QFETCH(QString, badge);
    m_board->setPlaylists(playlists);
    QCOMPARE(m_board->playlists(), playlists);
    QCOMPARE(m_board->playlistNumberOf(pad(row, column)), number);
    QCOMPARE(m_board->playlistPositionOf(pad(row, column)), position);
    QCOMPARE(badgeOf(pad(row, column)), badge);
    // A null pad gets the same answer as a pad in no playlist.
    QCOMPARE(m_board->playlistNumberOf(nullptr), 0);
    QCOMPARE(m_board->playlistPositionOf(nullptr), 0);
    QVERIFY(!m_board->isPlaylistRunning()); // setting playlists starts nothing
}

void TestPlaylistSequencer::removePadRenumbersAndRelabels()
{
    m_board->setPlaylists({playlist({entry(0, 0, 1), entry(0, 1, 2), entry(1, 0, 3)}),
                           playlist({entry(0, 1, 5), entry(2, 2, 9)}), Playlist()});
    m_board->removePadFromPlaylists(pad(0, 1));
    const QList<PlaylistEntry> first = m_board->playlists().at(0).entries;
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0), entry(0, 0, 1));
    // The gap is closed: (1,0) moves up from position 3 to 2.
    QCOMPARE(first.at(1), entry(1, 0, 2));
    // Every playlist is renumbered, and the removed pad is gone from all of them.
    QCOMPARE(m_board->playlists().at(1).entries, (QList<PlaylistEntry>{entry(2, 2, 1)}));
    // The badges must follow the new numbers by themselves, without the playlists being set again.
    QCOMPARE(badgeOf(pad(0, 0)), QStringLiteral("P1/01"));
    QCOMPARE(badgeOf(pad(1, 0)), QStringLiteral("P1/02"));
    QCOMPARE(badgeOf(pad(0, 1)), QString());
    QCOMPARE(badgeOf(pad(2, 2)), QStringLiteral("P2/01"));
    m_board->removePadFromPlaylists(nullptr); // nothing to remove, nothing breaks
    QCOMPARE(m_board->playlists().at(0).entries.size(), 2);
}

void TestPlaylistSequencer::swapMovesStepsWithTheirSounds()
{
    PlaylistEntry first{QStringLiteral("/a.wav"), 0, 0, 1};
    PlaylistEntry second{QStringLiteral("/b.wav"), 1, 1, 2};
    PlaylistEntry third{QStringLiteral("/c.wav"), 2, 2, 3};
    m_board->setPlaylists({playlist({first, second, third}), playlist({entry(2, 2, 1)})});
    // A step keeps its position and its file and changes only its cell: /a.wav is still step 1 but
    // now at (2,2), /c.wav is still step 3 but now at (0,0). The swap reaches every playlist, so
    // the only step of #2 moves too.
    m_board->swapPlaylistCells(pad(0, 0), pad(2, 2));
    const QList<PlaylistEntry> steps = m_board->playlists().at(0).entries;
    QCOMPARE(steps.at(0), (PlaylistEntry{QStringLiteral("/a.wav"), 2, 2, 1}));
    QCOMPARE(steps.at(1), second);
    QCOMPARE(steps.at(2), (PlaylistEntry{QStringLiteral("/c.wav"), 0, 0, 3}));
    QCOMPARE(m_board->playlists().at(1).entries.at(0), entry(0, 0, 1));
    QCOMPARE(badgeOf(pad(2, 2)), QStringLiteral("P1/01"));
    // Pad (0,0) is now step 3 of #1 and step 1 of #2; the lower playlist number decides the badge.
    QCOMPARE(badgeOf(pad(0, 0)), QStringLiteral("P1/03"));
}

void TestPlaylistSequencer::toggleOutOfRangeOrEmpty()
{
    load({{0, 0}}, 2000);
    m_board->setPlaylists({playlist({entry(0, 0, 1)}), Playlist(), playlist({entry(0, 0, 1)})});
    // Playlists are numbered from 1 and three are set, so 4, 0 and -1 name none of them.
    m_board->togglePlaylist(4);
    m_board->togglePlaylist(0);
    m_board->togglePlaylist(-1);
    QVERIFY(!m_board->isPlaylistRunning());
    QVERIFY(!pad(0, 0)->isPlaying());
    // An empty playlist is switched on without running; a later playlist can still start.
    m_board->togglePlaylist(2);
    QVERIFY(!m_board->isPlaylistRunning());
    m_board->togglePlaylist(3);
    QVERIFY(m_board->isPlaylistRunning());
    QTRY_VERIFY_WITH_TIMEOUT(pad(0, 0)->isPlaying(), 3000);
    // Toggling a running playlist stops it at once, in the middle of its step.
    m_board->togglePlaylist(3);
    QVERIFY(!m_board->isPlaylistRunning());
    QVERIFY(!pad(0, 0)->isPlaying());
}

void TestPlaylistSequencer::playsStepsInOrderFromAnyMember()
{
    load({{0, 0}, {0, 1}, {1, 0}}, 250);
    // A crossfade longer than the steps overlaps each of them whole; they still end in order.
    m_board->setPlaylists({playlist({entry(0, 0, 1), entry(0, 1, 2), entry(1, 0, 3)}, -2000)});
    recordFinishes();
    // Has to be registered before the message is logged. Qt Test fails the test if it never comes,
    // so this also checks that the end of the run is reported.
    QTest::ignoreMessage(QtDebugMsg, "PLAYLIST END P 1");

    // The pressed pad is the third step, yet the run must begin with the first.
    QTest::mouseClick(buttonOf(pad(1, 0)), Qt::LeftButton);
    QVERIFY(m_board->isPlaylistRunning());
    QVERIFY(!buttonOf(pad(1, 0))->isChecked()); // the pressed pad hands over to the playlist
    QTRY_VERIFY_WITH_TIMEOUT(!m_board->isPlaylistRunning(), 10000);
    QCOMPARE(m_finished, (QList<SoundButton *>{pad(0, 0), pad(0, 1), pad(1, 0)}));
    QVERIFY(!pad(0, 0)->isPlaying() && !pad(0, 1)->isPlaying() && !pad(1, 0)->isPlaying());

    // Idle again: the next press starts from the first step once more.
    QTest::mouseClick(buttonOf(pad(0, 1)), Qt::LeftButton);
    QVERIFY(m_board->isPlaylistRunning());
    // The first step lasts only 250 ms and may be over between two polls, so a fourth finish also
    // proves that it started.
    QTRY_VERIFY_WITH_TIMEOUT(pad(0, 0)->isPlaying() || m_finished.size() > 3, 3000);
}

void TestPlaylistSequencer::pressDuringTheRunStopsIt()
{
    // Long enough for the step to be still playing when the second press comes.
    load({{0, 0}, {0, 1}}, 5000);
    m_board->setPlaylists({playlist({entry(0, 0, 1), entry(0, 1, 2)})});
    recordFinishes();
    QTest::mouseClick(buttonOf(pad(0, 1)), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(pad(0, 0)->isPlaying(), 3000);
    QTest::mouseClick(buttonOf(pad(0, 1)), Qt::LeftButton);
    QVERIFY(!m_board->isPlaylistRunning());
    QVERIFY(!pad(0, 0)->isPlaying());
    QVERIFY(!pad(0, 1)->isPlaying());
    // A sound that was stopped does not count as finished.
    QVERIFY(m_finished.isEmpty());
}

void TestPlaylistSequencer::otherPlaylistSilentFreePadAlongside()
{
    load({{0, 0}, {1, 1}, {2, 2}}, 5000);
    m_board->setPlaylists({playlist({entry(0, 0, 1)}), playlist({entry(1, 1, 1)})});
    QTest::mouseClick(buttonOf(pad(0, 0)), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(pad(0, 0)->isPlaying(), 3000);

    QTest::mouseClick(buttonOf(pad(1, 1)), Qt::LeftButton); // playlist 2 waits its turn
    QVERIFY(!buttonOf(pad(1, 1))->isChecked());
    QTest::mouseClick(buttonOf(pad(2, 2)), Qt::LeftButton); // in no playlist: plays as usual
    QTRY_VERIFY_WITH_TIMEOUT(pad(2, 2)->isPlaying(), 3000);
    QVERIFY(buttonOf(pad(2, 2))->isChecked());
    // Checked only after the wait for the free pad, which gave pad (1,1) time to start if its
    // press had had any effect.
    QVERIFY(!pad(1, 1)->isPlaying());
    QVERIFY(pad(0, 0)->isPlaying());
    QVERIFY(m_board->isPlaylistRunning());

    // Stopping playlist 1 leaves the free pad playing.
    QTest::mouseClick(buttonOf(pad(0, 0)), Qt::LeftButton);
    QVERIFY(!m_board->isPlaylistRunning());
    QVERIFY(!pad(0, 0)->isPlaying());
    QVERIFY(pad(2, 2)->isPlaying());
}

void TestPlaylistSequencer::missingCellStallsUntilNextPress()
{
    load({{0, 0}}, 250);
    // Row 5 does not exist, so the run has no pad to play after its first step.
    m_board->setPlaylists({playlist({entry(0, 0, 1), entry(5, 0, 2)})});
    recordFinishes();
    QTest::mouseClick(buttonOf(pad(0, 0)), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_finished.size(), 1, 5000);
    QVERIFY(m_board->isPlaylistRunning()); // stalled on the missing cell, nothing plays
    QVERIFY(!pad(0, 0)->isPlaying());

    // A stalled run still counts as running, so this press only ends it. The next one starts over
    // at step 1, which brings the second finish.
    QTest::mouseClick(buttonOf(pad(0, 0)), Qt::LeftButton); // resets
    QVERIFY(!m_board->isPlaylistRunning());
    QVERIFY(!pad(0, 0)->isPlaying());
    QTest::mouseClick(buttonOf(pad(0, 0)), Qt::LeftButton); // starts again
    QVERIFY(m_board->isPlaylistRunning());
    QTRY_COMPARE_WITH_TIMEOUT(m_finished.size(), 2, 5000);
}

void TestPlaylistSequencer::repeatedCellPlaysEveryStep()
{
    load({{0, 0}, {0, 1}, {0, 2}}, 200);
    // A, B, A, C: the step after the second A is C, not B again.
    m_board->setPlaylists({playlist({entry(0, 0, 1), entry(0, 1, 2), entry(0, 0, 3), entry(0, 2, 4)})});
    recordFinishes();
    QTest::ignoreMessage(QtDebugMsg, "PLAYLIST END P 1");
    QTest::mouseClick(buttonOf(pad(0, 2)), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_board->isPlaylistRunning(), 10000);
    // A sequencer that looked for the next step by pad alone would return to B after the second A,
    // never reach C and let the wait above time out.
    QCOMPARE(m_finished, (QList<SoundButton *>{pad(0, 0), pad(0, 1), pad(0, 0), pad(0, 2)}));
}

void TestPlaylistSequencer::padOutsideThePlaylistEndingChangesNothing()
{
    // Step 1 lasts 3000 ms and the free pad 200 ms, so the free pad ends well within the step and
    // a wrong advance would show as pad (2,2) playing.
    load({{0, 0}, {2, 2}}, 3000);
    load({{1, 1}}, 200);
    m_board->setPlaylists({playlist({entry(0, 0, 1), entry(2, 2, 2)})});
    recordFinishes();
    QTest::mouseClick(buttonOf(pad(0, 0)), Qt::LeftButton);
    QTest::mouseClick(buttonOf(pad(1, 1)), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_finished.contains(pad(1, 1)), 5000);
    QVERIFY(m_board->isPlaylistRunning());
    QVERIFY(pad(0, 0)->isPlaying());
    QVERIFY(!pad(2, 2)->isPlaying()); // the free pad's end did not advance the playlist
    // A null pad is not the current step either, so the run must stay where it is.
    m_board->advancePlaylist(nullptr);
    QVERIFY(pad(0, 0)->isPlaying());
    // Pad (2,2) has not had its turn yet, but as a member its press still stops the run.
    QTest::mouseClick(buttonOf(pad(2, 2)), Qt::LeftButton);
    QVERIFY(!m_board->isPlaylistRunning());
}

KAVADECK_TEST_MAIN(TestPlaylistSequencer)
#include "tst_playlistsequencer.moc"
