/*
 * Drives a PlaylistDesigner dialog through its named child widgets and checks what those widgets
 * show and what the SoundBoard holds afterwards. Each test starts from a new sandbox and a new
 * board, usually with three WAV files in it, and sets any playlists on the board before the dialog
 * is built. Results are read in two places: designer.playlists() for what the dialog has collected
 * so far, and m_board->playlists() for what OK has written back. Tests that drop or drag show the
 * window first, and they wait wherever they read the collected playlists after a drop.
 */
#include <QDir>
#include <QDropEvent>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <memory>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "boards/SoundBoard.h"
#include "pads/SoundButton.h"
#include "playlists/PlaylistDesigner.h"

// The playlist designer: what it offers, how its panels come and go, what it hands back to the board.
class TestPlaylistDesigner : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after every test function, and again for every
    // data row, so no row sees the board or files of another.
    void init();
    void cleanup();

    void offersPadsWithFilesAsTracks();
    void boardWithoutFilesOffersNothing();
    void withoutBoardOkWritesNothing();
    // A slot ending in _data is not a test itself: Qt Test runs it first and then calls the slot
    // of the same name once per row it added.
    void restoresPanels_data();
    void restoresPanels();
    void addPlaylistShowsPanelsInOrder();
    void deletePlaylist_data();
    void deletePlaylist();
    void declinedQuestionsChangeNothing();
    void clearPlaylist1EmptiesListAndSlider();
    void sliderLabels_data();
    void sliderLabels();
    void droppedTrackIsCopiedAndCollected();
    void sameNamedFilesStayDistinctEntries();
    void itemsWithoutRolesAreMatchedByTheirCell();
    void okWritesBackOnceAndExactlyThree();
    void cancelLeavesBoardUntouched();
    void mouseDragReorders();

private:
    QString wav(const QString &relativePath);
    // A 2 x 3 board: (0,0) one.wav, (0,2) two.wav, (1,1) other/one.wav; the rest empty.
    void fillBoard();
    // Looks a widget up by type and object name, so the names used here are part of what the
    // dialog must keep. A missing widget ends the whole run through qFatal() instead of returning
    // null, which is why callers use the result unchecked.
    template<typename T>
    T *child(QWidget *parent, const QString &name)
    {
        T *found = parent->findChild<T *>(name);
        if (!found)
            qFatal("missing child %s", qPrintable(name));
        return found;
    }
    static void dropTrack(QListWidget *from, int row, QListWidget *to);
    static void dragWithMouse(QListWidget *from, int row, QListWidget *to, QPoint end);
    static Playlist playlistOf(std::initializer_list<PlaylistEntry> entries, int crossfade = 0);

    std::unique_ptr<kvdtest::Sandbox> m_sandbox;
    std::unique_ptr<SoundBoard> m_board;
};

void TestPlaylistDesigner::init()
{
    // The sandbox comes first, so that it is already in place when the board is constructed.
    m_sandbox = std::make_unique<kvdtest::Sandbox>();
    m_board = std::make_unique<SoundBoard>();
}

void TestPlaylistDesigner::cleanup()
{
    // Reverse order of init(): the board and its pads go while the sandbox that holds their files
    // still exists.
    m_board.reset();
    m_sandbox.reset();
}

// Writes a silent WAV below the sandbox's data folder and returns its full path. Missing
// subfolders, such as "other" in other/one.wav, are created first, because writing a file does not
// create them.
QString TestPlaylistDesigner::wav(const QString &relativePath)
{
    const QString path = QDir(m_sandbox->appData()).filePath(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!kvdtest::writeWav(path, kvdtest::silence(100)))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPlaylistDesigner::fillBoard()
{
    // The grid has to be large enough before buttonAt() is asked for a pad; 2 rows and 3 columns
    // reach up to cell (1,2).
    m_board->ensureGridSize(2, 3);
    m_board->buttonAt(0, 0)->setSource(wav(QStringLiteral("one.wav")));
    m_board->buttonAt(0, 2)->setSource(wav(QStringLiteral("two.wav")));
    // Has the same file name as pad (0,0) but lies in another folder, so tests can tell whether
    // tracks are kept apart by path and cell or only by name.
    m_board->buttonAt(1, 1)->setSource(wav(QStringLiteral("other/one.wav")));
}

// Takes the entries as they are and does not renumber them, so callers must give each entry the
// position it should have in the list.
Playlist TestPlaylistDesigner::playlistOf(std::initializer_list<PlaylistEntry> entries, int crossfade)
{
    Playlist playlist;
    playlist.entries = entries;
    playlist.crossfade = crossfade;
    return playlist;
}

// Drops item `row` of `from` onto the end of `to`, as a drag from outside the list delivers it.
void TestPlaylistDesigner::dropTrack(QListWidget *from, int row, QListWidget *to)
{
    // The source model encodes the row itself, so the drop carries the item's text and roles in
    // the form another list widget can decode. The caller owns what mimeData() returns, while the
    // events only borrow the pointer, so it has to outlive all three of them.
    std::unique_ptr<QMimeData> mime(from->model()->mimeData({from->model()->index(row, 0)}));
    // Three pixels above the lower edge of the viewport. With the few items used here that is
    // empty space below the last one, so the drop appends instead of inserting.
    const QPoint below(5, to->viewport()->height() - 3);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(below, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Item views receive drag events through their viewport, not through the list widget itself.
    // Enter and move go ahead of the drop, as in a real drag, so that the view can set up its drag
    // state first.
    QCoreApplication::sendEvent(to->viewport(), &enter);
    QDragMoveEvent move(below, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(to->viewport(), &move);
    QDropEvent drop(below, actions, mime.get(), Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::CopyAction);
    // Starts the event as not accepted, so that only the receiving list can accept it.
    drop.ignore();
    QCoreApplication::sendEvent(to->viewport(), &drop);
}

// A real drag of item `row` of `from`, let go at `end` in `to`'s viewport.
void TestPlaylistDesigner::dragWithMouse(QListWidget *from, int row, QListWidget *to, QPoint end)
{
    QWidget *source = from->viewport();
    QWidget *target = to->viewport();
    // The press must land on the item, because the view drags what was pressed.
    const QPoint start = from->visualItemRect(from->item(row)).center();
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, start);
    // The drag runs its own event loop: from there the pointer travels to the target and lets go.
    QTimer::singleShot(50, target, [target, end] {
        // Each step leaves 50 ms for the drag loop to handle the one before: a move to 2 pixels
        // above the end point, a move onto it, then the release. Nesting the timers keeps that
        // order.
        QTest::mouseMove(target, end - QPoint(0, 2));
        QTimer::singleShot(50, target, [target, end] {
            QTest::mouseMove(target, end);
            QTimer::singleShot(50, target, [target, end] {
                QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, end);
            });
        });
    });
    // These moves come after the timer is set, because the move that starts the drag blocks until
    // the drag is over. The first goes just beyond the start distance and the second twice as far:
    // with a distance of 10 pixels they end 12 and 24 pixels right of the press.
    QTest::mouseMove(source, start + QPoint(QApplication::startDragDistance() + 2, 0));
    QTest::mouseMove(source, start + QPoint(2 * QApplication::startDragDistance() + 4, 0));
}

// All three panels must offer the same tracks, listed row by row, with the pads that have no file
// left out. The "row;column" prefix is what separates the two files called one.wav on screen.
void TestPlaylistDesigner::offersPadsWithFilesAsTracks()
{
    fillBoard();
    PlaylistDesigner designer(m_board.get(), nullptr);
    QCOMPARE(designer.objectName(), QStringLiteral("PlaylistDesigner"));
    QCOMPARE(designer.windowTitle(), QStringLiteral("Playlist"));
    const QStringList texts = {QStringLiteral("0;0  one.wav"), QStringLiteral("0;2  two.wav"),
                               QStringLiteral("1;1  one.wav")};
    for (const QString &name : {QStringLiteral("availableTracksList"), QStringLiteral("availableTracksList2"),
                               QStringLiteral("availableTracksList3")}) {
        auto *list = child<QListWidget>(&designer, name);
        QCOMPARE(list->dragDropMode(), QAbstractItemView::DragOnly);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i)
            shown << list->item(i)->text();
        QCOMPARE(shown, texts);
        // An item carries more than its text: the full path sits in Qt::UserRole and the pad's
        // cell in the two roles after it. The third item is pad (1,1), hence 1 in both.
        QCOMPARE(list->item(2)->data(Qt::UserRole).toString(), m_board->buttonAt(1, 1)->filePath());
        QCOMPARE(list->item(2)->data(Qt::UserRole + 1).toInt(), 1);
        QCOMPARE(list->item(2)->data(Qt::UserRole + 2).toInt(), 1);
    }
    // isHidden() asks whether the panel itself was hidden. isVisible() would be false for every
    // panel here, because the dialog is never shown.
    QVERIFY(!child<QFrame>(&designer, QStringLiteral("playlist1Container"))->isHidden());
    QVERIFY(child<QFrame>(&designer, QStringLiteral("playlist2Container"))->isHidden());
    QVERIFY(child<QFrame>(&designer, QStringLiteral("playlist3Container"))->isHidden());
    QVERIFY(child<QPushButton>(&designer, QStringLiteral("addPlaylistButton"))->isEnabled());
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("playlist1List"))->dragDropMode(),
             QAbstractItemView::DragDrop);
}

void TestPlaylistDesigner::boardWithoutFilesOffersNothing()
{
    // Nine pads exist but none has a source: it is the file, not the pad, that makes a track.
    m_board->ensureGridSize(3, 3);
    PlaylistDesigner designer(m_board.get(), nullptr);
    for (const QString &name : {QStringLiteral("availableTracksList"), QStringLiteral("availableTracksList2"),
                               QStringLiteral("availableTracksList3")})
        QCOMPARE(child<QListWidget>(&designer, name)->count(), 0);
}

void TestPlaylistDesigner::withoutBoardOkWritesNothing()
{
    // A null board is a valid argument: the dialog must still be built, offer no tracks and close
    // as accepted when there is nothing to write to.
    PlaylistDesigner designer(nullptr, nullptr);
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("availableTracksList"))->count(), 0);
    child<QPushButton>(&designer, QStringLiteral("buttonOK"))->click();
    QCOMPARE(designer.result(), int(QDialog::Accepted));
}

void TestPlaylistDesigner::restoresPanels_data()
{
    QTest::addColumn<QList<Playlist>>("saved");
    QTest::addColumn<bool>("panel2");
    QTest::addColumn<bool>("panel3");
    QTest::addColumn<bool>("addEnabled");

    // These paths need not exist. Restoring shows an entry from its stored cell and file name,
    // whatever the pads of the board hold.
    const PlaylistEntry a{QStringLiteral("/x/one.wav"), 0, 0, 1};
    const PlaylistEntry b{QStringLiteral("/x/two.wav"), 0, 2, 2};
    QTest::newRow("no playlists") << QList<Playlist>() << false << false << true;
    QTest::newRow("only #1") << QList<Playlist>{playlistOf({a, b})} << false << false << true;
    // A filled #3 brings up panel 2 as well, although #2 is empty, so panels never appear with a
    // gap. With all three shown there is nothing left to add.
    QTest::newRow("#3 filled, #2 empty")
        << QList<Playlist>{playlistOf({a}), Playlist(), playlistOf({b}, 300)} << true << true << false;
    // Only the first three of the five have a panel. The filled fifth one therefore shows nothing,
    // #3 is empty and stays hidden, and a panel can still be added.
    QTest::newRow("#2 filled of five")
        << QList<Playlist>{Playlist(), playlistOf({b}), Playlist(), Playlist(), playlistOf({a})} << true << false
        << true;
}

void TestPlaylistDesigner::restoresPanels()
{
    QFETCH(QList<Playlist>, saved);
    QFETCH(bool, panel2);
    QFETCH(bool, panel3);
    QFETCH(bool, addEnabled);
    fillBoard();
    // Must come before the dialog is built, since the panels are filled from the board during
    // construction.
    m_board->setPlaylists(saved);
    PlaylistDesigner designer(m_board.get(), nullptr);
    QCOMPARE(!child<QFrame>(&designer, QStringLiteral("playlist2Container"))->isHidden(), panel2);
    QCOMPARE(!child<QFrame>(&designer, QStringLiteral("playlist3Container"))->isHidden(), panel3);
    QCOMPARE(child<QPushButton>(&designer, QStringLiteral("addPlaylistButton"))->isEnabled(), addEnabled);
    for (int n = 1; n <= 3; ++n) {
        // A panel beyond the saved playlists is expected to be empty with no crossfade: with one
        // playlist saved, n = 2 and n = 3 both compare against a default Playlist.
        const Playlist expected = n <= saved.size() ? saved.at(n - 1) : Playlist();
        auto *list = child<QListWidget>(&designer, QStringLiteral("playlist%1List").arg(n));
        QCOMPARE(list->count(), int(expected.entries.size()));
        for (int i = 0; i < list->count(); ++i) {
            const PlaylistEntry &entry = expected.entries.at(i);
            // The text is rebuilt from the stored entry: row 0, column 2 and /x/two.wav give "0;2
            // two.wav", with two spaces before the name.
            QCOMPARE(list->item(i)->text(), QStringLiteral("%1;%2  %3").arg(entry.row).arg(entry.column)
                                                .arg(QFileInfo(entry.fileName).fileName()));
            QCOMPARE(list->item(i)->data(Qt::UserRole).toString(), entry.fileName);
        }
        QCOMPARE(child<QSlider>(&designer, QStringLiteral("crossfadeSlider%1").arg(n))->value(), expected.crossfade);
        // A shown panel's playlist takes drops.
        if (n == 1 || (n == 2 && panel2) || (n == 3 && panel3))
            QCOMPARE(list->dragDropMode(), QAbstractItemView::DragDrop);
    }
    // The one row that shows panel 3 saves it with a crossfade of 300, so the label must already
    // follow the restored value and not wait for the user to move the slider.
    if (panel3)
        QCOMPARE(child<QLabel>(&designer, QStringLiteral("crossfadeValueLabel3"))->text(), QStringLiteral("Gap: 300 ms"));
}

// Each click reveals the next hidden panel, 2 before 3, and the button is disabled only once the
// third one is up. A revealed panel must be ready for use at once, with its tracks listed and its
// playlist open to drops.
void TestPlaylistDesigner::addPlaylistShowsPanelsInOrder()
{
    fillBoard();
    PlaylistDesigner designer(m_board.get(), nullptr);
    auto *add = child<QPushButton>(&designer, QStringLiteral("addPlaylistButton"));
    auto *panel2 = child<QFrame>(&designer, QStringLiteral("playlist2Container"));
    auto *panel3 = child<QFrame>(&designer, QStringLiteral("playlist3Container"));

    add->click();
    QVERIFY(!panel2->isHidden());
    QVERIFY(panel3->isHidden());
    QVERIFY(add->isEnabled());
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("availableTracksList2"))->count(), 3);
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("playlist2List"))->dragDropMode(), QAbstractItemView::DragDrop);

    add->click();
    QVERIFY(!panel3->isHidden());
    QVERIFY(!add->isEnabled());
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("availableTracksList3"))->count(), 3);
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("playlist3List"))->dragDropMode(), QAbstractItemView::DragDrop);

    // Called directly because click() does nothing on a disabled button.
    designer.addPlaylist(); // all shown: nothing more to add
    QVERIFY(!panel2->isHidden());
    QVERIFY(!panel3->isHidden());
}

// Covers the three outcomes of a confirmed deletion. In the first row #2 is deleted while #3 is
// shown, so the 2 entries and 300 ms of #3 move into panel 2, which stays visible, and panel 3 is
// the one that disappears.
void TestPlaylistDesigner::deletePlaylist_data()
{
    QTest::addColumn<bool>("thirdShown");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("expected2");      // entries left in playlist #2
    QTest::addColumn<int>("expectedSlider2");
    QTest::addColumn<bool>("panel2Shown");
    // Playlist #2 holds 1 entry at -250 ms, #3 holds 2 entries at 300 ms.
    QTest::newRow("#2 while #3 shown: #3 moves down") << true << 2 << 2 << 300 << true;
    // The last panel goes, so nothing moves: #2 keeps its 1 entry and -250 ms.
    QTest::newRow("#3") << true << 3 << 1 << -250 << true;
    // No third playlist is there to take its place, so #2 ends up empty, its slider at 0 and its
    // panel hidden.
    QTest::newRow("#2 while #3 hidden") << false << 2 << 0 << 0 << false;
}

void TestPlaylistDesigner::deletePlaylist()
{
    QFETCH(bool, thirdShown);
    QFETCH(int, deleted);
    QFETCH(int, expected2);
    QFETCH(int, expectedSlider2);
    QFETCH(bool, panel2Shown);
    fillBoard();
    // The last number is the position within a playlist, counted from 1: b and c are steps 1 and 2
    // of #3.
    const PlaylistEntry a{m_board->buttonAt(0, 0)->filePath(), 0, 0, 1};
    const PlaylistEntry b{m_board->buttonAt(0, 2)->filePath(), 0, 2, 1};
    const PlaylistEntry c{m_board->buttonAt(1, 1)->filePath(), 1, 1, 2};
    QList<Playlist> saved{playlistOf({a}), playlistOf({a}, -250)};
    if (thirdShown)
        saved.append(playlistOf({b, c}, 300));
    m_board->setPlaylists(saved);

    kvdtest::PromptRecorder prompts;
    // The answer has to be queued before the click, because the question is asked and answered
    // within it; the checks below follow without any wait.
    prompts.button(QMessageBox::Yes);
    PlaylistDesigner designer(m_board.get(), nullptr);
    child<QPushButton>(&designer, QStringLiteral("deletePlaylist%1Button").arg(deleted))->click();

    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Question);
    QCOMPARE(prompts.last().title, QStringLiteral("Delete Playlist"));
    QCOMPARE(prompts.last().text, QStringLiteral("Are you sure you want to delete this playlist?"));
    QCOMPARE(prompts.last().buttons, QMessageBox::Yes | QMessageBox::No);
    // With No as the default button, a stray Enter leaves the playlist alone.
    QCOMPARE(prompts.last().defaultButton, QMessageBox::No);

    auto *list2 = child<QListWidget>(&designer, QStringLiteral("playlist2List"));
    QCOMPARE(list2->count(), expected2);
    // Counts alone would not show whose entries are left. Here the items must be b and then c,
    // with their roles and text intact after the move.
    if (deleted == 2 && thirdShown) {
        QCOMPARE(list2->item(0)->data(Qt::UserRole).toString(), b.fileName);
        QCOMPARE(list2->item(1)->data(Qt::UserRole + 1).toInt(), 1);
        QCOMPARE(list2->item(1)->text(), QStringLiteral("1;1  one.wav"));
    }
    QCOMPARE(child<QSlider>(&designer, QStringLiteral("crossfadeSlider2"))->value(), expectedSlider2);
    // Holds for every row: panel 3 was deleted, emptied into panel 2, or never shown.
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("playlist3List"))->count(), 0);
    QCOMPARE(child<QSlider>(&designer, QStringLiteral("crossfadeSlider3"))->value(), 0);
    QVERIFY(child<QFrame>(&designer, QStringLiteral("playlist3Container"))->isHidden());
    QCOMPARE(!child<QFrame>(&designer, QStringLiteral("playlist2Container"))->isHidden(), panel2Shown);
    QVERIFY(child<QPushButton>(&designer, QStringLiteral("addPlaylistButton"))->isEnabled());

    // OK hands back what the panels show.
    child<QPushButton>(&designer, QStringLiteral("buttonOK"))->click();
    // Three playlists come back even where only two were saved, with an empty one for the hidden
    // panel. Index 1 is playlist #2.
    QCOMPARE(m_board->playlists().size(), 3);
    QCOMPARE(m_board->playlists().at(1).entries.size(), expected2);
    QCOMPARE(m_board->playlists().at(1).crossfade, expectedSlider2);
    QVERIFY(m_board->playlists().at(2).entries.isEmpty());
}

void TestPlaylistDesigner::declinedQuestionsChangeNothing()
{
    fillBoard();
    const PlaylistEntry a{m_board->buttonAt(0, 0)->filePath(), 0, 0, 1};
    m_board->setPlaylists({playlistOf({a}, 100), playlistOf({a}, -250), playlistOf({a, a}, 300)});
    kvdtest::PromptRecorder prompts;
    // One answer per question, in the order of the clicks below: No to clearing #1, No to deleting
    // #2, and a dismissed question for #3. Dismissing must count as declining.
    prompts.button(QMessageBox::No).button(QMessageBox::No).cancel();
    PlaylistDesigner designer(m_board.get(), nullptr);
    child<QPushButton>(&designer, QStringLiteral("clearPlaylist1Button"))->click();
    child<QPushButton>(&designer, QStringLiteral("deletePlaylist2Button"))->click();
    child<QPushButton>(&designer, QStringLiteral("deletePlaylist3Button"))->click();
    designer.deletePlaylist(1); // not a deletable playlist: not even asked
    QCOMPARE(prompts.count(), 3);
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("playlist1List"))->count(), 1);
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("playlist2List"))->count(), 1);
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("playlist3List"))->count(), 2);
    QCOMPARE(child<QSlider>(&designer, QStringLiteral("crossfadeSlider1"))->value(), 100);
    QVERIFY(!child<QFrame>(&designer, QStringLiteral("playlist2Container"))->isHidden());
    QVERIFY(!child<QFrame>(&designer, QStringLiteral("playlist3Container"))->isHidden());
}

// Clearing #1 differs from deleting #2 or #3: the list goes from 2 entries to 0 and the slider
// from -4000 to 0, but the panel stays shown.
void TestPlaylistDesigner::clearPlaylist1EmptiesListAndSlider()
{
    fillBoard();
    const PlaylistEntry a{m_board->buttonAt(0, 0)->filePath(), 0, 0, 1};
    m_board->setPlaylists({playlistOf({a, a}, -4000)});
    kvdtest::PromptRecorder prompts;
    prompts.button(QMessageBox::Yes);
    PlaylistDesigner designer(m_board.get(), nullptr);
    child<QPushButton>(&designer, QStringLiteral("clearPlaylist1Button"))->click();
    QCOMPARE(prompts.last().title, QStringLiteral("Clear Playlist"));
    QCOMPARE(prompts.last().text, QStringLiteral("Are you sure you want to clear this playlist?"));
    QCOMPARE(prompts.last().defaultButton, QMessageBox::No);
    QCOMPARE(child<QListWidget>(&designer, QStringLiteral("playlist1List"))->count(), 0);
    QCOMPARE(child<QSlider>(&designer, QStringLiteral("crossfadeSlider1"))->value(), 0);
    QCOMPARE(child<QLabel>(&designer, QStringLiteral("crossfadeValueLabel1"))->text(), QStringLiteral("No crossfade"));
    QVERIFY(!child<QFrame>(&designer, QStringLiteral("playlist1Container"))->isHidden());
}

// The sign of the value picks the wording: below zero is a crossover, above zero a gap, and zero
// no crossfade. The number shown has no sign, so -250 reads "Crossover: 250 ms".
void TestPlaylistDesigner::sliderLabels_data()
{
    QTest::addColumn<int>("panel");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("label");
    QTest::newRow("-250 on #1") << 1 << -250 << QStringLiteral("Crossover: 250 ms");
    QTest::newRow("300 on #2") << 2 << 300 << QStringLiteral("Gap: 300 ms");
    QTest::newRow("-10000 on #3") << 3 << -10000 << QStringLiteral("Crossover: 10000 ms");
    QTest::newRow("back to 0 on #2") << 2 << 0 << QStringLiteral("No crossfade");
    // A slider clamps what it is given to its range, so 20000 arrives as the maximum of 10000.
    QTest::newRow("beyond the range") << 1 << 20000 << QStringLiteral("Gap: 10000 ms");
}

void TestPlaylistDesigner::sliderLabels()
{
    QFETCH(int, panel);
    QFETCH(int, value);
    QFETCH(QString, label);
    PlaylistDesigner designer(m_board.get(), nullptr);
    auto *slider = child<QSlider>(&designer, QStringLiteral("crossfadeSlider%1").arg(panel));
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    // QSlider signals only real changes, and with no saved playlists it starts at 0. Setting 0
    // again would leave the label untouched, so that row goes to 500 first.
    slider->setValue(value == 0 ? 500 : 0); // so that every row changes the value
    slider->setValue(value);
    QCOMPARE(child<QLabel>(&designer, QStringLiteral("crossfadeValueLabel%1").arg(panel))->text(), label);
    // The other panels keep their own labels.
    for (int other = 1; other <= 3; ++other) {
        if (other != panel)
            QCOMPARE(child<QLabel>(&designer, QStringLiteral("crossfadeValueLabel%1").arg(other))->text(),
                     QStringLiteral("No crossfade"));
    }
}

void TestPlaylistDesigner::droppedTrackIsCopiedAndCollected()
{
    fillBoard();
    PlaylistDesigner designer(m_board.get(), nullptr);
    // The lists need their final geometry, because dropTrack() aims by the height of the viewport.
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    auto *available = child<QListWidget>(&designer, QStringLiteral("availableTracksList"));
    auto *playlist = child<QListWidget>(&designer, QStringLiteral("playlist1List"));

    dropTrack(available, 1, playlist);
    dropTrack(available, 1, playlist); // the same track twice is allowed
    dropTrack(available, 0, playlist);
    QCOMPARE(playlist->count(), 3);
    QCOMPARE(available->count(), 3); // copied, not moved
    QCOMPARE(playlist->item(2)->text(), QStringLiteral("0;0  one.wav"));

    // The drop watch collects after the drop has been applied.
    QTRY_COMPARE_WITH_TIMEOUT(designer.playlists().value(0).entries.size(), 3, 2000);
    // The wait above used value(0), which copes with a list that is still empty; from here on
    // at(0) is valid.
    const QList<PlaylistEntry> entries = designer.playlists().at(0).entries;
    QCOMPARE(designer.playlists().size(), 3);
    // Positions follow the order in the list, not the track: pad (0,2) was dropped twice and gets
    // 1 and 2, pad (0,0) came last and gets 3.
    QCOMPARE(entries.at(0), (PlaylistEntry{m_board->buttonAt(0, 2)->filePath(), 0, 2, 1}));
    QCOMPARE(entries.at(1), (PlaylistEntry{m_board->buttonAt(0, 2)->filePath(), 0, 2, 2}));
    QCOMPARE(entries.at(2), (PlaylistEntry{m_board->buttonAt(0, 0)->filePath(), 0, 0, 3}));
    QVERIFY(m_board->playlists().isEmpty()); // nothing written back before OK
}

void TestPlaylistDesigner::sameNamedFilesStayDistinctEntries()
{
    fillBoard();
    PlaylistDesigner designer(m_board.get(), nullptr);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    auto *available = child<QListWidget>(&designer, QStringLiteral("availableTracksList"));
    auto *playlist = child<QListWidget>(&designer, QStringLiteral("playlist1List"));
    dropTrack(available, 2, playlist); // (1,1) other/one.wav
    dropTrack(available, 0, playlist); // (0,0) one.wav
    QCOMPARE(playlist->item(0)->text(), QStringLiteral("1;1  one.wav"));
    QCOMPARE(playlist->item(1)->text(), QStringLiteral("0;0  one.wav"));
    // No wait stands between the drops and OK, so the result must not depend on the delayed
    // collection after a drop.
    child<QPushButton>(&designer, QStringLiteral("buttonOK"))->click();
    const QList<PlaylistEntry> entries = m_board->playlists().at(0).entries;
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0), (PlaylistEntry{m_board->buttonAt(1, 1)->filePath(), 1, 1, 1}));
    QCOMPARE(entries.at(1), (PlaylistEntry{m_board->buttonAt(0, 0)->filePath(), 0, 0, 2}));
    // Both files are called one.wav; only the folder in the full path differs.
    QVERIFY(entries.at(0).fileName != entries.at(1).fileName);
}

// Items added as plain text have no path or cell in their roles. On OK the dialog has to read the
// cell from the text and look for an offered track there.
void TestPlaylistDesigner::itemsWithoutRolesAreMatchedByTheirCell()
{
    fillBoard();
    PlaylistDesigner designer(m_board.get(), nullptr);
    auto *playlist = child<QListWidget>(&designer, QStringLiteral("playlist1List"));
    // Only the part before the name counts: "0;2" leads to pad (0,2), and the entry gets the path
    // of two.wav despite the other name.
    playlist->addItem(QStringLiteral("0;2  renamed.wav")); // a known cell
    playlist->addItem(QStringLiteral("4;4  gone.wav"));    // no such track
    playlist->addItem(QStringLiteral(";1  bad.wav"));      // no row
    child<QPushButton>(&designer, QStringLiteral("buttonOK"))->click();
    const QList<PlaylistEntry> entries = m_board->playlists().at(0).entries;
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries.at(0), (PlaylistEntry{m_board->buttonAt(0, 2)->filePath(), 0, 2, 1}));
    // A match also fills in the item itself, so its path role is set afterwards.
    QCOMPARE(playlist->item(0)->data(Qt::UserRole).toString(), m_board->buttonAt(0, 2)->filePath());
    // An item without a match is kept, not skipped. It becomes an entry with no file and cell
    // (0,0), and the positions still run 1, 2, 3.
    QCOMPARE(entries.at(1), (PlaylistEntry{QString(), 0, 0, 2}));
    QCOMPARE(entries.at(2), (PlaylistEntry{QString(), 0, 0, 3}));
}

void TestPlaylistDesigner::okWritesBackOnceAndExactlyThree()
{
    fillBoard();
    const PlaylistEntry a{m_board->buttonAt(0, 0)->filePath(), 0, 0, 1};
    // Five playlists go in and three come out: the fifth, with its crossfade of 50, is gone after
    // OK.
    m_board->setPlaylists({playlistOf({a}), Playlist(), Playlist(), Playlist(), playlistOf({a}, 50)});
    PlaylistDesigner designer(m_board.get(), nullptr);
    child<QSlider>(&designer, QStringLiteral("crossfadeSlider1"))->setValue(-700);
    auto *ok = child<QPushButton>(&designer, QStringLiteral("buttonOK"));
    ok->click();
    QCOMPARE(designer.result(), int(QDialog::Accepted));
    // Since the button is disabled now, the second attempt below has to call the slot directly.
    QVERIFY(!ok->isEnabled());
    QCOMPARE(m_board->playlists().size(), 3);
    QCOMPARE(m_board->playlists().at(0), playlistOf({a}, -700));

    // A second OK in the same life of the dialog writes nothing.
    const QList<Playlist> meanwhile{playlistOf({a, a}, 1)};
    // Makes a second write visible: the dialog still holds one entry at -700, while the board now
    // holds two entries at 1.
    m_board->setPlaylists(meanwhile);
    designer.on_buttonOK_clicked();
    QCOMPARE(m_board->playlists(), meanwhile);
}

void TestPlaylistDesigner::cancelLeavesBoardUntouched()
{
    fillBoard();
    const PlaylistEntry a{m_board->buttonAt(0, 0)->filePath(), 0, 0, 1};
    const PlaylistEntry b{m_board->buttonAt(0, 2)->filePath(), 0, 2, 2};
    // Four playlists, one more than OK writes, so even a write-back of unchanged contents would
    // show.
    const QList<Playlist> saved{playlistOf({a, b}, -250), Playlist(), Playlist(), Playlist()};
    m_board->setPlaylists(saved);
    kvdtest::PromptRecorder prompts;
    prompts.button(QMessageBox::Yes);
    PlaylistDesigner designer(m_board.get(), nullptr);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    child<QPushButton>(&designer, QStringLiteral("clearPlaylist1Button"))->click();
    dropTrack(child<QListWidget>(&designer, QStringLiteral("availableTracksList")), 2,
                   child<QListWidget>(&designer, QStringLiteral("playlist1List")));
    child<QSlider>(&designer, QStringLiteral("crossfadeSlider1"))->setValue(900);
    // Clearing took the 2 entries away and the drop added one, so a count of 1 shows that both
    // edits reached the dialog before Cancel.
    QTRY_COMPARE_WITH_TIMEOUT(designer.playlists().value(0).entries.size(), 1, 2000);
    child<QPushButton>(&designer, QStringLiteral("buttonCancel"))->click();
    QCOMPARE(designer.result(), int(QDialog::Rejected));
    QCOMPARE(m_board->playlists(), saved);
}

void TestPlaylistDesigner::mouseDragReorders()
{
    fillBoard();
    const PlaylistEntry a{m_board->buttonAt(0, 0)->filePath(), 0, 0, 1};
    const PlaylistEntry b{m_board->buttonAt(0, 2)->filePath(), 0, 2, 2};
    const PlaylistEntry c{m_board->buttonAt(1, 1)->filePath(), 1, 1, 3};
    m_board->setPlaylists({playlistOf({a, b, c})});
    PlaylistDesigner designer(m_board.get(), nullptr);
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    auto *playlist = child<QListWidget>(&designer, QStringLiteral("playlist1List"));
    // A function rather than a stored list, so that each retry of the wait below reads the items
    // afresh.
    const auto texts = [playlist] {
        QStringList shown;
        for (int i = 0; i < playlist->count(); ++i)
            shown << playlist->item(i)->text();
        return shown;
    };

    // Dragged within the playlist, the first track moves to the end: moved, not doubled.
    dragWithMouse(playlist, 0, playlist, QPoint(10, playlist->viewport()->height() - 5));
    QTRY_COMPARE_WITH_TIMEOUT(texts(), (QStringList{QStringLiteral("0;2  two.wav"), QStringLiteral("1;1  one.wav"),
                                                   QStringLiteral("0;0  one.wav")}),
                              5000);
    // In the saved order the third entry is c in row 1, so row 0 in that place marks the new order
    // as collected.
    QTRY_COMPARE_WITH_TIMEOUT(designer.playlists().value(0).entries.value(2).row, 0, 2000);
    // Positions are given out again from the list order: b goes from 2 to 1, c from 3 to 2 and a
    // from 1 to 3.
    QCOMPARE(designer.playlists().at(0).entries,
             (QList<PlaylistEntry>{{b.fileName, 0, 2, 1}, {c.fileName, 1, 1, 2}, {a.fileName, 0, 0, 3}}));
}

// The moc include after this is needed because the Q_OBJECT class is defined in a .cpp file and
// not in a header.
KAVADECK_TEST_MAIN(TestPlaylistDesigner)
#include "tst_playlistdesigner.moc"
