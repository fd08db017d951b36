/*
 * Checks the grid of pads through button clicks, key presses, slots called by name and signals
 * emitted in a pad's place. Each test builds its own board, and verifyGrid() compares the board's
 * counts with its layout and with the pads it really owns, mainly after the grid has grown or
 * shrunk. The level tests emit pad signals directly and so need no playback, but a pad must hold a
 * file first, which is why WAV files are written into a sandbox. Other tests start pads for real,
 * by shortcut, playlist, key or mouse, and watch the pad's state or its play button.
 */
#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>

#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioPlayer.h"
#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"

// The board grid: its limits and tool buttons, growing for a project, its colour, the board-wide level
// taken over all pads, and firing pads by their keys.
class TestSoundBoard : public QObject
{
    Q_OBJECT
private slots:
    void newBoardIsOneByOne();
    void toolButtonsFollowTheGrid_data();
    void toolButtonsFollowTheGrid();
    void removingColumnsKeepsTheRemoveButtonUntilOneIsLeft();
    void ensureGridSizeGrowsWithinLimits_data();
    void ensureGridSizeGrowsWithinLimits();
    void boardColourSetsTheBackground();
    void levelsAreTheMaximumOverAllPads();
    void removedPadsLeaveTheLevelsAndTheBoard();
    void removingAPlayingPadEndsItsPlayback();
    void keysFireTheFirstMatchingPad_data();
    void keysFireTheFirstMatchingPad();
    void clearingResetsEveryPadButKeepsTheGrid();
    void spaceAndEnterAfterAClick_data();
    void spaceAndEnterAfterAClick();
};

namespace {

// Every pad sits in the layout at its own cell, belongs to the board, and nothing lies outside the grid.
void verifyGrid(SoundBoard &board, int rows, int columns)
{
    // A failed check here returns only from this helper: the test is marked as failed, but the
    // calling function carries on with its next line.
    QCOMPARE(board.rowCount(), rows);
    QCOMPARE(board.columnCount(), columns);
    auto *mainBoard = board.findChild<QWidget *>(QStringLiteral("MainBoard"));
    QVERIFY(mainBoard);
    auto *layout = qobject_cast<QGridLayout *>(mainBoard->layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), rows * columns);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            SoundButton *pad = board.buttonAt(r, c);
            QVERIFY(pad);
            QCOMPARE(pad->parentWidget(), mainBoard);
            QCOMPARE(pad->board(), &board);
            QCOMPARE(layout->itemAtPosition(r, c)->widget(), pad);
        }
    }
    // Searches the whole tree under the board widget, so a pad taken out of the layout but not yet
    // deleted would raise the count: a 3x4 grid less one column must give 9, not 12.
    QCOMPARE(mainBoard->findChildren<SoundButton *>().size(), qsizetype(rows * columns));
    // Positions outside the grid give null and must not run on into a neighbouring row: with three
    // columns, (0,3) is not (1,0).
    QVERIFY(!board.buttonAt(-1, 0));
    QVERIFY(!board.buttonAt(0, -1));
    QVERIFY(!board.buttonAt(rows, 0));
    QVERIFY(!board.buttonAt(0, columns));
}

QToolButton *tool(SoundBoard &board, const char *name)
{
    return board.findChild<QToolButton *>(QString::fromLatin1(name));
}

// Records the key presses that the board lets travel on.
class KeyCatcher : public QWidget
{
public:
    QList<int> keys;

protected:
    // A key event the board ignores is passed on to its parent widget. The base class is not
    // called here, so the event stays accepted and ends with this widget.
    void keyPressEvent(QKeyEvent *event) override { keys.append(event->key()); }
};

} // namespace

void TestSoundBoard::newBoardIsOneByOne()
{
    SoundBoard board;
    QCOMPARE(board.objectName(), QStringLiteral("SoundBoard"));
    QCOMPARE(board.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(board.boardColor(), QColor(80, 80, 80));
    verifyGrid(board, 1, 1);

    // One row and one column are the minimum, so on a new board both remove buttons start
    // disabled.
    const struct {
        const char *name;
        const char *text;
        bool enabled;
    } buttons[] = {{"AddRowButton", "+", true},
                   {"RemoveRawButton", "-", false},
                   {"AddColumnButton", "+", true},
                   {"RemoveColumnButton", "-", false}};
    for (const auto &expected : buttons) {
        QToolButton *button = tool(board, expected.name);
        QVERIFY2(button, expected.name);
        QCOMPARE(button->text(), QString::fromLatin1(expected.text));
        QCOMPARE(button->isEnabled(), expected.enabled);
        // Either a real picture or none, so the text shows: never a blank button.
        QVERIFY2(button->icon().isNull() || !button->icon().pixmap(16, 16).isNull(), expected.name);
    }
    // No background until the selector gives the board its colour.
    QVERIFY(board.findChild<QWidget *>(QStringLiteral("MainBoard"))->styleSheet().isEmpty());
}

void TestSoundBoard::toolButtonsFollowTheGrid_data()
{
    QTest::addColumn<QString>("addName");
    QTest::addColumn<QString>("removeName");
    QTest::addColumn<bool>("rows");
    QTest::newRow("rows") << "AddRowButton" << "RemoveRawButton" << true;
    QTest::newRow("columns") << "AddColumnButton" << "RemoveColumnButton" << false;
}

void TestSoundBoard::toolButtonsFollowTheGrid()
{
    QFETCH(QString, addName);
    QFETCH(QString, removeName);
    QFETCH(bool, rows);

    SoundBoard board;
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    auto *add = board.findChild<QToolButton *>(addName);
    auto *remove = board.findChild<QToolButton *>(removeName);
    QToolButton *otherAdd = tool(board, rows ? "AddColumnButton" : "AddRowButton");
    QToolButton *otherRemove = tool(board, rows ? "RemoveColumnButton" : "RemoveRawButton");
    QVERIFY(add && remove && otherAdd && otherRemove);
    const auto count = [&]() { return rows ? board.rowCount() : board.columnCount(); };

    // A new board has one row and one column, so nine clicks lead to ten. The add button must stay
    // enabled at 9 and turn disabled exactly at 10.
    for (int n = 2; n <= 10; ++n) {
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(count(), n);
        QVERIFY(remove->isEnabled());
        QCOMPARE(add->isEnabled(), n < 10);
    }
    verifyGrid(board, rows ? 10 : 1, rows ? 1 : 10);
    // The other direction is untouched.
    QVERIFY(otherAdd->isEnabled());
    QVERIFY(!otherRemove->isEnabled());

    // At the limit a further request changes nothing.
    board.ensureGridSize(10, 10);
    // The call above also grew the other direction to ten; the direction under test was already
    // full and must stay at ten.
    QCOMPARE(rows ? board.rowCount() : board.columnCount(), 10);
    if (rows)
        board.ensureGridSize(10, 1);
    else
        board.ensureGridSize(1, 10);
    QVERIFY(!add->isEnabled());

    for (int n = 9; n >= 1; --n) {
        QTest::mouseClick(remove, Qt::LeftButton);
        QCOMPARE(count(), n);
        QVERIFY(add->isEnabled());
        QCOMPARE(remove->isEnabled(), n > 1);
    }
    // A disabled button swallows clicks, so the slot is called by name to check that it keeps the
    // last row or column by itself.
    QMetaObject::invokeMethod(&board, rows ? "removeRow" : "removeColumn");
    QCOMPARE(count(), 1);
    QVERIFY(!remove->isEnabled());
}

void TestSoundBoard::removingColumnsKeepsTheRemoveButtonUntilOneIsLeft()
{
    SoundBoard board;
    board.ensureGridSize(3, 4);
    verifyGrid(board, 3, 4);
    QToolButton *remove = tool(board, "RemoveColumnButton");
    // invokeMethod() returns false when no such slot exists, so this check catches a renamed slot.
    // In the same thread it calls directly, and the grid has already changed on the next line.
    QVERIFY(QMetaObject::invokeMethod(&board, "removeColumn"));
    verifyGrid(board, 3, 3);
    QVERIFY(remove->isEnabled());
    QMetaObject::invokeMethod(&board, "removeColumn");
    QMetaObject::invokeMethod(&board, "removeColumn");
    verifyGrid(board, 3, 1);
    QVERIFY(!remove->isEnabled());
    QVERIFY(tool(board, "RemoveRawButton")->isEnabled());
}

void TestSoundBoard::ensureGridSizeGrowsWithinLimits_data()
{
    // Three pairs describe a data row: the grid to start from, the size requested and the size
    // expected. Each expected value is the larger of start and request, held within 1 to 10: 5x2
    // asked for 3x7 gives 5x7, and 1x1 asked for 12x15 gives 10x10.
    QTest::addColumn<int>("startRows");
    QTest::addColumn<int>("startColumns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("expectedRows");
    QTest::addColumn<int>("expectedColumns");
    QTest::newRow("(0,0) on a new board stays 1x1") << 1 << 1 << 0 << 0 << 1 << 1;
    QTest::newRow("(4,6) grows to 4x6") << 1 << 1 << 4 << 6 << 4 << 6;
    QTest::newRow("(12,15) stops at 10x10") << 1 << 1 << 12 << 15 << 10 << 10;
    QTest::newRow("negative rows count as one") << 1 << 1 << -3 << 2 << 1 << 2;
    QTest::newRow("(2,2) never shrinks 4x6") << 4 << 6 << 2 << 2 << 4 << 6;
    QTest::newRow("grows only the short side") << 5 << 2 << 3 << 7 << 5 << 7;
}

void TestSoundBoard::ensureGridSizeGrowsWithinLimits()
{
    QFETCH(int, startRows);
    QFETCH(int, startColumns);
    QFETCH(int, rows);
    QFETCH(int, columns);
    QFETCH(int, expectedRows);
    QFETCH(int, expectedColumns);

    SoundBoard board;
    board.ensureGridSize(startRows, startColumns);
    board.ensureGridSize(rows, columns);
    verifyGrid(board, expectedRows, expectedColumns);
    // Growing by code must update the buttons just as clicking does: at 10x10 both add buttons are
    // off and both remove buttons on.
    QCOMPARE(tool(board, "AddRowButton")->isEnabled(), expectedRows < 10);
    QCOMPARE(tool(board, "RemoveRawButton")->isEnabled(), expectedRows > 1);
    QCOMPARE(tool(board, "AddColumnButton")->isEnabled(), expectedColumns < 10);
    QCOMPARE(tool(board, "RemoveColumnButton")->isEnabled(), expectedColumns > 1);
}

void TestSoundBoard::boardColourSetsTheBackground()
{
    SoundBoard board;
    board.resize(300, 200);
    auto *mainBoard = board.findChild<QWidget *>(QStringLiteral("MainBoard"));
    // The corner of the board, outside the first pad's rounded tile.
    const auto shown = [&] { return mainBoard->grab().toImage().pixelColor(1, 1); };

    board.setBoardColor(QColor(255, 0, 0));
    QCOMPARE(board.boardColor(), QColor(255, 0, 0));
    QCOMPARE(shown(), QColor(255, 0, 0));

    // An invalid colour is ignored: both the stored colour and the drawn one must stay red.
    board.setBoardColor(QColor());
    QCOMPARE(board.boardColor(), QColor(255, 0, 0));
    QCOMPARE(shown(), QColor(255, 0, 0));

    // The opacity is kept in the colour but the background is drawn opaque.
    board.setBoardColor(QColor(0x12, 0xab, 0xef, 100));
    QCOMPARE(board.boardColor().alpha(), 100);
    // QColor comparison includes alpha, so this passes only if the grabbed pixel is fully opaque,
    // although the stored alpha is 100.
    QCOMPARE(shown(), QColor(0x12, 0xab, 0xef));
    // Without a style sheet: one on the board would reach every widget of every pad.
    QVERIFY(mainBoard->styleSheet().isEmpty());
}

void TestSoundBoard::levelsAreTheMaximumOverAllPads()
{
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.appData() + QStringLiteral("/tone.wav");
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 200, 0.2)));
    SoundBoard board;
    board.ensureGridSize(1, 3);
    SoundButton *loud = board.buttonAt(0, 0);
    SoundButton *quiet = board.buttonAt(0, 1);
    // The board listens to a pad from its first file on (an empty pad reports nothing).
    loud->setSource(file);
    quiet->setSource(file);

    // One list shared by the three lambdas, so it records the order in which the different board
    // signals arrive.
    QStringList order;
    QList<QPair<float, float>> levels, peaks;
    QList<QPair<bool, bool>> clips;
    connect(&board, &SoundBoard::audioLevelChanged, this, [&](float l, float r) {
        order << QStringLiteral("level");
        levels.append({l, r});
    });
    connect(&board, &SoundBoard::audioPeakChanged, this, [&](float l, float r) {
        order << QStringLiteral("peak");
        peaks.append({l, r});
    });
    connect(&board, &SoundBoard::audioClipChanged, this, [&](bool l, bool r) {
        order << QStringLiteral("clip");
        clips.append({l, r});
    });

    // Signals are public in Qt, so the test can emit them in the pad's place with exact values.
    emit loud->audioLevelChanged(-12.0f, -50.0f);
    QCOMPARE(order, (QStringList{"level", "peak", "clip"}));
    QCOMPARE(levels.last(), qMakePair(-12.0f, -50.0f));
    QCOMPARE(peaks.last(), qMakePair(-70.0f, -70.0f));
    QCOMPARE(clips.last(), qMakePair(false, false));

    emit quiet->audioLevelChanged(-30.0f, -20.0f);
    // Each channel takes its own maximum: left from the loud pad (-12 over -30), right from the
    // quiet one (-20 over -50).
    QCOMPARE(levels.last(), qMakePair(-12.0f, -20.0f));
    emit loud->audioPeakChanged(-3.0f, -9.0f);
    emit quiet->audioPeakChanged(-6.0f, -1.0f);
    QCOMPARE(peaks.last(), qMakePair(-3.0f, -1.0f));
    emit quiet->audioClipChanged(false, true);
    emit loud->audioClipChanged(true, false);
    QCOMPARE(clips.last(), qMakePair(true, true));
    // Each of the six pad signals so far made the board send all three of its own, which gives 18.
    QCOMPARE(order.size(), 3 * 6);

    // The loud pad stops: its entries reset and the board reports the quiet one within the stop.
    emit loud->audioPlaybackStopped();
    QCOMPARE(order.size(), 3 * 7);
    QCOMPARE(levels.last(), qMakePair(-30.0f, -20.0f));
    QCOMPARE(peaks.last(), qMakePair(-6.0f, -1.0f));
    QCOMPARE(clips.last(), qMakePair(false, true));

    // Nothing below the floor comes out.
    emit quiet->audioPlaybackStopped();
    emit quiet->audioLevelChanged(-96.0f, -120.0f);
    QCOMPARE(levels.last(), qMakePair(-70.0f, -70.0f));
}

void TestSoundBoard::removedPadsLeaveTheLevelsAndTheBoard()
{
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.appData() + QStringLiteral("/tone.wav");
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 200, 0.2)));
    SoundBoard board;
    board.ensureGridSize(2, 2);
    QPointer<SoundButton> lastRow = board.buttonAt(1, 0);
    QPointer<SoundButton> lastColumn = board.buttonAt(0, 1);
    SoundButton *kept = board.buttonAt(0, 0);
    for (SoundButton *pad : {lastRow.data(), lastColumn.data(), kept})
        pad->setSource(file);
    // These two pads are the loudest, so a level left behind after their removal would show as -5
    // or -8 in a later report.
    emit lastRow->audioLevelChanged(-5.0f, -5.0f);
    emit lastColumn->audioLevelChanged(-8.0f, -8.0f);

    QSignalSpy levels(&board, &SoundBoard::audioLevelChanged);
    QVERIFY(QMetaObject::invokeMethod(&board, "removeRow"));
    // The pointer turns null as soon as the pad is destroyed, so this shows that the pad is
    // deleted within the call and not at a later event loop pass.
    QVERIFY(lastRow.isNull());
    QVERIFY(QMetaObject::invokeMethod(&board, "removeColumn"));
    QVERIFY(lastColumn.isNull());
    verifyGrid(board, 1, 1);
    // Removing reports nothing by itself.
    QCOMPARE(levels.count(), 0);

    emit kept->audioLevelChanged(-40.0f, -45.0f);
    QCOMPARE(levels.count(), 1);
    QCOMPARE(levels.last().at(0).toFloat(), -40.0f);
    QCOMPARE(levels.last().at(1).toFloat(), -45.0f);

    // The re-created cell holds a fresh pad at the floor.
    QMetaObject::invokeMethod(&board, "addRow");
    verifyGrid(board, 2, 1);
    board.buttonAt(1, 0)->setSource(file);
    // A peak signal also makes the board send its level. The maximum stays at -40, so the new pad
    // in cell (1,0) has not taken over the -5 of the pad that was there before.
    emit board.buttonAt(1, 0)->audioPeakChanged(-70.0f, -70.0f);
    QCOMPARE(levels.last().at(0).toFloat(), -40.0f);
}

void TestSoundBoard::removingAPlayingPadEndsItsPlayback()
{
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.appData() + QStringLiteral("/long.wav");
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(330, 3000, 0.2)));

    SoundBoard board;
    board.ensureGridSize(3, 1);
    QPointer<SoundButton> solo = board.buttonAt(1, 0);
    QPointer<SoundButton> inPlaylist = board.buttonAt(2, 0);
    solo->setSource(file);
    inPlaylist->setSource(file);
    // The player is a child of its pad; watching it too shows that playback is torn down with the
    // pad and does not outlive it.
    QPointer<AudioPlayer> soloPlayer = solo->findChild<AudioPlayer *>();
    QVERIFY(soloPlayer);

    solo->triggerByShortcut();
    // Playback starts asynchronously, so the check polls for up to five seconds.
    QTRY_VERIFY_WITH_TIMEOUT(solo->isPlaying(), 5000);
    Playlist playlist;
    // The entry points at row 2, column 0, the pad held in inPlaylist. It is the only playlist,
    // and togglePlaylist(1) starts it.
    playlist.entries.append(PlaylistEntry{file, 2, 0, 1});
    board.setPlaylists({playlist});
    board.togglePlaylist(1);
    QVERIFY(board.isPlaylistRunning());
    QTRY_VERIFY_WITH_TIMEOUT(inPlaylist->isPlaying(), 5000);

    QSignalSpy levels(&board, &SoundBoard::audioLevelChanged);
    // The playlist's pad goes first: the board must not keep it as the pad that plays.
    QVERIFY(QMetaObject::invokeMethod(&board, "removeRow"));
    QVERIFY(inPlaylist.isNull());
    QVERIFY(QMetaObject::invokeMethod(&board, "removeRow"));
    QVERIFY(solo.isNull());
    QVERIFY(soloPlayer.isNull());
    QCOMPARE(levels.count(), 0);

    // Stopping the playlist now touches no deleted pad.
    board.togglePlaylist(1);
    // The toggle has to act as a stop, so the playlist must still count as running after its pad
    // has gone; otherwise the call would start it again.
    QVERIFY(!board.isPlaylistRunning());
    verifyGrid(board, 1, 1);
}

void TestSoundBoard::keysFireTheFirstMatchingPad_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("firedRow");
    QTest::addColumn<int>("firedColumn");
    // Pads (0,1) and (1,0) both use A. Searching row by row finds (0,1) first, while going down
    // the columns would find (1,0). A fired row of -1 means that no pad may react.
    QTest::newRow("bare key fires the first of two pads") << int(Qt::Key_A) << Qt::KeyboardModifiers() << 0 << 1;
    QTest::newRow("another key, another pad") << int(Qt::Key_B) << Qt::KeyboardModifiers() << 0 << 0;
    QTest::newRow("a key of the second row") << int(Qt::Key_F5) << Qt::KeyboardModifiers() << 1 << 1;
    QTest::newRow("shift held fires nothing") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ShiftModifier) << -1 << -1;
    QTest::newRow("control held fires nothing") << int(Qt::Key_B) << Qt::KeyboardModifiers(Qt::ControlModifier) << -1 << -1;
    QTest::newRow("unmatched key fires nothing") << int(Qt::Key_C) << Qt::KeyboardModifiers() << -1 << -1;
}

void TestSoundBoard::keysFireTheFirstMatchingPad()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, firedRow);
    QFETCH(int, firedColumn);

    KeyCatcher parent;
    auto *board = new SoundBoard(&parent);
    board->ensureGridSize(2, 2);
    // Keys fire only pads that hold a file.
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.writeFile(QStringLiteral("key.wav"), QByteArray());
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 200)));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c)
            board->buttonAt(r, c)->setSource(file);
    }
    board->buttonAt(0, 0)->setShortcutKey(Qt::Key_B);
    board->buttonAt(0, 1)->setShortcutKey(Qt::Key_A);
    board->buttonAt(1, 0)->setShortcutKey(Qt::Key_A);
    board->buttonAt(1, 1)->setShortcutKey(Qt::Key_F5);

    // A pad fires by flipping its play button.
    QList<QSignalSpy *> spies;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            board->buttonAt(r, c)->ensureChildren();
            auto *button = board->buttonAt(r, c)->findChild<QPushButton *>(QStringLiteral("button"));
            QVERIFY(button);
            // The spies are stored row by row, so pad (r,c) is at r * 2 + c: pad (1,1) has index
            // 3.
            spies.append(new QSignalSpy(button, &QAbstractButton::toggled));
        }
    }

    // ignoreMessage() also fails the test when the message does not come, so it is set only for
    // the rows in which a pad fires.
    if (firedRow >= 0)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Shortcut trigger:")));
    QTest::keyPress(board, Qt::Key(key), modifiers);

    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 2; ++c) {
            const bool fired = !spies.at(r * 2 + c)->isEmpty();
            // Exactly the expected pad may react. With -1 the comparison on the right is false for
            // all four pads, so a single reaction fails the test.
            QVERIFY2(fired == (r == firedRow && c == firedColumn),
                     qPrintable(QStringLiteral("pad %1,%2").arg(r).arg(c)));
        }
    }
    // What the board does not use goes on to its parent (with a modifier, QTest presses that key first).
    QCOMPARE(parent.keys.contains(key), firedRow < 0);
    qDeleteAll(spies);
}

void TestSoundBoard::clearingResetsEveryPadButKeepsTheGrid()
{
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.appData() + QStringLiteral("/tone.wav");
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 200)));

    SoundBoard board;
    board.ensureGridSize(2, 3);
    board.setBoardColor(QColor(10, 20, 30));
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            board.buttonAt(r, c)->setSource(file);
            board.buttonAt(r, c)->setColor(QColor(200, 0, 0));
        }
    }
    // Confirms that the files were really set, since the empty paths checked below would prove
    // nothing otherwise.
    QCOMPARE(board.buttonAt(1, 2)->filePath(), file);

    QVERIFY(QMetaObject::invokeMethod(&board, "clearSoundButtons"));
    verifyGrid(board, 2, 3);
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            QVERIFY(board.buttonAt(r, c)->filePath().isEmpty());
            // Clearing takes the file from a pad but leaves its colour, and the board colour below
            // is kept as well.
            QCOMPARE(board.buttonAt(r, c)->color(), QColor(200, 0, 0));
        }
    }
    QCOMPARE(board.boardColor(), QColor(10, 20, 30));
}

void TestSoundBoard::spaceAndEnterAfterAClick_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("assignedToOther");
    QTest::newRow("Space") << int(Qt::Key_Space) << false;
    QTest::newRow("Enter") << int(Qt::Key_Return) << false;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << false;
    QTest::newRow("Space assigned to another pad") << int(Qt::Key_Space) << true;
}

void TestSoundBoard::spaceAndEnterAfterAClick()
{
    QFETCH(int, key);
    QFETCH(bool, assignedToOther);
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *board = new SoundBoard(&window);
    layout->addWidget(board);
    board->ensureGridSize(1, 2);
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.writeFile(QStringLiteral("space.wav"), QByteArray());
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 2000)));
    SoundButton *clicked = board->buttonAt(0, 0);
    SoundButton *other = board->buttonAt(0, 1);
    clicked->setSource(file);
    other->setSource(file);
    if (assignedToOther)
        other->setShortcutKey(key);
    window.resize(500, 300);
    window.show();
    // Qt reports a focus widget only for an active window, so exposure alone would not be enough
    // here.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *clickedButton = clicked->findChild<QPushButton *>(QStringLiteral("button"));
    auto *otherButton = other->findChild<QPushButton *>(QStringLiteral("button"));

    // Started and stopped with the mouse: the pad has not taken the keyboard focus.
    QTest::mouseClick(clickedButton, Qt::LeftButton);
    // The play button is checked while the pad is on; the second click below turns it off, so each
    // data row sends its key from a stopped state.
    QVERIFY(clickedButton->isChecked());
    QTest::mouseClick(clickedButton, Qt::LeftButton);
    QVERIFY(!clickedButton->isChecked());
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    // A focused push button would react to Space by itself. The focus must therefore be outside
    // the clicked pad: not its button, not another of its children, not the pad.
    QVERIFY(focus != clickedButton && !clicked->isAncestorOf(focus) && focus != clicked);

    // Created after the mouse clicks, so the counts cover the key press alone.
    QSignalSpy clickedToggled(clickedButton, &QAbstractButton::toggled);
    QSignalSpy otherToggled(otherButton, &QAbstractButton::toggled);
    if (assignedToOther)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Shortcut trigger:")));
    QTest::keyClick(focus, Qt::Key(key));
    QCOMPARE(clickedToggled.count(), 0);
    // An assigned key must fire once: a pad started and at once stopped would give 2 and end up
    // unchecked.
    QCOMPARE(otherToggled.count(), assignedToOther ? 1 : 0);
    QCOMPARE(otherButton->isChecked(), assignedToOther);
}

KAVADECK_TEST_MAIN(TestSoundBoard)
#include "tst_soundboard.moc"
