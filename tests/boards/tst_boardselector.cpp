/*
 * Drives a live BoardSelector through mouse clicks, key presses and direct calls, and compares the
 * tab row with the selector's own list of boards. Two numberings meet here: tabs count from the
 * "+" at 0, boards from the first real one, so board i sits at tab i + 1. closeBoard,
 * removeBoardWithoutConfirmation and the gear take tab numbers, while boardAt, boardName and the
 * tab colour calls take board numbers. PromptRecorder has to be given its answers before the
 * action that asks. While replaced boards are still being built, the selector's accessors finish
 * the building, so checks of that state go through the stored tab widget.
 */
#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "audio/AudioPlayer.h"
#include "boards/BoardSelector.h"
#include "boards/KVDTabBar.h"
#include "boards/KVDTabWidget.h"
#include "boards/SoundBoard.h"
#include "common/MenuStyle.h"
#include "pads/PaintBudget.h"
#include "pads/SoundButton.h"

// The board area: the "+" tab, adding, deleting (asked, refused while a pad plays, or silent), the
// board list kept in tab order through drags, the tab menu with colour, clone and rename, and the levels
// of the board that is showing.
class TestBoardSelector : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init and cleanup around each test function and each data row, so no boards,
    // colours or shown tab carry over from one case to the next.
    void init();
    void cleanup();

    void freshSelectorShowsOnlyThePlusTab();
    void plusTabAddsANewBoard();
    void addBoardAndTheAccessors();
    // A slot ending in _data is not a test of its own: Qt Test calls it to fill the table, then
    // runs the function of the same name once per row.
    void closeBoardAsksFirst_data();
    void closeBoardAsksFirst();
    void closeBoardIsRefusedWhileAPadPlays();
    void outOfRangeIndexesDoNothing();
    void removeWithoutConfirmationAsksNothing();
    void draggingTabsReordersTheBoards();
    void gearOpensTheDarkMenuUnderTheGear();
    void menuDeleteClosesThatBoard();
    void colorChangesBoardAndTab_data();
    void colorChangesBoardAndTab();
    void renameTakesTrimmedNames_data();
    void renameTakesTrimmedNames();
    void cloneCopiesGridPadsAndColour();
    void onlyTheShownBoardFeedsTheMeter();
    void keysReachTheShownBoardFromTheTabs();
    void shownBoardsDecodeFirst();
    void decodedStartsFollowTheBoardsShown();
    void boardsReadFromAProjectAreShownWhenTheReadingEnds();
    void replacedBoardsComeInTurnsTheShownOneFirst();
    void askingForTheBoardsMeanwhileBuildsThemFirst_data();
    void askingForTheBoardsMeanwhileBuildsThemFirst();
    void aSelectorGoneWhileBuildingLeavesNothingToRun();

private:
    void addBoards(const QStringList &names);
    // The index is a tab number: 1 is the first board, 0 would be the "+".
    void clickGear(int index);
    // Reads the stored tab widget and not the selector's accessors, so it can be called while
    // boards are still being built without bringing that building to its end.
    QStringList tabTexts() const;

    // Owned by the test and deleted in cleanup. A test that deletes it earlier has to set it to
    // null, or cleanup would delete it a second time.
    BoardSelector *m_selector = nullptr;
    // This and m_bar are found inside the selector and die with it; init sets them anew, and they
    // must not be used once m_selector is deleted.
    KVDTabWidget *m_tabs = nullptr;
    KVDTabBar *m_bar = nullptr;
};

void TestBoardSelector::init()
{
    m_selector = new BoardSelector();
    m_selector->resize(800, 500);
    m_selector->show();
    // Clicks and drags below aim at rectangles taken from the tab bar, and some tests ask
    // isVisible, so the window has to be on screen before a test begins.
    QVERIFY(QTest::qWaitForWindowExposed(m_selector));
    // Found by object name and not through tabWidget(), because that accessor first builds the
    // boards still waiting and would hide the half-built state some tests look at.
    m_tabs = m_selector->findChild<KVDTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(m_tabs);
    m_bar = m_tabs->kvdTabBar();
}

void TestBoardSelector::cleanup()
{
    delete m_selector;
    m_selector = nullptr;
}

void TestBoardSelector::addBoards(const QStringList &names)
{
    // Outside a project reading each added board is shown at once, so after addBoards({"A", "B"})
    // the current tab is 2, board B.
    for (const QString &name : names)
        m_selector->addBoard(name);
}

void TestBoardSelector::clickGear(int index)
{
    // gearRect is in the tab bar's own coordinates, which is what mouseClick expects when the bar
    // is its target.
    QTest::mouseClick(m_bar, Qt::LeftButton, {}, m_bar->gearRect(index).center());
}

QStringList TestBoardSelector::tabTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_tabs->count(); ++i)
        texts << m_tabs->tabText(i);
    return texts;
}

void TestBoardSelector::freshSelectorShowsOnlyThePlusTab()
{
    QCOMPARE(m_selector->objectName(), QStringLiteral("BoardSelector"));
    QCOMPARE(tabTexts(), QStringList{QStringLiteral("+")});
    QCOMPARE(m_selector->boardCount(), 0);
    // Tab 0 exists but is no board: position 0 of the board list is empty until a first board is
    // added.
    QVERIFY(!m_selector->boardAt(0));
    QCOMPARE(m_tabs->currentIndex(), 0);
    // Qt's own close buttons and tab moving are both off. Deleting goes through the gear's menu,
    // and the drags in draggingTabsReordersTheBoards work without Qt's movable tabs.
    QVERIFY(!m_tabs->tabsClosable());
    QVERIFY(!m_tabs->isMovable());
    QCOMPARE(m_bar->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(m_tabs->font().pointSize(), 10);
    QVERIFY(m_tabs->font().bold());
}

void TestBoardSelector::plusTabAddsANewBoard()
{
    addBoards({QStringLiteral("First")});
    // The "+" stays first and the new board goes to the end: with "First" at tab 1, "New Board"
    // comes in at tab 2 and is shown.
    QTest::mouseClick(m_bar, Qt::LeftButton, {}, m_bar->tabRect(0).center());

    QCOMPARE(tabTexts(), (QStringList{"+", "First", "New Board"}));
    QCOMPARE(m_selector->boardCount(), 2);
    QCOMPARE(m_tabs->currentIndex(), 2);
    SoundBoard *board = m_selector->boardAt(1);
    QVERIFY(board);
    QCOMPARE(m_tabs->currentWidget(), board);
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is two parents up
    // from a board.
    QCOMPARE(board->parentWidget()->parentWidget(), m_tabs); // a page of the tab widget
    QCOMPARE(board->boardColor(), QColor(80, 80, 80));
    // 0x50 is 80, the same grey as the board's own colour. Board and tab are asked separately, as
    // each has its own setter and the two have to agree.
    QCOMPARE(m_selector->boardTabColor(1), QColor(0x50, 0x50, 0x50));
    QCOMPARE(board->rowCount(), 1);
    QCOMPARE(board->columnCount(), 1);
}

void TestBoardSelector::addBoardAndTheAccessors()
{
    // Leaving the name out and passing an empty one are different cases: the first gives the
    // default "vide", the second a tab without text.
    m_selector->addBoard();
    m_selector->addBoard(QString());
    QCOMPARE(tabTexts(), (QStringList{"+", "vide", ""}));
    QCOMPARE(m_selector->boardName(0), QStringLiteral("vide"));
    QCOMPARE(m_selector->boardName(1), QString());

    m_selector->setBoardTabColor(1, QColor(1, 2, 3));
    QCOMPARE(m_selector->boardTabColor(1), QColor(1, 2, 3));
    // An invalid colour is ignored and the one set before stays. The cancelled colour dialog in
    // colorChangesBoardAndTab relies on an invalid colour changing nothing as well.
    m_selector->setBoardTabColor(1, QColor());
    QCOMPARE(m_selector->boardTabColor(1), QColor(1, 2, 3));

    // Kept for comparison because board -1 would land on tab 0 by the plain i + 1 rule: a missing
    // range check would recolour the "+".
    const QColor plusColour = m_bar->tabTextColor(0);
    // With two boards, 0 and 1 are valid; -1 is just below the range, 2 just past it and 7 well
    // outside.
    for (int outside : {-1, 2, 7}) {
        QVERIFY(!m_selector->boardAt(outside));
        // isNull is asked because comparing with an empty QString would also accept an empty name
        // that is not null.
        QVERIFY(m_selector->boardName(outside).isNull());
        QVERIFY(!m_selector->boardTabColor(outside).isValid());
        m_selector->setBoardTabColor(outside, QColor(9, 9, 9)); // ignored, must not touch tab 0
    }
    QCOMPARE(m_bar->tabTextColor(0), plusColour);
    QCOMPARE(tabTexts(), (QStringList{"+", "vide", ""}));
}

void TestBoardSelector::closeBoardAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("yes deletes") << int(QMessageBox::Yes) << true;
    QTest::newRow("no keeps") << int(QMessageBox::No) << false;
    // NoButton is what the recorder hands back for a question left without choosing either button;
    // it has to count as a no.
    QTest::newRow("escape keeps") << int(QMessageBox::NoButton) << false;
}

void TestBoardSelector::closeBoardAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    addBoards({"A", "B", "C"});
    // A QPointer turns null when its object is destroyed, so it tells whether the board is really
    // gone and not just taken out of the tabs. It is checked right after closeBoard with no event
    // loop in between, so the deletion has to be done by the time the call returns.
    QPointer<SoundBoard> b = m_selector->boardAt(1);
    SoundBoard *a = m_selector->boardAt(0);
    SoundBoard *c = m_selector->boardAt(2);

    kvdtest::PromptRecorder prompts;
    prompts.button(QMessageBox::StandardButton(answer));
    // An expected message that does not come fails the test, so it is announced only for the row
    // that deletes. The 2 in it is the tab number.
    if (deleted)
        QTest::ignoreMessage(QtDebugMsg, ">>> DELETING BOARD 2");
    // Tab 2 is board B, boardAt(1).
    m_selector->closeBoard(2);

    QCOMPARE(prompts.count(), 1);
    const Prompts::Request &asked = prompts.last();
    QCOMPARE(asked.kind, Prompts::Kind::Question);
    QCOMPARE(asked.title, QStringLiteral("Delete board"));
    QCOMPARE(asked.text, QStringLiteral("Do you really want to delete this board?"));
    QCOMPARE(asked.buttons, QMessageBox::Yes | QMessageBox::No);
    // No button is preselected for the dialog, so the request leaves the default open instead of
    // naming Yes or No.
    QCOMPARE(asked.defaultButton, QMessageBox::NoButton);

    if (deleted) {
        QVERIFY(b.isNull());
        QCOMPARE(tabTexts(), (QStringList{"+", "A", "C"}));
        QCOMPARE(m_selector->boardCount(), 2);
        // The list closes the gap: A stays at 0 and C moves from 2 to 1, the same boards as before
        // and not rebuilt ones.
        QCOMPARE(m_selector->boardAt(0), a);
        QCOMPARE(m_selector->boardAt(1), c);
    } else {
        QVERIFY(!b.isNull());
        QCOMPARE(tabTexts(), (QStringList{"+", "A", "B", "C"}));
        QCOMPARE(m_selector->boardAt(1), b.data());
    }
}

void TestBoardSelector::closeBoardIsRefusedWhileAPadPlays()
{
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.appData() + QStringLiteral("/bed.wav");
    // Three seconds of sound, so the pad is still playing when closeBoard is called after the wait
    // for it to start.
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(220, 3000, 0.2)));
    addBoards({"A", "B"});
    QPointer<SoundBoard> b = m_selector->boardAt(1);
    // A new board is 1x1, so the grid has to grow before pad (1, 1) exists. Taking the last cell
    // of the grid shows that the search for a playing pad goes beyond the first one.
    b->ensureGridSize(2, 2);
    SoundButton *pad = b->buttonAt(1, 1);
    pad->setSource(file);
    pad->triggerByShortcut();
    QTRY_VERIFY_WITH_TIMEOUT(pad->isPlaying(), 5000);

    kvdtest::PromptRecorder prompts;
    prompts.button(QMessageBox::Ok);
    m_selector->closeBoard(2);
    // One prompt in all: the warning takes the place of the delete question and does not come
    // before it.
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Cannot delete board"));
    QCOMPARE(prompts.last().text, QStringLiteral("Pad is currently playing.\nPlease stop playback before deleting."));
    QCOMPARE(prompts.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!b.isNull());
    QCOMPARE(tabTexts(), (QStringList{"+", "A", "B"}));

    // A paused pad does not hold the board: the question comes.
    auto *player = pad->findChild<AudioPlayer *>();
    QVERIFY(player);
    player->pause();
    // The pause is waited for and not assumed, since closeBoard decides by whether the pad is
    // playing at the moment it is called.
    QTRY_COMPARE_WITH_TIMEOUT(player->playbackState(), QMediaPlayer::PausedState, 5000);
    QVERIFY(!pad->isPlaying());
    prompts.button(QMessageBox::Yes);
    QTest::ignoreMessage(QtDebugMsg, ">>> DELETING BOARD 2");
    m_selector->closeBoard(2);
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Question);
    QVERIFY(b.isNull());
    QCOMPARE(tabTexts(), (QStringList{"+", "A"}));
}

void TestBoardSelector::outOfRangeIndexesDoNothing()
{
    addBoards({"A", "B"});
    kvdtest::PromptRecorder prompts;
    // These are tab numbers: 0 is the "+", which must not be deletable, and with two boards at
    // tabs 1 and 2 the first number past the end is 3.
    for (int index : {-1, 0, 3, 10}) {
        m_selector->closeBoard(index);
        m_selector->removeBoardWithoutConfirmation(index);
    }
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(tabTexts(), (QStringList{"+", "A", "B"}));
    QCOMPARE(m_selector->boardCount(), 2);
}

void TestBoardSelector::removeWithoutConfirmationAsksNothing()
{
    addBoards({"A", "B", "C"});
    QPointer<SoundBoard> first = m_selector->boardAt(0);
    kvdtest::PromptRecorder prompts;
    // Tab 1 is the first board, A. Without a question to wait for, it is gone when the call
    // returns.
    QTest::ignoreMessage(QtDebugMsg, ">>> REMOVING BOARD WITHOUT CONFIRMATION 1");
    m_selector->removeBoardWithoutConfirmation(1);
    QVERIFY(first.isNull());
    QCOMPARE(tabTexts(), (QStringList{"+", "B", "C"}));

    // How a project load empties the selector.
    while (m_selector->boardCount() > 0)
        m_selector->removeBoardWithoutConfirmation(1);
    // The loop can keep using tab 1: after each removal the boards behind it slide down one place,
    // so 1 stays valid until just the "+" is left, and the "+" is then the current tab.
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(tabTexts(), QStringList{QStringLiteral("+")});
    QCOMPARE(m_tabs->currentIndex(), 0);
}

void TestBoardSelector::draggingTabsReordersTheBoards()
{
    addBoards({"A", "B", "C"});
    SoundBoard *a = m_selector->boardAt(0);
    SoundBoard *b = m_selector->boardAt(1);
    SoundBoard *c = m_selector->boardAt(2);

    // One message for each neighbour passed, in tab numbers: C goes from 3 to 2 past B, then from
    // 2 to 1 past A. There is no step from 1 to 0, because the "+" keeps its place.
    QTest::ignoreMessage(QtDebugMsg, ">>> BOARD VECTOR MOVED 3 -> 2");
    QTest::ignoreMessage(QtDebugMsg, ">>> BOARD VECTOR MOVED 2 -> 1");
    const QRect last = m_bar->tabRect(3);
    // The press lands 6 pixels inside C's left edge; the same point is then carried along as the
    // drag position.
    QPoint p(last.left() + 6, last.center().y());
    QTest::mousePress(m_bar, Qt::LeftButton, {}, p);
    // Moves in steps of 4 pixels, as a hand would, so the bar sees the neighbours being passed one
    // by one. The drag runs on beyond the left end of the bar, to x = -30 or less, to show that
    // even then C stops behind the "+".
    while (p.x() > -30) {
        p.rx() -= 4;
        QTest::mouseMove(m_bar, p);
    }
    QTest::mouseRelease(m_bar, Qt::LeftButton, {}, p);

    QCOMPARE(tabTexts(), (QStringList{"+", "C", "A", "B"}));
    QCOMPARE(m_selector->boardAt(0), c);
    QCOMPARE(m_selector->boardAt(1), a);
    QCOMPARE(m_selector->boardAt(2), b);
    QCOMPARE(m_selector->boardName(0), QStringLiteral("C"));
    // The board list and the tab pages are separate orders; after a drag they must still match,
    // page i + 1 being board i, or closing a tab would hit the wrong board.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_tabs->widget(i + 1), m_selector->boardAt(i));
}

void TestBoardSelector::gearOpensTheDarkMenuUnderTheGear()
{
    addBoards({"A", "B"});
    // A is shown while the gear of B is clicked, so the later check that tab 1 is still current
    // means something: a click taken as a tab switch would make it 2.
    m_tabs->setCurrentIndex(1);
    kvdtest::PromptRecorder prompts;
    QStringList entries;
    QString style;
    int hintWidth = 0;
    // The entries, style and width are copied out while the menu is being asked about, so the
    // checks after the click do not touch the menu itself.
    prompts.answer([&](const Prompts::Request &request) {
        for (QAction *action : request.menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
        style = request.menu->styleSheet();
        hintWidth = request.menu->sizeHint().width();
        return Prompts::Reply(); // dismissed
    });
    clickGear(2);

    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Menu);
    QCOMPARE(prompts.last().parent, m_selector);
    QCOMPARE(entries, (QStringList{"Color", "Clone", "Rename", "|", "Delete", "|", "Close"}));
    QCOMPARE(style, menuStyleSheet());
    const QPoint gearCorner = m_bar->mapToGlobal(m_bar->gearRect(2).topRight());
    // The menu's right edge lines up with the gear's and its top lies 24 pixels below the gear's
    // top. With the gear's top right corner at (300, 10) and a menu 120 wide, it opens at (180,
    // 34).
    QCOMPARE(prompts.last().position, QPoint(gearCorner.x() - hintWidth, gearCorner.y() + 24));
    // A dismissed menu changes nothing, and the gear did not switch tabs.
    QCOMPARE(m_tabs->currentIndex(), 1);
    QCOMPARE(tabTexts(), (QStringList{"+", "A", "B"}));
}

void TestBoardSelector::menuDeleteClosesThatBoard()
{
    addBoards({"A", "B"});
    QPointer<SoundBoard> a = m_selector->boardAt(0);
    kvdtest::PromptRecorder prompts;
    // The answers are queued in the order the prompts come: first the menu's entry, then the
    // delete question.
    prompts.menuEntry(QStringLiteral("Delete")).button(QMessageBox::Yes);
    // B was added last and is shown, yet the menu has to act on A, the board whose gear was
    // clicked.
    clickGear(1);
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().title, QStringLiteral("Delete board"));
    QVERIFY(a.isNull());
    QCOMPARE(tabTexts(), (QStringList{"+", "B"}));
}

void TestBoardSelector::colorChangesBoardAndTab_data()
{
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("a colour is applied") << QColor(200, 10, 10) << QColor(200, 10, 10);
    // An invalid QColor stands for a cancelled dialog.
    QTest::newRow("cancelled keeps the old one") << QColor() << QColor(30, 60, 90);
}

void TestBoardSelector::colorChangesBoardAndTab()
{
    QFETCH(QColor, chosen);
    QFETCH(QColor, expected);
    addBoards({"A", "B"});
    SoundBoard *b = m_selector->boardAt(1);
    // A colour other than the default grey, set on board and tab alike, so the dialog's starting
    // colour can be seen to come from B and a cancelled choice has something to keep.
    b->setBoardColor(QColor(30, 60, 90));
    m_selector->setBoardTabColor(1, QColor(30, 60, 90));

    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Color")).color(chosen);
    clickGear(2);
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Color);
    QCOMPARE(prompts.last().title, QStringLiteral("Select board color"));
    QCOMPARE(prompts.last().color, QColor(30, 60, 90));
    QCOMPARE(prompts.last().parent, m_selector);

    QCOMPARE(b->boardColor(), expected);
    QCOMPARE(m_selector->boardTabColor(1), expected);
    // The other board keeps its default grey: the choice belongs to the board whose gear was
    // clicked.
    QCOMPARE(m_selector->boardAt(0)->boardColor(), QColor(80, 80, 80));
}

void TestBoardSelector::renameTakesTrimmedNames_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a plain name") << true << "Drums" << "Drums";
    QTest::newRow("spaces around are trimmed") << true << "  Jingles \t" << "Jingles";
    // Trimming comes before the test for emptiness, so a name of nothing but spaces counts as
    // empty and the old name stays.
    QTest::newRow("three spaces change nothing") << true << "   " << "B";
    QTest::newRow("empty changes nothing") << true << "" << "B";
    // The typed text is not used in this row: the test takes the cancel branch, and B has to keep
    // its name.
    QTest::newRow("cancelled changes nothing") << false << "Ignored" << "B";
}

void TestBoardSelector::renameTakesTrimmedNames()
{
    QFETCH(bool, confirm);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    addBoards({"A", "B"});

    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Rename"));
    if (confirm)
        prompts.text(typed);
    else
        prompts.cancel();
    clickGear(2);
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Text);
    QCOMPARE(prompts.last().title, QStringLiteral("Rename board"));
    QCOMPARE(prompts.last().text, QStringLiteral("Board name:"));
    // The dialog opens with the present name filled in.
    QCOMPARE(prompts.last().value, QStringLiteral("B"));
    QCOMPARE(tabTexts(), (QStringList{"+", "A", expected}));
}

void TestBoardSelector::cloneCopiesGridPadsAndColour()
{
    kvdtest::Sandbox sandbox;
    const QString kick = sandbox.appData() + QStringLiteral("/kick.wav");
    const QString snare = sandbox.appData() + QStringLiteral("/snare.wav");
    QVERIFY(kvdtest::writeWav(kick, kvdtest::sine(100, 150)));
    QVERIFY(kvdtest::writeWav(snare, kvdtest::square(300, 150, 0.3)));

    addBoards({"Drums", "Other"});
    SoundBoard *source = m_selector->boardAt(0);
    // Rows and columns differ, so a clone that swapped them would be noticed.
    source->ensureGridSize(3, 4);
    const QColor tabColour(180, 40, 120);
    source->setBoardColor(tabColour);
    m_selector->setBoardTabColor(0, tabColour);
    // The settings are spread over several cells, and pad (1, 2) has a colour and a key but no
    // file, so copying just the pads that hold a file would not be enough.
    source->buttonAt(0, 0)->setSource(kick);
    source->buttonAt(0, 0)->setShortcutKey(Qt::Key_K);
    source->buttonAt(2, 3)->setSource(snare);
    source->buttonAt(2, 3)->setLoop(true);
    source->buttonAt(2, 3)->setColor(QColor(0, 200, 0));
    source->buttonAt(1, 2)->setColor(QColor(10, 10, 250));
    source->buttonAt(1, 2)->setShortcutKey(Qt::Key_F3);
    // A playlist on the source, to show that the clone starts without any while the source keeps
    // its own.
    Playlist playlist;
    playlist.entries.append(PlaylistEntry{kick, 0, 0, 1});
    source->setPlaylists({playlist});

    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Clone"));
    clickGear(1);
    QCOMPARE(prompts.count(), 1);

    QCOMPARE(tabTexts(), (QStringList{"+", "Drums", "Other", "Drums Copy"}));
    QCOMPARE(m_selector->boardCount(), 3);
    SoundBoard *clone = m_selector->boardAt(2);
    QVERIFY(clone && clone != source);
    // The clone goes to the end of the row, not next to its source, and is shown at once.
    QCOMPARE(m_tabs->currentWidget(), clone);
    QCOMPARE(clone->rowCount(), 3);
    QCOMPARE(clone->columnCount(), 4);
    // All 12 cells are compared, the untouched ones too: these must exist in the clone and belong
    // to it, not to the source.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            SoundButton *from = source->buttonAt(r, c);
            SoundButton *to = clone->buttonAt(r, c);
            QVERIFY(to && to != from);
            QCOMPARE(to->board(), clone);
            QCOMPARE(to->filePath(), from->filePath());
            QCOMPARE(to->color(), from->color());
            QCOMPARE(to->isLooping(), from->isLooping());
            QCOMPARE(to->shortcutKey(), from->shortcutKey());
        }
    }
    QCOMPARE(clone->buttonAt(2, 3)->filePath(), snare);
    QVERIFY(clone->buttonAt(2, 3)->isLooping());
    QCOMPARE(clone->buttonAt(1, 2)->shortcutKey(), int(Qt::Key_F3));
    QCOMPARE(clone->buttonAt(0, 1)->shortcutKey(), int(Qt::Key_unknown));
    QCOMPARE(clone->boardColor(), tabColour);
    QCOMPARE(m_selector->boardTabColor(2), tabColour);
    QVERIFY(clone->playlists().isEmpty());
    QCOMPARE(source->playlists().size(), 1);

    // The clone feeds the meter like any board.
    QSignalSpy levels(m_selector, &BoardSelector::audioLevelChanged);
    // This gets through because the clone is the board on show and its pad (0, 0) holds the copied
    // kick file; both are needed for a report to reach the meter.
    emit clone->buttonAt(0, 0)->audioLevelChanged(-9.0f, -9.0f);
    QCOMPARE(levels.count(), 1);
}

void TestBoardSelector::onlyTheShownBoardFeedsTheMeter()
{
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.appData() + QStringLiteral("/tone.wav");
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 200, 0.2)));
    addBoards({"A", "B"});
    SoundBoard *a = m_selector->boardAt(0);
    SoundBoard *b = m_selector->boardAt(1);
    a->buttonAt(0, 0)->setSource(file); // pads report once they hold a file
    b->buttonAt(0, 0)->setSource(file);
    QCOMPARE(m_tabs->currentWidget(), b);
    QSignalSpy levels(m_selector, &BoardSelector::audioLevelChanged);
    QSignalSpy peaks(m_selector, &BoardSelector::audioPeakChanged);
    QSignalSpy clips(m_selector, &BoardSelector::audioClipChanged);

    // A is hidden behind B, so neither report may come out of the selector.
    emit a->buttonAt(0, 0)->audioLevelChanged(-3.0f, -4.0f);
    emit a->buttonAt(0, 0)->audioClipChanged(true, true);
    QCOMPARE(levels.count(), 0);
    QCOMPARE(peaks.count(), 0);
    QCOMPARE(clips.count(), 0);

    emit b->buttonAt(0, 0)->audioPeakChanged(-6.0f, -2.0f);
    // One report from a pad brings out all three signals, levels, peaks and clips, whichever of
    // them the pad itself sent.
    QCOMPARE(levels.count(), 1);
    QCOMPARE(peaks.count(), 1);
    QCOMPARE(clips.count(), 1);
    QCOMPARE(peaks.last().at(0).toFloat(), -6.0f);
    QCOMPARE(peaks.last().at(1).toFloat(), -2.0f);
    // The clip reported by A's pad must not show up in B's values.
    QCOMPARE(clips.last().at(0).toBool(), false);

    // Switching tabs sends nothing; the newly shown board is heard from its next report on.
    m_tabs->setCurrentIndex(1);
    QCOMPARE(levels.count(), 1);
    emit a->buttonAt(0, 0)->audioLevelChanged(-1.0f, -5.0f);
    QCOMPARE(levels.count(), 2);
    QCOMPARE(levels.last().at(0).toFloat(), -1.0f);
    // A's pad reported this clip while its board was hidden. The report was held back from the
    // meter, but the board kept the state and sends it along with its first report once shown.
    QCOMPARE(clips.last().at(0).toBool(), true);
    emit b->buttonAt(0, 0)->audioLevelChanged(0.0f, 0.0f);
    QCOMPARE(levels.count(), 2);
}

// Right after a board was added the focus sits on the tab bar; the board that shows still fires its
// pads by their keys, and only its own.
void TestBoardSelector::keysReachTheShownBoardFromTheTabs()
{
    kvdtest::Sandbox sandbox;
    const QString file = sandbox.appData() + QStringLiteral("/key.wav");
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(220, 3000, 0.2)));
    addBoards({"A", "B"});
    SoundButton *hidden = m_selector->boardAt(0)->buttonAt(0, 0);
    SoundButton *shown = m_selector->boardAt(1)->buttonAt(0, 0);
    // Both pads get the same key, so it is the shown board that decides which one fires.
    for (SoundButton *pad : {hidden, shown}) {
        pad->setSource(file);
        pad->setShortcutKey(Qt::Key_A);
    }
    // The pads' inner push buttons are looked up by name below, so ensureChildren has to run first
    // for them to be there.
    shown->ensureChildren();
    hidden->ensureChildren();
    auto *shownButton = shown->findChild<QPushButton *>(QStringLiteral("button"));
    auto *hiddenButton = hidden->findChild<QPushButton *>(QStringLiteral("button"));
    QSignalSpy shownFired(shownButton, &QAbstractButton::toggled);
    QSignalSpy hiddenFired(hiddenButton, &QAbstractButton::toggled);

    QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Shortcut trigger:")));
    // The key goes to the tab bar and not to the board, as when the focus is left there after
    // adding.
    QTest::keyClick(m_bar, Qt::Key_A);
    QCOMPARE(shownFired.count(), 1);
    QCOMPARE(hiddenFired.count(), 0);

    // A key with a modifier, or one no pad holds, fires nothing from the tabs either.
    QTest::keyClick(m_bar, Qt::Key_A, Qt::ShiftModifier);
    QTest::keyClick(m_bar, Qt::Key_Z);
    QCOMPARE(shownFired.count(), 1);
    QCOMPARE(hiddenFired.count(), 0);
    shown->uncheckButton();
}

void TestBoardSelector::shownBoardsDecodeFirst()
{
    // The order of need of each pad's load: the board on show, then those shown before it, most recent
    // first, then those never shown.
    addBoards({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // A higher number loads earlier. The tests compare the numbers with each other and do not rely
    // on their values.
    const auto priority = [this](int board) { return m_selector->boardAt(board)->buttonAt(0, 0)->loadPriority(); };
    // Adding showed A, B, C and D in turn; these three switches then make the order, most recent
    // first, A, D, B, C.
    m_tabs->setCurrentIndex(2); // B
    m_tabs->setCurrentIndex(4); // D
    m_tabs->setCurrentIndex(1); // A
    QVERIFY(priority(0) > priority(3)); // A, shown now, before D
    QVERIFY(priority(3) > priority(1)); // D, shown just before, before B
    QVERIFY(priority(1) > priority(2)); // C was shown only while the boards were added
    // A board added later, never shown: after all of those.
    m_selector->addBoard(QStringLiteral("E"));
    QVERIFY(priority(4) > priority(0)); // adding a board shows it
    // Showing C lifts it from the last place to the first: the order is now C, E, A.
    m_tabs->setCurrentIndex(3); // C
    QVERIFY(priority(2) > priority(4));
    QVERIFY(priority(4) > priority(0));

    // An empty pad has no player yet; the one its first file brings loads in the board's place.
    kvdtest::Sandbox sandbox;
    const QString path = sandbox.appData() + QStringLiteral("/late.wav");
    QVERIFY(kvdtest::writeWav(path, kvdtest::sine(440, 200, 0.2)));
    SoundButton *late = m_selector->boardAt(2)->buttonAt(0, 0);
    QVERIFY(!late->findChild<AudioPlayer *>(QStringLiteral("player")));
    // C is on show here, so the player made by this call has to take over C's present priority,
    // above that of E.
    late->setSource(path);
    auto *player = late->findChild<AudioPlayer *>(QStringLiteral("player"));
    QVERIFY(player);
    QCOMPARE(player->loadPriority(), priority(2));
    QVERIFY(player->loadPriority() > priority(4));
}

void TestBoardSelector::boardsReadFromAProjectAreShownWhenTheReadingEnds()
{
    addBoards({QStringLiteral("Old")});
    QCOMPARE(m_tabs->currentIndex(), 1);
    // From here until the matching call with false, added boards do not become the current tab.
    m_selector->setReadingProject(true);
    addBoards({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    // Made on pages that cannot be seen: the board shown before the reading stays shown meanwhile.
    QCOMPARE(m_tabs->currentIndex(), 1);
    for (int b = 1; b < 4; ++b)
        QVERIFY(!m_selector->boardAt(b)->buttonAt(0, 0)->isVisible());
    const auto priority = [this](int board) { return m_selector->boardAt(board)->buttonAt(0, 0)->loadPriority(); };
    // Each counts as shown as it came, the last first.
    QVERIFY(priority(3) > priority(2));
    QVERIFY(priority(2) > priority(1));
    QVERIFY(priority(1) > priority(0));

    m_selector->setReadingProject(false);
    // Old is at tab 1 and A, B and C at 2, 3 and 4, so the switch goes straight from Old to C
    // without showing A or B.
    QCOMPARE(m_tabs->currentIndex(), 4); // C, the last one read
    QVERIFY(m_selector->boardAt(3)->buttonAt(0, 0)->isVisible());
    // Only C has been seen: the others keep no decoded start, decided before the loads go out (they
    // leave once the event loop runs).
    const auto headWanted = [this](int board) { return m_selector->boardAt(board)->buttonAt(0, 0)->isHeadWanted(); };
    QVERIFY(headWanted(3));
    QVERIFY(!headWanted(2));
    QVERIFY(!headWanted(1));
    // The focus can be checked only if the window is active, which depends on the platform the
    // test runs on.
    QVERIFY(m_tabs->hasFocus() || !m_selector->isActiveWindow());
    QVERIFY(priority(3) > priority(2));
    // Boards added afterwards are shown at once again.
    addBoards({QStringLiteral("D")});
    QCOMPARE(m_tabs->currentIndex(), 5);
}

void TestBoardSelector::decodedStartsFollowTheBoardsShown()
{
    // Room for the decoded starts of two boards of one 1-second pad each (the starts of short files are
    // the whole file: 384 kB each at 48 kHz), not three.
    kvdtest::Sandbox sandbox;
    // One start is 48000 frames of 8 bytes, 384 kB. Two take 768 kB and fit into 1 MB; three would
    // take 1152 kB and do not.
    m_selector->setDecodedStartBudgetMb(1);
    addBoards({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    QList<AudioPlayer *> players;
    for (int b = 0; b < 3; ++b) {
        const QString path = sandbox.appData() + QStringLiteral("/start%1.wav").arg(b);
        QVERIFY(kvdtest::writeWav(path, kvdtest::sine(220 + 110 * b, 1000, 0.2)));
        SoundButton *pad = m_selector->boardAt(b)->buttonAt(0, 0);
        pad->setSource(path);
        players << pad->findChild<AudioPlayer *>(QStringLiteral("player"));
    }
    // One character for each board in order, "+" for a decoded start held and "-" for none, so a
    // failed comparison shows at once which boards differ.
    const auto kept = [&] {
        QString out;
        for (AudioPlayer *player : players)
            out += player->hasDecodedStart() ? QLatin1Char('+') : QLatin1Char('-');
        return out;
    };
    // Read as a project is: C ends up shown, A and B were only passed on the way.
    QTRY_COMPARE_WITH_TIMEOUT(kept(), QStringLiteral("--+"), 10000);
    // There is room for two starts, yet A had none until now: being passed while boards are added
    // does not earn one. From here the two boards seen last hold theirs: A and C, then B and A,
    // then C and B.
    m_tabs->setCurrentIndex(1); // A: kept with C, the board seen before it
    QTRY_COMPARE_WITH_TIMEOUT(kept(), QStringLiteral("+-+"), 10000);
    m_tabs->setCurrentIndex(2); // B: the oldest, C, goes
    QTRY_COMPARE_WITH_TIMEOUT(kept(), QStringLiteral("++-"), 10000);
    // Back on C: its start is decoded again; its waveform and length never went.
    m_tabs->setCurrentIndex(3);
    QTRY_COMPARE_WITH_TIMEOUT(kept(), QStringLiteral("-++"), 10000);
    // The waveform's 220 values and the length of 1000 ms stay although the start was dropped and
    // decoded again, so the pad's picture does not depend on the budget.
    QCOMPARE(m_selector->boardAt(2)->buttonAt(0, 0)->waveform().size(), 220);
    QCOMPARE(players.at(2)->duration(), qint64(1000));
}

namespace {

// Boards "A", "B", ... of 2x2 pads, each pad coloured and keyed after its board, the first pad of each
// with a file that is not there (a pad shows its file missing, which needs no decoding).
QList<BoardContent> lettersBoards(int count)
{
    QList<BoardContent> boards;
    for (int b = 0; b < count; ++b) {
        BoardContent board;
        // The letter follows from the number: b = 3 gives "D", with the key Qt::Key_D and the file
        // /nowhere/D.wav.
        board.name = QString(QChar(u'A' + b));
        board.rows = 2;
        board.columns = 2;
        board.color = QColor(10 * b, 100, 200);
        for (int i = 0; i < 4; ++i) {
            BoardContent::Pad pad;
            // Fills the grid row by row: i = 2 is pad (1, 0) and i = 3 is pad (1, 1).
            pad.row = i / 2;
            pad.column = i % 2;
            // Each pad has a colour of its own: pad (1, 1) of D, with b = 3 and i = 3, gets (60,
            // 60, 50). A colour part may not exceed 255, so with 20 * b the count can go up to 13
            // boards.
            pad.color = QColor(20 * b, 20 * i, 50);
            pad.shortcutKey = i == 0 ? Qt::Key_A + b : 0;
            if (i == 0)
                pad.filePath = QStringLiteral("/nowhere/%1.wav").arg(board.name);
            board.pads << pad;
        }
        // One playlist with a single entry on pad (1, 1), so that pad carries playlist number 1
        // once the board is built.
        PlaylistEntry entry;
        entry.row = 1;
        entry.column = 1;
        entry.position = 1;
        entry.fileName = QStringLiteral("/nowhere/x.wav");
        board.playlists = {Playlist{{entry}, 0}};
        boards << board;
    }
    return boards;
}

} // namespace

void TestBoardSelector::replacedBoardsComeInTurnsTheShownOneFirst()
{
    addBoards({QStringLiteral("Old"), QStringLiteral("Older")});
    QSignalSpy built(m_selector, &BoardSelector::boardsBuilt);
    // The two old boards go at once: right after this call the tab row holds "+" and D, nothing of
    // Old or Older.
    m_selector->replaceBoards(lettersBoards(4));
    // The last board is there and shown at once, with what it holds; the others are not yet (the tab
    // widget is asked directly: the selector's accessors would build them).
    QVERIFY(m_selector->isBuildingBoards());
    QCOMPARE(built.count(), 0);
    QCOMPARE(tabTexts(), QStringList({QStringLiteral("+"), QStringLiteral("D")}));
    QCOMPARE(m_tabs->currentIndex(), 1);
    auto *shown = qobject_cast<SoundBoard *>(m_tabs->currentWidget());
    QVERIFY(shown);
    QCOMPARE(shown->buttonAt(0, 0)->filePath(), QStringLiteral("/nowhere/D.wav"));
    QCOMPARE(shown->buttonAt(1, 1)->color(), QColor(60, 60, 50));
    QCOMPARE(shown->boardColor(), QColor(30, 100, 200));
    QCOMPARE(shown->playlistNumberOf(shown->buttonAt(1, 1)), 1);
    // Remembered to compare once all boards are there: building A, B and C must not move the loads
    // of D.
    const int shownPriority = shown->buttonAt(0, 0)->loadPriority();
    // Its keys are there meanwhile.
    QVERIFY(shown->triggerShortcut(Qt::Key_D, Qt::NoModifier));
    // A's pad is not built yet, and its key finds nothing on D, so the shown board answers for its
    // own keys alone.
    QVERIFY(!shown->triggerShortcut(Qt::Key_A, Qt::NoModifier));

    // The remaining boards are built from the event loop, which runs during this wait; without it
    // they would stay unbuilt.
    QVERIFY(built.wait(5000));
    QCOMPARE(built.count(), 1);
    QVERIFY(!m_selector->isBuildingBoards());
    // In the project's order, the shown one still shown, and each board's tab in its colour.
    QCOMPARE(tabTexts(), QStringList({QStringLiteral("+"), QStringLiteral("A"), QStringLiteral("B"),
                                      QStringLiteral("C"), QStringLiteral("D")}));
    // D was at tab 1 and is now at tab 4. The others were put in before it, and it stayed the
    // current page all the while, the very same widget.
    QCOMPARE(m_tabs->currentWidget(), shown);
    for (int b = 0; b < 4; ++b) {
        QCOMPARE(m_selector->boardTabColor(b), QColor(10 * b, 100, 200));
        QCOMPARE(m_selector->boardAt(b)->buttonAt(0, 0)->shortcutKey(), int(Qt::Key_A + b));
        QCOMPARE(m_selector->boardAt(b)->buttonAt(1, 0)->color(), QColor(20 * b, 40, 50));
    }
    // The order of need and the decoded starts as for a project read at once: the shown board first,
    // then the ones before it, the nearest first; only the shown one keeps its starts.
    const auto priority = [this](int board) { return m_selector->boardAt(board)->buttonAt(0, 0)->loadPriority(); };
    QVERIFY(priority(3) > priority(2));
    QVERIFY(priority(2) > priority(1));
    QVERIFY(priority(1) > priority(0));
    // The boards built after it left the shown board's loads where they were queued.
    QCOMPARE(priority(3), shownPriority);
    QVERIFY(m_selector->boardAt(3)->buttonAt(0, 0)->isHeadWanted());
    for (int b = 0; b < 3; ++b)
        QVERIFY(!m_selector->boardAt(b)->buttonAt(0, 0)->isHeadWanted());
}

void TestBoardSelector::askingForTheBoardsMeanwhileBuildsThemFirst_data()
{
    QTest::addColumn<QString>("ask");
    QTest::addColumn<QStringList>("tabs"); // after the question
    const QStringList all{QStringLiteral("+"), QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    QTest::newRow("count") << "count" << all;
    QTest::newRow("a board by position") << "boardAt" << all;
    QTest::newRow("a board's name") << "name" << all;
    QTest::newRow("the tab widget") << "tabs" << all;
    QTest::newRow("a new board comes after them") << "add" << (all + QStringList{QStringLiteral("New")});
    // Tab 1 means A in the finished order. Were the waiting boards not built first, tab 1 would be
    // C and the wrong board would go.
    QTest::newRow("removing one") << "remove" << QStringList({QStringLiteral("+"), QStringLiteral("B"), QStringLiteral("C")});
    // The first project's boards still waiting are dropped, not added to those of the second.
    QTest::newRow("another project") << "replace" << QStringList({QStringLiteral("+"), QStringLiteral("A"), QStringLiteral("B")});
}

void TestBoardSelector::askingForTheBoardsMeanwhileBuildsThemFirst()
{
    QFETCH(QString, ask);
    QFETCH(QStringList, tabs);
    QSignalSpy built(m_selector, &BoardSelector::boardsBuilt);
    // C is built in this call, while A and B wait. No event loop runs before the question, so in
    // the rows that ask the selector, the question itself has to build them.
    m_selector->replaceBoards(lettersBoards(3));
    QVERIFY(m_selector->isBuildingBoards());
    if (ask == QLatin1String("count")) {
        QCOMPARE(m_selector->boardCount(), 3);
    } else if (ask == QLatin1String("boardAt")) {
        // Board 0 has to be A. At this moment C is the sole board built, and answering from the
        // list as it stands would give C.
        QVERIFY(m_selector->boardAt(0));
        QCOMPARE(m_selector->boardAt(0)->buttonAt(0, 0)->filePath(), QStringLiteral("/nowhere/A.wav"));
    } else if (ask == QLatin1String("name")) {
        QCOMPARE(m_selector->boardName(0), QStringLiteral("A"));
    } else if (ask == QLatin1String("tabs")) {
        QCOMPARE(m_selector->tabWidget()->count(), 4);
    } else if (ask == QLatin1String("add")) {
        m_selector->addBoard(QStringLiteral("New"));
    } else if (ask == QLatin1String("remove")) {
        m_selector->removeBoardWithoutConfirmation(1);
    } else if (ask == QLatin1String("replace")) {
            m_selector->replaceBoards(lettersBoards(2));
        // Unlike the other questions, a second project does not finish the building but starts one
        // of its own, so this row has to wait for the signal.
        QVERIFY(m_selector->isBuildingBoards());
        QVERIFY(built.wait(5000));
    }
    QVERIFY(!m_selector->isBuildingBoards());
    QCOMPARE(tabTexts(), tabs);
    // Nothing is built twice, nor left over for a later turn.
    QTRY_COMPARE(PaintBudget::instance()->laterCount(), 0);
    QCOMPARE(tabTexts(), tabs);
    // One signal in each row. In the row with two projects it belongs to the second: the first was
    // given up and must not report itself as built.
    QCOMPARE(built.count(), 1);
}

void TestBoardSelector::aSelectorGoneWhileBuildingLeavesNothingToRun()
{
    // As when the window closes without saving while a project's boards are still coming.
    m_selector->replaceBoards(lettersBoards(3));
    QVERIFY(m_selector->isBuildingBoards());
    // Two boards are still to come but one turn is queued: the count is of queued turns and not of
    // boards.
    QCOMPARE(PaintBudget::instance()->laterCount(), 1);
    delete m_selector;
    // Set to null because cleanup deletes m_selector again, which does nothing for a null pointer.
    m_selector = nullptr;
    // PaintBudget is shared and outlives the selector, so the queued turn has to go away without
    // touching the deleted object.
    QTRY_COMPARE(PaintBudget::instance()->laterCount(), 0);
}

KAVADECK_TEST_MAIN(TestBoardSelector)
#include "tst_boardselector.moc"
