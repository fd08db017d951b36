/*
 * Writes small WAV files into a sandbox, puts them on pads by menu, drop or direct call, and
 * checks which pad ends up with which path. Two cases call the placing and searching functions
 * with plain values; the others send events to a pad's button, as Qt would. Where menus or dialogs
 * need a choice, a PromptRecorder gives the answers in the order they were queued. They must be
 * queued before the event is sent, because the whole exchange runs inside it.
 */
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include <memory>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "pads/BoardFill.h"
#include "pads/MissingFiles.h"
#include "pads/SoundButton.h"

// Putting files on pads without a file manager, many at once, and finding a show's files again after
// they moved: the empty pad's menu, a drop of several files, "Locate File..." and its relinking.
class TestPadFiles : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // Qt Test pairs this with fillCells() by name and runs that once for each row given here.
    void fillCells_data();
    void fillCells();
    void dropOfFiveFilesOnThreeEmptyPads();
    void emptyPadOpensAFile();
    void movedFilesAreFound();
    void locateRelinksTheOthersAfterAsking_data();
    void locateRelinksTheOthersAfterAsking();

private:
    QString wav(const QString &relative);
    static void rightClick(SoundButton *pad);

    // wav() builds its paths from this, so it works only between init() and cleanup().
    std::unique_ptr<kvdtest::Sandbox> m_sandbox;
};

void TestPadFiles::init()
{
    m_sandbox = std::make_unique<kvdtest::Sandbox>();
}

void TestPadFiles::cleanup()
{
    m_sandbox.reset();
}

QString TestPadFiles::wav(const QString &relative)
{
    const QString path = QDir(m_sandbox->appData()).filePath(relative);
    // The cases pass paths with folders of their own, such as drop/1.wav, and writing a file does
    // not create its folder. mkpath() also succeeds when the folder is already there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QVERIFY returns without a value, so it cannot stand in a function that gives back a QString;
    // qFatal() ends the whole test program instead.
    if (!kvdtest::writeWav(path, kvdtest::sine(440, 200, 0.3)))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

void TestPadFiles::rightClick(SoundButton *pad)
{
    // On the pad's button, as a right click gives it; the pad takes it from there.
    pad->ensureChildren();
    auto *button = pad->findChild<QPushButton *>(QStringLiteral("button"));
    // The event carries the point twice, in the button's own coordinates and on the screen, and
    // both must mean the same spot.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
    // sendEvent() comes back only when the event has been handled, so the event may live on the
    // stack and the callers can check the outcome right away.
    QApplication::sendEvent(button, &event);
}

void TestPadFiles::fillCells_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("empty"); // one character per cell, row by row: 1 empty, 0 holds a file
    QTest::addColumn<int>("files");
    // The expected cells, in the order in which the files go to them.
    QTest::addColumn<QList<int>>("cells");
    QTest::newRow("one file: the target only") << 0 << "1111" << 1 << QList<int>{0};
    // Cells 0 and 2 are empty and take two files; the third file has no cell left.
    QTest::newRow("skips the pads that hold a file") << 0 << "1010" << 3 << QList<int>{0, 2};
    // Cell 1 holds a file but is the target, so it takes the first one; the second goes to cell 2,
    // the next empty cell, and cell 3 stays unused.
    QTest::newRow("a full target still takes the first") << 1 << "0011" << 2 << QList<int>{1, 2};
    // Cells 0 and 1 are empty but lie before the target, and cell 3 is full, so only one of three
    // files finds a place.
    QTest::newRow("never before the target") << 2 << "1110" << 3 << QList<int>{2};
    QTest::newRow("no target") << -1 << "11" << 2 << QList<int>{};
}

void TestPadFiles::fillCells()
{
    QFETCH(int, target);
    QFETCH(QString, empty);
    QFETCH(int, files);
    QFETCH(QList<int>, cells);
    QList<bool> emptyCells;
    for (const QChar c : empty)
        emptyCells << (c == QLatin1Char('1'));
    QCOMPARE(boardFillCells(target, emptyCells, files), cells);
}

void TestPadFiles::dropOfFiveFilesOnThreeEmptyPads()
{
    SoundBoard board;
    board.ensureGridSize(2, 2);
    const QString kept = wav(QStringLiteral("kept.wav"));
    // Leaves three empty pads in the 2 by 2 grid, with the full one right after the target.
    board.buttonAt(0, 1)->setSource(kept);
    QStringList files;
    QList<QUrl> urls;
    for (int i = 1; i <= 5; ++i) {
        files << wav(QStringLiteral("drop/%1.wav").arg(i));
        urls << QUrl::fromLocalFile(files.last());
    }
    // The drag and drop events only point to the data and do not own it, so it has to live until
    // both were handled and is deleted at the end.
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    kvdtest::PromptRecorder prompts;
    board.buttonAt(0, 0)->ensureChildren();
    QWidget *button = board.buttonAt(0, 0)->findChild<QPushButton *>(QStringLiteral("button"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that an accepted event afterwards can only come from the pad's own
    // handling.
    drop.ignore();
    QApplication::sendEvent(button, &drop);
    QVERIFY(drop.isAccepted());

    // This pad, then the empty ones row by row; the pad that held a file keeps it.
    QCOMPARE(board.buttonAt(0, 0)->filePath(), files.at(0));
    QCOMPARE(board.buttonAt(0, 1)->filePath(), kept);
    QCOMPARE(board.buttonAt(1, 0)->filePath(), files.at(1));
    QCOMPARE(board.buttonAt(1, 1)->filePath(), files.at(2));
    // The two left over are named in one message.
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Information);
    QVERIFY2(prompts.last().text.endsWith(QStringLiteral("4.wav\n5.wav")), qPrintable(prompts.last().text));
    delete mime;
}

void TestPadFiles::emptyPadOpensAFile()
{
    SoundBoard board;
    SoundButton *pad = board.buttonAt(0, 0);
    const QString file = wav(QStringLiteral("opened.wav"));
    QStringList entries;
    QString filter;
    kvdtest::PromptRecorder prompts;
    // Answers the menu: notes the entries in their order, a separator as a dash, and chooses one
    // by its text.
    prompts.answer([&](const Prompts::Request &request) {
        Prompts::Reply reply;
        for (QAction *action : request.menu->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == QStringLiteral("Open File..."))
                reply.action = action;
        }
        return reply;
    });
    // Answers the file dialog that the chosen entry opens, and keeps its filter for the checks
    // below.
    prompts.answer([&](const Prompts::Request &request) {
        filter = request.filter;
        Prompts::Reply reply;
        reply.accepted = true;
        reply.text = file;
        return reply;
    });
    rightClick(pad);
    QCOMPARE(entries, (QStringList{QStringLiteral("Open File..."), QStringLiteral("Color"), QStringLiteral("-"),
                                   QStringLiteral("Close")}));
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::OpenFile);
    // The filter's wording is left open; only the suffixes must be in it.
    for (const char *suffix : {"*.wav", "*.flac", "*.mp3", "*.ogg", "*.m4a", "*.aiff"})
        QVERIFY2(filter.contains(QLatin1String(suffix)), qPrintable(filter));
    QCOMPARE(pad->filePath(), file);
    QVERIFY(pad->hasMedia());
}

void TestPadFiles::movedFilesAreFound()
{
    // The show moved from /gone/old/show to <sandbox>/new/show, keeping its layout, but one file
    // went to another sub-folder.
    const QString a = wav(QStringLiteral("new/show/sfx/a.wav"));
    const QString b = wav(QStringLiteral("new/show/music/b.wav"));
    const QString c = wav(QStringLiteral("new/show/sfx/later/c.wav"));
    // The located file shows how the folder moved: sfx/a.wav lies below show in both places, so
    // /gone/old became <sandbox>/new. That leads straight to music/b.wav. No c.wav lies directly
    // in the new show folder, so it has to be found by its name deeper down.
    const QHash<QString, QString> found = findMovedFiles(
        QStringLiteral("/gone/old/show/sfx/a.wav"), a,
        {QStringLiteral("/gone/old/show/sfx/a.wav"), QStringLiteral("/gone/old/show/music/b.wav"),
         QStringLiteral("/gone/old/show/c.wav"), QStringLiteral("/gone/old/show/nowhere.wav")});
    // Two of the four paths: a.wav is the one already located and is left out, and nowhere.wav has
    // no match.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found.value(QStringLiteral("/gone/old/show/music/b.wav")), b); // same layout
    QCOMPARE(found.value(QStringLiteral("/gone/old/show/c.wav")), c);       // same name
    QVERIFY(!found.contains(QStringLiteral("/gone/old/show/nowhere.wav")));
}

void TestPadFiles::locateRelinksTheOthersAfterAsking_data()
{
    QTest::addColumn<bool>("agree");
    QTest::newRow("relink all") << true;
    QTest::newRow("only the one pointed to") << false;
}

void TestPadFiles::locateRelinksTheOthersAfterAsking()
{
    QFETCH(bool, agree);
    const QString a = wav(QStringLiteral("moved/show/sfx/a.wav"));
    const QString b = wav(QStringLiteral("moved/show/music/b.wav"));
    // The two missing files sit on different boards, so relinking has to reach beyond the board
    // that was clicked.
    BoardSelector area;
    area.addBoard(QStringLiteral("One"));
    area.addBoard(QStringLiteral("Two"));
    SoundButton *first = area.boardAt(0)->buttonAt(0, 0);
    SoundButton *second = area.boardAt(1)->buttonAt(0, 0);
    first->setSource(QStringLiteral("/gone/show/sfx/a.wav"));
    second->setSource(QStringLiteral("/gone/show/music/b.wav"));
    QVERIFY(!first->hasMedia());
    QVERIFY(!second->hasMedia());
    QCOMPARE(missingFilePaths(&area).size(), 2);

    QStringList entries;
    kvdtest::PromptRecorder prompts;
    prompts.answer([&](const Prompts::Request &request) {
        Prompts::Reply reply;
        for (QAction *action : request.menu->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
            if (action->text() == QStringLiteral("Locate File..."))
                reply.action = action;
        }
        return reply;
    });
    // The next two answers follow the menu's: the path for the file dialog, then the reply to the
    // question about the other file.
    prompts.text(a);
    prompts.button(agree ? QMessageBox::Yes : QMessageBox::No);
    rightClick(first);
    // value() gives an empty string for an empty list where at() would stop the program, so a
    // missing menu shows as a failed comparison.
    QCOMPARE(entries.value(0), QStringLiteral("Locate File..."));
    QCOMPARE(prompts.count(), 3);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Question);
    // The file just located is no longer counted, which leaves one of the two.
    QVERIFY2(prompts.last().text.startsWith(QStringLiteral("1 more missing file")), qPrintable(prompts.last().text));

    // The file that was pointed to is relinked whatever the answer to the question.
    QCOMPARE(first->filePath(), a);
    QVERIFY(first->hasMedia());
    QCOMPARE(second->hasMedia(), agree);
    // After a No the other pad keeps its old path, so it still counts as missing and can be
    // located later.
    QCOMPARE(second->filePath(), agree ? b : QStringLiteral("/gone/show/music/b.wav"));
    QCOMPARE(missingFilePaths(&area).size(), agree ? 0 : 1);
}

KAVADECK_TEST_MAIN(TestPadFiles)
#include "tst_padfiles.moc"
