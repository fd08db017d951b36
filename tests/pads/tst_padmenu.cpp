/*
 * Opens a pad's menu with a click on its gear, lets a PromptRecorder choose an entry and answer
 * whatever comes next, and then checks the pad, the board and the prompts themselves. Each case
 * starts with a new sandbox and a board of 2 by 2 cells, of which only (0, 0) holds a sound.
 * Answers are queued before the click, since menu, dialogs and their effects all run inside it.
 * The number of prompts tells whether a step asked too much or too little, and the last one shows
 * where the exchange ended.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include <memory>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "boards/SoundBoard.h"
#include "common/MenuStyle.h"
#include "editor/AudioEditorPath.h"
#include "audio/AudioPlayer.h"
#include "pads/ShortcutDialog.h"
#include "pads/SoundButton.h"
#include "playlists/PlaylistDesigner.h"

// The pad's settings menu: its entries and what each of them does to the pad.
class TestPadMenu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void entriesFollowThePad_data();
    void entriesFollowThePad();
    void colour_data();
    void colour();
    void assignShortcut_data();
    void assignShortcut();
    void removeShortcutAsksNothing();
    void loopAndUnloop();
    void playlistDesignerRefusedWhileAPlaylistRuns();
    void playlistDesignerEditsTheBoard();
    void editFileWithoutEditorWarns();
    void editFileStartsTheEditorWithTheFileAsItsOneArgument();
    void deleteRefusedWhilePlaying();
    void deleteDeclinedChangesNothing();
    void deleteEmptiesThePadAndItsPlaylistSteps();
    void closeChangesNothing();

private:
    // The default of 3 s leaves a started pad playing while deleteRefusedWhilePlaying() makes its
    // checks.
    QString wav(const QString &name, int durationMs = 3000);
    // Works only between init() and cleanup(), while m_board exists.
    SoundButton *pad(int row, int column) const { return m_board->buttonAt(row, column); }
    // ensureChildren() comes first in each of these lookups: findChild() gives null for a child
    // that does not exist, and the callers use the result directly.
    static QToolButton *settingsOf(SoundButton *p)
    {
        p->ensureChildren();
        return p->findChild<QToolButton *>(QStringLiteral("settingsButton"));
    }
    static QToolButton *loopOf(SoundButton *p)
    {
        p->ensureChildren();
        return p->findChild<QToolButton *>(QStringLiteral("loopButton"));
    }
    static QPushButton *buttonOf(SoundButton *p)
    {
        p->ensureChildren();
        return p->findChild<QPushButton *>(QStringLiteral("button"));
    }
    static QLabel *labelOf(SoundButton *p, const char *name)
    {
        p->ensureChildren();
        return p->findChild<QLabel *>(QLatin1String(name));
    }
    // Opens the pad's menu the way the operator does, with the gear.
    static void openMenu(SoundButton *p) { settingsOf(p)->click(); }

    // Declared before the board and so destroyed after it, the same order that cleanup() keeps.
    std::unique_ptr<kvdtest::Sandbox> m_sandbox;
    std::unique_ptr<SoundBoard> m_board;
};

void TestPadMenu::init()
{
    m_sandbox = std::make_unique<kvdtest::Sandbox>();
    m_board = std::make_unique<SoundBoard>();
    m_board->ensureGridSize(2, 2);
    // The other cells stay empty; playlistDesignerEditsTheBoard() counts on exactly one sound.
    pad(0, 0)->setSource(wav(QStringLiteral("first.wav")));
}

void TestPadMenu::cleanup()
{
    // The board goes first, because its pads use files that lie in the sandbox.
    m_board.reset();
    m_sandbox.reset();
}

QString TestPadMenu::wav(const QString &name, int durationMs)
{
    const QString path = QDir(m_sandbox->appData()).filePath(name);
    if (!kvdtest::writeWav(path, kvdtest::sine(440, durationMs, 0.3)))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPadMenu::entriesFollowThePad_data()
{
    QTest::addColumn<bool>("shortcut");
    QTest::addColumn<bool>("loop");
    QTest::addColumn<QStringList>("entries");
    // Stands for a separator in the expected lists, so that the grouping of the entries is
    // compared along with their texts.
    const QString sep = QStringLiteral("-");
    QTest::newRow("plain pad") << false << false
                               << QStringList{QStringLiteral("Color"), QStringLiteral("Assign shortcut"), sep,
                                              QStringLiteral("Playlist designer"), sep, QStringLiteral("Edit file"),
                                              QStringLiteral("Loop"), QStringLiteral("Pad Settings..."), QStringLiteral("Pre-listen"), sep,
                                              QStringLiteral("Delete"), sep,
                                              QStringLiteral("Close")};
    // A key and a loop change the text of two entries but not their places.
    QTest::newRow("with key, looping")
        << true << true
        << QStringList{QStringLiteral("Color"), QStringLiteral("Remove shortcut"), sep,
                       QStringLiteral("Playlist designer"), sep, QStringLiteral("Edit file"),
                       QStringLiteral("Unloop"), QStringLiteral("Pad Settings..."), QStringLiteral("Pre-listen"), sep, QStringLiteral("Delete"),
                       sep, QStringLiteral("Close")};
}

void TestPadMenu::entriesFollowThePad()
{
    QFETCH(bool, shortcut);
    QFETCH(bool, loop);
    QFETCH(QStringList, entries);
    SoundButton *p = pad(0, 0);
    if (shortcut)
        p->setShortcutKey(Qt::Key_F2);
    p->setLoop(loop);

    QStringList shown;
    QString styleSheet;
    bool iconsAsDesigned = true;
    // Starts as true so that the check below also fails when the menu has no such entry at all.
    bool prelistenEnabled = true;
    kvdtest::PromptRecorder prompts;
    prompts.answer([&](const Prompts::Request &request) {
        for (QAction *action : request.menu->actions()) {
            shown << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == QStringLiteral("Pre-listen"))
                prelistenEnabled = action->isEnabled();
            // The two sides agree for a Close entry without an icon and for another entry with
            // one. If they differ, either Close has an icon or another entry lacks one, and the
            // flag drops. Separators are left out.
            if (!action->isSeparator() && action->icon().isNull() != (action->text() == QStringLiteral("Close")))
                iconsAsDesigned = false;
        }
        // Copied here, while the menu is at hand, to be compared after it has closed.
        styleSheet = request.menu->styleSheet();
        return Prompts::Reply(); // nothing chosen
    });
    openMenu(p);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Menu);
    QCOMPARE(prompts.last().parent, p);
    // The menu opens directly below the gear, at its lower left corner.
    QCOMPARE(prompts.last().position, settingsOf(p)->mapToGlobal(QPoint(0, settingsOf(p)->height())));
    QCOMPARE(shown, entries);
    QVERIFY(!prelistenEnabled); // no pre-listen device is chosen here
    QVERIFY(iconsAsDesigned);
    QCOMPARE(styleSheet, menuStyleSheet());
    QCOMPARE(p->shortcutKey(), shortcut ? int(Qt::Key_F2) : int(Qt::Key_unknown)); // no choice, no change
    QCOMPARE(p->isLooping(), loop);
}

void TestPadMenu::colour_data()
{
    QTest::addColumn<QColor>("chosen");
    QTest::addColumn<QColor>("expected");
    QTest::newRow("white") << QColor(255, 255, 255) << QColor(255, 255, 255);
    // A default QColor is invalid, which is how a cancelled colour dialog answers; the pad then
    // keeps its (80, 80, 80).
    QTest::newRow("cancelled") << QColor() << QColor(80, 80, 80);
}

void TestPadMenu::colour()
{
    QFETCH(QColor, chosen);
    QFETCH(QColor, expected);
    SoundButton *p = pad(0, 0);
    kvdtest::PromptRecorder prompts;
    // Two answers in a row: the menu entry, then the colour for the dialog that it opens.
    prompts.menuEntry(QStringLiteral("Color")).color(chosen);
    openMenu(p);
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Color);
    QCOMPARE(prompts.last().title, QStringLiteral("Select pad color"));
    // The dialog is offered the pad's present colour as its starting point.
    QCOMPARE(prompts.last().color, QColor(80, 80, 80));
    QCOMPARE(prompts.last().parent, p);
    QCOMPARE(p->color(), expected);
    // Texts take the contrast colour of the new surface.
    const QColor textColour = expected.lightness() > 200 ? QColor(Qt::black) : QColor(Qt::white);
    // White has a lightness of 255, above 200, so its text is black; (80, 80, 80) has a lightness
    // of 80 and gets white text.
    QCOMPARE(buttonOf(p)->palette().color(QPalette::ButtonText), textColour);
}

void TestPadMenu::assignShortcut_data()
{
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("expected");
    QTest::newRow("Shift+A ignored, then A") << true << int(Qt::Key_A);
    QTest::newRow("closed without a key") << false << int(Qt::Key_unknown);
}

void TestPadMenu::assignShortcut()
{
    QFETCH(bool, accept);
    QFETCH(int, expected);
    SoundButton *p = pad(0, 0);
    kvdtest::PromptRecorder prompts;
    bool shiftIgnored = false;
    prompts.menuEntry(QStringLiteral("Assign shortcut")).dialog([&](QDialog *dialog) {
        // Inside the lambda a failed check only leaves the lambda. The case is marked as failed
        // but goes on, and shiftIgnored stays false.
        QVERIFY(qobject_cast<ShortcutDialog *>(dialog));
        QTest::keyClick(dialog, Qt::Key_A, Qt::ShiftModifier);
        // Noted before the next key, because the plain A may accept the dialog and would hide what
        // Shift+A did.
        shiftIgnored = dialog->result() != QDialog::Accepted;
        if (accept)
            QTest::keyClick(dialog, Qt::Key_A);
        else
            dialog->reject();
    });
    openMenu(p);
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Dialog);
    QCOMPARE(prompts.last().parent, p);
    QVERIFY(shiftIgnored);
    QCOMPARE(p->shortcutKey(), expected);
    QLabel *label = labelOf(p, "shortcutLabel");
    // isHidden() tells whether the label itself was hidden. isVisible() would be false in either
    // case here, since the board is never shown.
    QCOMPARE(!label->isHidden(), accept);
    if (accept)
        QCOMPARE(label->text(), QStringLiteral("A"));
}

void TestPadMenu::removeShortcutAsksNothing()
{
    SoundButton *p = pad(0, 0);
    p->setShortcutKey(Qt::Key_Escape);
    QVERIFY(!labelOf(p, "shortcutLabel")->isHidden());
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Remove shortcut"));
    openMenu(p);
    // No second prompt may follow: removing a key is done without a question or a dialog.
    QCOMPARE(prompts.count(), 1); // the menu only
    QCOMPARE(p->shortcutKey(), int(Qt::Key_unknown));
    QVERIFY(labelOf(p, "shortcutLabel")->isHidden());
}

void TestPadMenu::loopAndUnloop()
{
    SoundButton *p = pad(0, 0);
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Loop"));
    openMenu(p);
    QVERIFY(p->isLooping());
    QVERIFY(!loopOf(p)->isHidden());
    // The pad's loop state must also reach its player. The casts are there because loops() gives
    // an int and QCOMPARE wants the same type on both sides.
    QCOMPARE(p->findChild<AudioPlayer *>(QStringLiteral("player"))->loops(), int(QMediaPlayer::Infinite));
    // Queued only now, after the first answer was used, and chosen by the entry's changed text.
    prompts.menuEntry(QStringLiteral("Unloop"));
    openMenu(p);
    QVERIFY(!p->isLooping());
    QVERIFY(loopOf(p)->isHidden());
    QCOMPARE(p->findChild<AudioPlayer *>(QStringLiteral("player"))->loops(), int(QMediaPlayer::Once));
}

void TestPadMenu::playlistDesignerRefusedWhileAPlaylistRuns()
{
    // One playlist with a single step on cell (1, 1) and no crossfade.
    m_board->setPlaylists({Playlist{{PlaylistEntry{QString(), 1, 1, 1}}, 0}});
    // Playlists are counted from 1 here, as in the pad labels, so this is the one at index 0 of
    // the list.
    m_board->togglePlaylist(1); // running, though its step is an empty pad
    QVERIFY(m_board->isPlaylistRunning());
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Playlist designer")).button(QMessageBox::Ok);
    openMenu(pad(0, 0));
    // The menu and one message; the designer itself must not open.
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Information);
    QCOMPARE(prompts.last().title, QStringLiteral("Playlist"));
    QCOMPARE(prompts.last().text, QStringLiteral("Playlist settings are not available while a playlist is playing."));
    QCOMPARE(prompts.last().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void TestPadMenu::playlistDesignerEditsTheBoard()
{
    kvdtest::PromptRecorder prompts;
    // Set only at the end of the checks inside the dialog, so that a null afterwards shows that
    // they failed or never ran.
    SoundBoard *seenBoard = nullptr;
    prompts.menuEntry(QStringLiteral("Playlist designer")).dialog([&](QDialog *dialog) {
        auto *designer = qobject_cast<PlaylistDesigner *>(dialog);
        QVERIFY(designer);
        // The designer offers this board's pads.
        auto *tracks = designer->findChild<QListWidget *>(QStringLiteral("availableTracksList"));
        // Of the four cells only (0, 0) holds a sound, so the empty pads are not offered.
        QCOMPARE(tracks->count(), 1);
        seenBoard = m_board.get();
        designer->findChild<QPushButton *>(QStringLiteral("buttonOK"))->click();
    });
    // Qt Test fails the case if this message does not come, so it also shows that OK was taken up.
    QTest::ignoreMessage(QtDebugMsg, "Playlist confirmed");
    openMenu(pad(0, 0));
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Dialog);
    QCOMPARE(prompts.last().parent, pad(0, 0));
    QCOMPARE(prompts.last().title, QStringLiteral("Playlist"));
    QVERIFY(seenBoard);
    // The board had no playlists before, so all of them come from the designer.
    QCOMPARE(m_board->playlists().size(), 3); // OK handed the three playlists back
}

void TestPadMenu::editFileWithoutEditorWarns()
{
    saveAudioEditorPath(QString()); // stored but empty counts as none
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Edit file")).button(QMessageBox::Ok);
    openMenu(pad(0, 0));
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Audio Editor"));
    QCOMPARE(prompts.last().text, QStringLiteral("No editor configured"));
}

void TestPadMenu::editFileStartsTheEditorWithTheFileAsItsOneArgument()
{
#ifndef Q_OS_UNIX
    QSKIP("the stand-in editor is a shell script");
#endif
    // A stand-in editor that writes down how it was called.
    const QString folder = m_sandbox->appData();
    const QString record = QDir(folder).filePath(QStringLiteral("editor-args.txt"));
    // The space in the program's own path must not split it either. The script writes the number
    // of its arguments and then each one on its own line. It fills a .part file and renames it
    // when done, so the wait below cannot find a half-written record. arg() puts the path in at
    // all three places marked %1.
    const QString editor = m_sandbox->writeFile(
        QStringLiteral("bin/fake editor"),
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"%1.part\" && mv \"%1.part\" \"%1\"\n")
            .arg(record)
            .toUtf8());
    // Without the execute permission the system would refuse to start the script.
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    saveAudioEditorPath(editor);

    // A file name a shell would misread; it must arrive as it is, and nothing in it may run.
    const QString tricky = wav(QStringLiteral("take 2; touch pwned $(touch pwned2) 'q'.wav"));
    pad(0, 1)->setSource(tricky);
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Edit file"));
    openMenu(pad(0, 1));
    QCOMPARE(prompts.count(), 1); // no warning

    // The editor is a separate process that runs on its own time, so its record has to be waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record), 10000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The text ends with a line break, which would otherwise give an empty last entry.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // First the number of arguments, then the file name, with its spaces, quotes and brackets
    // unchanged.
    QCOMPARE(lines, (QStringList{QStringLiteral("1"), tricky}));
    // Had a shell read the name, these would now lie in the editor's working folder (the test's own).
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
    // The semicolon would have created the first file. The $( ) would have created this one, even
    // if the name had stood in double quotes.
    QVERIFY(!QFile::exists(QStringLiteral("pwned2")));
    QCOMPARE(pad(0, 1)->filePath(), tricky); // the sound is not reloaded or changed
}

void TestPadMenu::deleteRefusedWhilePlaying()
{
    SoundButton *p = pad(0, 0);
    QTest::mouseClick(buttonOf(p), Qt::LeftButton);
    // The start is not immediate here, so the case waits until the pad reports that it plays; the
    // refusal depends on that state.
    QTRY_VERIFY_WITH_TIMEOUT(p->isPlaying(), 5000);
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Delete")).button(QMessageBox::Ok);
    openMenu(p);
    // The warning takes the place of the usual question, so nothing is there to confirm.
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Cannot delete pad"));
    QCOMPARE(prompts.last().text, QStringLiteral("Pad is currently playing.\nPlease stop playback before deleting."));
    // The refused request must neither stop the sound nor take the file away.
    QVERIFY(p->isPlaying());
    QVERIFY(!p->filePath().isEmpty());
}

void TestPadMenu::deleteDeclinedChangesNothing()
{
    SoundButton *p = pad(0, 0);
    // Loop and key are set to values that a deletion would clear, so a wrongly emptied pad shows
    // up below.
    p->setLoop(true);
    p->setShortcutKey(Qt::Key_Q);
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Delete")).button(QMessageBox::No);
    openMenu(p);
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Question);
    QCOMPARE(prompts.last().title, QStringLiteral("Delete pad"));
    QCOMPARE(prompts.last().text, QStringLiteral("Do you really want to delete this pad?"));
    QCOMPARE(prompts.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QVERIFY(!p->filePath().isEmpty());
    QVERIFY(p->isLooping());
    QCOMPARE(p->shortcutKey(), int(Qt::Key_Q));
}

void TestPadMenu::deleteEmptiesThePadAndItsPlaylistSteps()
{
    // Adds a third column; the sounds already on the board keep their cells.
    m_board->ensureGridSize(2, 3);
    pad(0, 1)->setSource(wav(QStringLiteral("second.wav")));
    pad(1, 0)->setSource(wav(QStringLiteral("third.wav")));
    // The pad to be deleted is the middle one of three steps, so one step before it and one after
    // it can be checked.
    m_board->setPlaylists({Playlist{{PlaylistEntry{QString(), 0, 0, 1}, PlaylistEntry{QString(), 0, 1, 2},
                                     PlaylistEntry{QString(), 1, 0, 3}},
                                    0}});
    SoundButton *p = pad(0, 1);
    p->setLoop(true);
    p->setShortcutKey(Qt::Key_W);
    p->setColor(QColor(200, 30, 30));
    // The label gives the playlist's number and then the step with two digits, here the third step
    // of playlist 1.
    QCOMPARE(labelOf(pad(1, 0), "playlistLabel")->text(), QStringLiteral("P1/03"));

    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Delete")).button(QMessageBox::Yes);
    openMenu(p);

    QCOMPARE(p->filePath(), QString());
    QVERIFY(!buttonOf(p)->isEnabled());
    QCOMPARE(buttonOf(p)->text(), QStringLiteral("No Sound"));
    QVERIFY(!settingsOf(p)->isHidden()); // an empty pad keeps its menu ("Open File...")
    QVERIFY(!p->isLooping());
    QVERIFY(loopOf(p)->isHidden());
    // The player is put back too, or the next sound on this pad would go on looping.
    QCOMPARE(p->findChild<AudioPlayer *>(QStringLiteral("player"))->loops(), int(QMediaPlayer::Once));
    QCOMPARE(p->shortcutKey(), int(Qt::Key_unknown));
    QVERIFY(labelOf(p, "shortcutLabel")->isHidden());
    QCOMPARE(p->color(), QColor(80, 80, 80));
    QCOMPARE(m_board->buttonAt(0, 1), p); // the pad stays in its cell, empty

    // The list is read again from the board, since the deletion changed the board's own playlists.
    const QList<PlaylistEntry> steps = m_board->playlists().at(0).entries;
    QCOMPARE(steps.size(), 2);
    // Index 1 now holds what was the third step, known by its row 1, and its position has moved
    // from 3 to 2 so that the numbers have no gap.
    QCOMPARE(steps.at(1).row, 1);
    QCOMPARE(steps.at(1).position, 2);
    QCOMPARE(labelOf(pad(0, 0), "playlistLabel")->text(), QStringLiteral("P1/01"));
    // The labels follow the new numbering: this pad went from P1/03 to P1/02, while the step
    // before the gap keeps its number.
    QCOMPARE(labelOf(pad(1, 0), "playlistLabel")->text(), QStringLiteral("P1/02"));
    QVERIFY(labelOf(p, "playlistLabel")->isHidden());
}

void TestPadMenu::closeChangesNothing()
{
    SoundButton *p = pad(0, 0);
    // Loop, key and colour all differ from an empty pad's values, so resetting one of them would
    // be noticed.
    p->setLoop(true);
    p->setShortcutKey(Qt::Key_Space);
    p->setColor(QColor(10, 200, 10));
    const QString path = p->filePath();
    kvdtest::PromptRecorder prompts;
    prompts.menuEntry(QStringLiteral("Close"));
    openMenu(p);
    // Close asks for nothing further, so the menu stays the only prompt.
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(p->filePath(), path);
    QVERIFY(p->isLooping());
    QCOMPARE(p->shortcutKey(), int(Qt::Key_Space));
    QCOMPARE(p->color(), QColor(10, 200, 10));
    QVERIFY(buttonOf(p)->isEnabled());
}

KAVADECK_TEST_MAIN(TestPadMenu)
#include "tst_padmenu.moc"
