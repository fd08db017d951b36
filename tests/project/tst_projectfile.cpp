/*
 * Runs the project file code through Qt Test, checking both directions: a BoardSelector filled in
 * memory is saved and its text examined, and hand-made XML is loaded and the resulting boards
 * examined. Most load checks turn the board area into one line of text with describe() and compare
 * that line, so a lost, moved or extra pad shows up in the failure message. Table tests take their
 * rows from a slot of the same name ending in _data. The end warning time and the loudness target
 * live outside the selector, shared by the whole process, so tests that change them put them back
 * at the end.
 */
#include <QDir>
#include <QFile>
#include <QTabBar>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "FileSizeLimit.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "boards/BoardSelector.h"
#include "boards/KVDTabWidget.h"
#include "boards/SoundBoard.h"
#include "pads/LoudnessTarget.h"
#include "pads/SoundButton.h"
#include "pads/PadSettings.h"
#include "project/ProjectFile.h"
#include "project/ShowSettings.h"

namespace {

// A file that cannot be opened gives an empty array, so a missing file shows up as a failed
// comparison in the caller instead of stopping here.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives position@row,column for an entry, with :file when it has one, then a slash and the
// crossfade. The entry {a, 0, 0, 1} with crossfade -500 becomes "1@0,0:a/-500"; a playlist without
// entries becomes "/0", so empty slots stay visible.
QString playlistText(const Playlist &playlist)
{
    // The file name is put in by the last arg() of the chain, so a percent sign inside it cannot
    // be taken for a placeholder by a later call.
    QStringList entries;
    for (const PlaylistEntry &e : playlist.entries)
        entries << QStringLiteral("%1@%2,%3%4").arg(e.position).arg(e.row).arg(e.column)
                       .arg(e.fileName.isEmpty() ? QString() : QLatin1Char(':') + e.fileName);
    // Both values go in with one arg() call, which replaces in a single pass. Chained calls would
    // search the joined entries, file names included, for the next placeholder.
    return QStringLiteral("%1/%2").arg(entries.join(QLatin1Char(' ')), QString::number(playlist.crossfade));
}

// The board area as one line of text: each board's name, grid and colours (when not the default), every
// pad that differs from an empty one, and the playlists.
QString describe(const BoardSelector &selector)
{
    // The same grey as #505050 in the XML samples. Colours equal to it are left out of the text,
    // which keeps the expected strings short.
    const QColor standard(80, 80, 80);
    QStringList boards;
    for (int i = 0; i < selector.boardCount(); ++i) {
        const SoundBoard *board = selector.boardAt(i);
        QString text = QStringLiteral("%1 %2x%3").arg(selector.boardName(i)).arg(board->rowCount())
                           .arg(board->columnCount());
        // One differing colour prints both, so a board and a tab that disagree cannot pass for a
        // matching pair.
        if (board->boardColor() != standard || selector.boardTabColor(i) != standard)
            text += QStringLiteral(" bg%1 tab%2").arg(board->boardColor().name(), selector.boardTabColor(i).name());
        for (int r = 0; r < board->rowCount(); ++r) {
            for (int c = 0; c < board->columnCount(); ++c) {
                // Cells are printed as the code counts them, from 0, while the file counts from 1:
                // Row="2" Column="1" in the XML appears here as [1,0].
                const SoundButton *pad = board->buttonAt(r, c);
                QStringList parts;
                if (!pad->filePath().isEmpty())
                    parts << pad->filePath();
                if (pad->color() != standard)
                    parts << pad->color().name();
                // Qt::Key_unknown stands for a pad without a shortcut. PortableText keeps the key
                // names the same on every platform and in every language.
                if (pad->shortcutKey() != Qt::Key_unknown)
                    parts << QKeySequence(pad->shortcutKey()).toString(QKeySequence::PortableText);
                if (pad->isLooping())
                    parts << QStringLiteral("loop");
                if (!parts.isEmpty())
                    text += QStringLiteral(" [%1,%2 %3]").arg(r).arg(c).arg(parts.join(QLatin1Char(' ')));
            }
        }
        QStringList playlists;
        // Empty playlists are printed too, because the place of a playlist in the list is its
        // number in the file. "P(/0; /0; ...)" shows that two numbers before the third were filled
        // in.
        for (const Playlist &playlist : board->playlists())
            playlists << playlistText(playlist);
        if (!playlists.isEmpty())
            text += QStringLiteral(" P(%1)").arg(playlists.join(QStringLiteral("; ")));
        boards << text;
    }
    return boards.join(QStringLiteral(" | "));
}

// SoundBoards is fixed at 1 however many boards are passed in. Tests with no board, two boards or
// 105 boards use the same wrapper, so their results also show that loading goes by the Board
// elements and not by this count.
QByteArray project(const QByteArray &boards)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"t\" SoundBoards=\"1\">\n" + boards
        + "\n</Preset>\n";
}

} // namespace

// Writing the board area to a project file and rebuilding it from one, including files written by hand
// or damaged, and a save that fails halfway.
class TestProjectFile : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test finds these slots through the meta-object and runs them in the order declared. A
    // slot ending in _data is not a test itself: it is called first to fill the table, and the
    // slot without the suffix then runs once per row. Renaming one of a pair without the other
    // leaves QFETCH without data.
    void roundTripKeepsEverything();
    void savedWhileItsBoardsAreStillComing();
    void readsHandWrittenFiles_data();
    void readsHandWrittenFiles();
    void endWarningIsKeptOnlyWhenNotTheDefault_data();
    void endWarningIsKeptOnlyWhenNotTheDefault();
    void loudnessTargetIsKeptOnlyWhenOn_data();
    void loudnessTargetIsKeptOnlyWhenOn();
    void unreadableFileChangesNothing();
    void namesXmlCannotHoldAreEscaped();
    void readsAtMostAHundredBoards();
    void refusesWhatIsNotARegularFile();
    void failedSaveKeepsTheOldFile_data();
    void failedSaveKeepsTheOldFile();
    void saveRefusesAFolderAndAMissingFolder();
    void shippedTemplateIsOneEmptyBoard();
    void oldFileWrittenAgainIsUnchanged();
    void padAndShowSettingsRoundTrip();
    void readsPadAndShowSettings_data();
    void readsPadAndShowSettings();
};

// Fills two boards with the features a file can hold, checks the text written, loads it over an
// existing board, and saves once more. The second save catches anything that changes slightly on
// every pass, which a single load would not reveal.
void TestProjectFile::roundTripKeepsEverything()
{
    kvdtest::Sandbox sandbox;
    // The ampersand and the quotes have to be escaped in an XML attribute, as do the angle
    // brackets in the board name below. Getting the same path back proves both directions of that
    // escaping.
    const QString a = sandbox.appData() + QStringLiteral("/a sound & \"more\".wav");
    const QString b = sandbox.appData() + QStringLiteral("/b.wav");
    QVERIFY(kvdtest::writeWav(a, kvdtest::sine(440, 200)));
    QVERIFY(kvdtest::writeWav(b, kvdtest::silence(200)));

    BoardSelector source;
    source.addBoard(QStringLiteral("Intro <1>"));
    SoundBoard *intro = source.boardAt(0);
    // The grid has to grow before the pads are addressed: cell (1, 2) exists only from 2 rows and
    // 3 columns on.
    intro->ensureGridSize(2, 3);
    intro->setBoardColor(QColor(0x12, 0x34, 0x56));
    // Board and tab colour are set separately here, but the file has a single Color attribute per
    // board, from which loading sets both.
    source.setBoardTabColor(0, QColor(0x12, 0x34, 0x56));
    intro->buttonAt(0, 0)->setSource(a);
    intro->buttonAt(0, 0)->setColor(QColor(Qt::red));
    intro->buttonAt(0, 0)->setShortcutKey(Qt::Key_A);
    intro->buttonAt(0, 0)->setLoop(true);
    intro->buttonAt(1, 2)->setSource(b);
    intro->buttonAt(1, 2)->setShortcutKey(Qt::Key_F5);
    intro->buttonAt(1, 1)->setColor(QColor(0, 200, 100)); // colour only, no file

    source.addBoard(QStringLiteral("Jingles"));
    SoundBoard *jingles = source.boardAt(1);
    // Tab indexes run one ahead of board indexes, so board 1 is tab 2. The check after this
    // confirms that the right tab was cleared.
    source.tabWidget()->tabBar()->setTabTextColor(2, QColor()); // unset: stored as white
    QVERIFY(!source.boardTabColor(1).isValid());
    Playlist first;
    first.crossfade = -500;
    // The fields are file name, row, column and position, so the second entry has no file and
    // means position 2 at row 2, column 1. That cell lies outside the 1x1 grid of this board and
    // still has to survive the round trip.
    first.entries = {{a, 0, 0, 1}, {QString(), 2, 1, 2}};
    Playlist emptySecond;
    emptySecond.crossfade = 300; // not kept: an empty playlist is not written
    Playlist third;
    third.crossfade = 200;
    third.entries = {{b, 1, 2, 1}};
    // The empty playlist sits between two filled ones on purpose. It is not written, so the third
    // must carry its own number in the file to come back third and not second.
    jingles->setPlaylists({first, emptySecond, third});

    const QString path = QDir(sandbox.appData()).filePath(QStringLiteral("Show.kvd"));
    QVERIFY(ProjectFile::save(&source, path));

    const QString written = QString::fromUtf8(readAll(path));
    QVERIFY2(written.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")), qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("<Preset Name=\"Show\" SoundBoards=\"2\">")), qPrintable(written));
    // 1-based cells, no FileName for a pad without a file, an empty Shortcut for a pad without a key.
    QVERIFY2(written.contains(QStringLiteral(
                 "\n        <Button Row=\"2\" Column=\"2\" Color=\"#00c864\" Shortcut=\"\" Loop=\"0\"/>\n")),
             qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("<Board Name=\"Jingles\" Rows=\"1\" Columns=\"1\" Color=\"#ffffff\">")),
             qPrintable(written));
    // Playlist numbers start at 1, so the empty second one would have been Number="2".
    QVERIFY2(!written.contains(QStringLiteral("Number=\"2\"")), qPrintable(written));

    BoardSelector loaded;
    // A board that was there before the load. It must be gone afterwards, since loading replaces
    // the boards and does not add to them.
    loaded.addBoard(QStringLiteral("Old"));
    QVERIFY(ProjectFile::load(&loaded, path));

    // The gap left by the unwritten playlist returns as "/0": its place is kept, its crossfade of
    // 300 is lost. The second board has white for both colours, because the unset tab colour was
    // what went into the file.
    QCOMPARE(describe(loaded),
             QStringLiteral("Intro <1> 2x3 bg#123456 tab#123456 [0,0 %1 #ff0000 A loop] [1,1 #00c864] [1,2 %2 F5]"
                            " | Jingles 1x1 bg#ffffff tab#ffffff P(1@0,0:%1 2@2,1/-500; /0; 1@1,2:%2/200)")
                 .arg(a, b));
    QCOMPARE(loaded.tabWidget()->currentIndex(), 2); // the last board read is showing

    // Saved again, the project gives the same file.
    const QString again = QDir(sandbox.appData()).filePath(QStringLiteral("Show2.kvd"));
    QVERIFY(ProjectFile::save(&loaded, again));
    // The Preset name is taken from the file's base name, so it is the one permitted difference
    // between the two files and is changed back before comparing.
    QCOMPARE(QString::fromUtf8(readAll(again)).replace(QStringLiteral("Name=\"Show2\""), QStringLiteral("Name=\"Show\"")),
             written);
}

void TestProjectFile::savedWhileItsBoardsAreStillComing()
{
    // Saved before the event loop ran once after the load (the boards before the shown one are still
    // to be built then): the whole project is written, as it was read.
    kvdtest::Sandbox sandbox;
    BoardSelector source;
    // Each board gets a different colour and key, in cells that alternate with the board number,
    // so boards left out, swapped or written empty would change the file. Board 0 has its colour
    // at (0,1) and its key at (1,0); board 1 has both at (1,1).
    for (int b = 0; b < 4; ++b) {
        source.addBoard(QStringLiteral("Board %1").arg(b + 1));
        SoundBoard *board = source.boardAt(b);
        board->ensureGridSize(2, 2);
        board->buttonAt(b % 2, 1)->setColor(QColor(40 * b, 0, 0));
        board->buttonAt(1, b % 2)->setShortcutKey(Qt::Key_1 + b);
    }
    const QString path = QDir(sandbox.appData()).filePath(QStringLiteral("Four.kvd"));
    QVERIFY(ProjectFile::save(&source, path));

    BoardSelector loaded;
    QVERIFY(ProjectFile::load(&loaded, path));
    // Guards the test itself: if loading had already built all the boards, the save below would
    // prove nothing about unfinished ones.
    QVERIFY(loaded.isBuildingBoards());
    const QString again = QDir(sandbox.appData()).filePath(QStringLiteral("Four2.kvd"));
    QVERIFY(ProjectFile::save(&loaded, again));
    // The test has run no event loop since the load, so it is the save that brought the building
    // to its end before writing.
    QVERIFY(!loaded.isBuildingBoards());
    // "Four" occurs only in the Preset name, as the boards are called "Board 1" to "Board 4", so
    // the replacement touches nothing else.
    QCOMPARE(readAll(again), readAll(path).replace("Four", "Four2"));
}

// The columns are the file's content, what load() must return, and the describe() text afterwards.
// The last two are independent: a damaged file can return false and still have replaced the
// boards, and a file without a Preset returns true and changes nothing.
void TestProjectFile::readsHandWrittenFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QString>("boards");

    QTest::newRow("rows 0 gives one row")
        << project("<Board Name=\"A\" Rows=\"0\" Columns=\"2\" Color=\"#505050\"/>") << true << "A 1x2";
    QTest::newRow("no rows attribute gives one row")
        << project("<Board Name=\"A\" Columns=\"3\"/>") << true << "A 1x3";
    // Ten columns is the upper limit. Column 10 is the last one inside and lands at index 9; 11
    // and 12 have no pad to go to and are dropped without failing the load.
    QTest::newRow("columns 12 gives 10, buttons beyond are ignored")
        << project("<Board Name=\"A\" Rows=\"1\" Columns=\"12\">"
                   "<Button Row=\"1\" Column=\"10\" Loop=\"1\"/>"
                   "<Button Row=\"1\" Column=\"11\" Loop=\"1\"/>"
                   "<Button Row=\"1\" Column=\"12\" Loop=\"1\"/></Board>")
        << true << "A 1x10 [0,9 loop]";
    // With cells counted from 1, Row="0" lies before the grid and Row="3" after its two rows. Only
    // Row="2" is a real cell, index 1.
    QTest::newRow("row 0 and rows beyond the grid are ignored")
        << project("<Board Name=\"A\" Rows=\"2\" Columns=\"1\">"
                   "<Button Row=\"0\" Column=\"1\" Loop=\"1\"/>"
                   "<Button Row=\"3\" Column=\"1\" Loop=\"1\"/>"
                   "<Button Row=\"2\" Column=\"1\" Color=\"#00ff00\"/></Board>")
        << true << "A 2x1 [1,0 #00ff00]";
    // Loop is read as a number and anything but zero turns it on, so 2 and -1 loop. Text that is
    // no number counts as 0.
    QTest::newRow("loop 2, -1 and x")
        << project("<Board Name=\"A\" Rows=\"1\" Columns=\"3\">"
                   "<Button Row=\"1\" Column=\"1\" Loop=\"2\"/>"
                   "<Button Row=\"1\" Column=\"2\" Loop=\"-1\"/>"
                   "<Button Row=\"1\" Column=\"3\" Loop=\"x\"/></Board>")
        << true << "A 1x3 [0,0 loop] [0,1 loop]";
    // None of these is an error. The unreadable colours leave the standard grey, which describe()
    // does not print, the empty shortcut leaves the pad without a key, and Ctrl+B is reduced to B.
    QTest::newRow("bad colours and shortcuts keep the defaults, modifiers are dropped")
        << project("<Board Name=\"A\" Rows=\"1\" Columns=\"3\" Color=\"no colour\">"
                   "<Button Row=\"1\" Column=\"1\" Color=\"#zzzzzz\" Shortcut=\"\"/>"
                   "<Button Row=\"1\" Column=\"2\" Shortcut=\"Ctrl+B\"/>"
                   "<Button Row=\"1\" Column=\"3\" FileName=\"\" Shortcut=\"Space\"/></Board>")
        << true << "A 1x3 [0,1 B] [0,2 Space]";
    // Number 3 appears twice and the later one wins, with its crossfade of -20. Numbers 1 and 2
    // are filled with empty playlists, and the Entry outside any Playlist is dropped. An entry
    // with unreadable numbers is kept: position "x" becomes 0, and row "y" and the absent column
    // become 0 less 1, hence 0@-1,-1.
    QTest::newRow("playlists: gaps filled, number 0 ignored, a repeated number replaces")
        << project("<Board Name=\"A\" Rows=\"2\" Columns=\"2\">"
                   "<Playlist Number=\"0\" Crossfade=\"9\"><Entry Position=\"1\" Row=\"1\" Column=\"1\"/></Playlist>"
                   "<Entry Position=\"1\" Row=\"2\" Column=\"2\" FileName=\"stray\"/>"
                   "<Playlist Number=\"3\" Crossfade=\"100\"><Entry Position=\"1\" Row=\"1\" Column=\"1\"/></Playlist>"
                   "<Playlist Number=\"3\" Crossfade=\"-20\">"
                   "<Entry Position=\"2\" Row=\"2\" Column=\"2\" FileName=\"x.wav\"/>"
                   "<Entry Position=\"x\" Row=\"y\"/></Playlist></Board>")
        << true << "A 2x2 P(/0; /0; 2@1,1:x.wav 0@-1,-1/-20)";
    // Filling the gaps makes the number decide how much is built, so it needs a bound: two billion
    // would mean that many empty playlists. 100 is still accepted and gives 99 empty ones before
    // it. Its missing Crossfade reads as 0.
    QTest::newRow("a playlist number beyond any board is ignored")
        << project("<Board Name=\"A\"><Playlist Number=\"2000000000\" Crossfade=\"1\">"
                   "<Entry Position=\"1\" Row=\"1\" Column=\"1\"/></Playlist>"
                   "<Playlist Number=\"100\"><Entry Position=\"1\" Row=\"1\" Column=\"1\"/></Playlist></Board>")
        << true << QString(QStringLiteral("A 1x1 P(") + QStringLiteral("/0; ").repeated(99) + QStringLiteral("1@0,0/0)"));
    QTest::newRow("two boards with the same name are both made")
        << project("<Board Name=\"Same\"/><Board Name=\"Same\" Rows=\"2\"/>") << true << "Same 1x1 | Same 2x1";
    QTest::newRow("unknown elements are skipped")
        << project("<Notes>hello</Notes><Board Name=\"A\"><Extra Row=\"1\"/></Board>") << true << "A 1x1";
    // What was read up to the cut stays, including the half-read board B with its one complete
    // button. The false result is the caller's only sign that something is missing.
    QTest::newRow("truncated inside a board keeps the boards before")
        << QByteArray("<?xml version=\"1.0\"?><Preset><Board Name=\"A\" Rows=\"2\" Columns=\"2\"/>"
                      "<Board Name=\"B\" Rows=\"1\" Columns=\"2\"><Button Row=\"1\" Column=\"2\" Loop=\"1\"/>"
                      "<Button Row=\"1\" Col")
        << false << "A 2x2 | B 1x2 [0,1 loop]";
    // The attribute value has no quotes, so the parser stops before it reaches Preset. The old
    // boards are removed only once a Preset has been found.
    QTest::newRow("malformed before Preset leaves the boards alone")
        << QByteArray("<?xml version=\"1.0\"?><Root broken=yes><Preset><Board Name=\"A\"/></Preset></Root>")
        << false << "Old 1x1";
    QTest::newRow("well-formed without Preset changes nothing")
        << QByteArray("<?xml version=\"1.0\"?><Project><Board Name=\"A\"/></Project>") << true << "Old 1x1";
    // Unlike a file with no Preset at all, an empty one is a valid project with no boards, so the
    // old board goes.
    QTest::newRow("empty Preset removes every board") << project("") << true << "";
    QTest::newRow("not XML at all") << QByteArray("RIFF\x01\x02 junk", 11) << false << "Old 1x1";

    // Files that would cost the reader more than their size: refused before anything changes.
    QByteArray manyAttributes = "<?xml version=\"1.0\"?><Preset><Board Name=\"A\"";
    // The attribute names are all different, because XML forbids the same name twice in an element
    // and a duplicate would be refused for that reason instead.
    for (int i = 0; i < 200000; ++i)
        manyAttributes += " a" + QByteArray::number(i) + "=\"1\"";
    QTest::newRow("an element with 200,000 attributes is refused")
        << QByteArray(manyAttributes + "/></Preset>") << false << "Old 1x1";
    // Board A comes before the deep part, yet the old board must still be there. The nesting
    // therefore has to be found before the boards are replaced, not while they are being read.
    QTest::newRow("elements nested 40 deep are refused")
        << project("<Board Name=\"A\"/>" + QByteArray("<x>").repeated(40) + QByteArray("</x>").repeated(40))
        << false << "Old 1x1";
    QByteArray namespaces = "<?xml version=\"1.0\"?><Preset>";
    for (int i = 0; i < 20; ++i) {
        namespaces += "<n";
        // Every level declares the same 200 prefixes again with another address, 20 times 200 or
        // 4,000 declarations, which the many p0 elements after them would have to be looked up
        // against.
        for (int k = 0; k < 200; ++k)
            namespaces += " xmlns:p" + QByteArray::number(k) + "=\"u" + QByteArray::number(i) + "\"";
        namespaces += ">";
    }
    QTest::newRow("thousands of namespace declarations are refused")
        << QByteArray(namespaces + QByteArray("<p0:x/>").repeated(20000) + "</n>" + "</Preset>") << false << "Old 1x1";
    // The counterpart to the refusals: an equals sign inside a value, single quotes and five
    // levels of nesting, counted from Preset to Most, are ordinary XML and must not trip the
    // limits.
    QTest::newRow("attributes and nesting within the limits are read")
        << project("<Board Name=\"A\" Rows=\"2\" x1=\"a=b\" x2='&gt;'><Extra><More><Most/></More></Extra></Board>")
        << true << "A 2x1";

    // Escaped names: restored only where the element says so.
    QTest::newRow("escaped names are restored")
        << project("<Board Name=\"I%001bntro%0025\" Escaped=\"Name\" Rows=\"1\" Columns=\"1\">"
                   "<Button Row=\"1\" Column=\"1\" FileName=\"/x/a%0001.wav\" Escaped=\"FileName\" Loop=\"1\"/></Board>")
        << true << QStringLiteral("I\x1bntro% 1x1 [0,0 /x/a\x01.wav loop]");
    // Escaped has to list the very attribute. The button lists Name, not FileName, so its %0041
    // stays as it is and does not turn into the letter A. Names containing percent signs thus keep
    // their meaning in files without the marker.
    QTest::newRow("names not listed as escaped are taken as they are")
        << project("<Board Name=\"100%zz\" Rows=\"1\" Columns=\"1\">"
                   "<Button Row=\"1\" Column=\"1\" FileName=\"/x/%0041%zz%00\" Escaped=\"Name\" Loop=\"1\"/></Board>")
        << true << "100%zz 1x1 [0,0 /x/%0041%zz%00 loop]";
}

void TestProjectFile::readsHandWrittenFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, result);
    QFETCH(QString, boards);

    kvdtest::Sandbox sandbox;
    const QString path = sandbox.writeFile(QStringLiteral("hand.kvd"), content);
    BoardSelector selector;
    // The board that tells "nothing changed" apart from "everything removed": the first leaves
    // "Old 1x1", the second an empty text.
    selector.addBoard(QStringLiteral("Old"));
    QCOMPARE(ProjectFile::load(&selector, path), result);
    QCOMPARE(describe(selector), boards);
}

// The attribute text starts with a space because it is pasted straight after SoundBoards="1". The
// expected text ends with the closing bracket of the tag, so it also proves that no further
// attribute follows.
void TestProjectFile::endWarningIsKeptOnlyWhenNotTheDefault_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("none: the default, none written") << QByteArray() << 5 << QByteArray("SoundBoards=\"1\">");
    QTest::newRow("8 s") << QByteArray(" EndWarning=\"8\"") << 8 << QByteArray("SoundBoards=\"1\" EndWarning=\"8\">");
    QTest::newRow("0: no warning") << QByteArray(" EndWarning=\"0\"") << 0
                                   << QByteArray("SoundBoards=\"1\" EndWarning=\"0\">");
    // A value equal to the default is read but not written back, so such a project does not gain
    // an attribute by being saved.
    QTest::newRow("5 given: written as before") << QByteArray(" EndWarning=\"5\"") << 5
                                                << QByteArray("SoundBoards=\"1\">");
    // Unreadable and negative values both fall back to the default of 5. Zero is different: it is
    // a valid setting and is written.
    QTest::newRow("no number") << QByteArray(" EndWarning=\"soon\"") << 5 << QByteArray("SoundBoards=\"1\">");
    QTest::newRow("negative") << QByteArray(" EndWarning=\"-3\"") << 5 << QByteArray("SoundBoards=\"1\">");
}

void TestProjectFile::endWarningIsKeptOnlyWhenNotTheDefault()
{
    QFETCH(QByteArray, attribute);
    QFETCH(int, seconds);
    QFETCH(QByteArray, written);
    kvdtest::Sandbox sandbox;
    // 12 occurs in none of the rows. If load() left the setting alone when the attribute is
    // absent, the value would still be 12 and not 5.
    SoundButton::setEndWarningSeconds(12); // whatever the project before had
    const QString path = sandbox.writeFile(
        QStringLiteral("warn.kvd"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"warn\" SoundBoards=\"1\""
            + attribute + ">\n    <Board Name=\"A\" Rows=\"1\" Columns=\"1\" Color=\"#ffffff\"/>\n</Preset>\n");
    BoardSelector selector;
    QVERIFY(ProjectFile::load(&selector, path));
    QCOMPARE(SoundButton::endWarningSeconds(), seconds);
    // The base name has to be "warn" again, since save() writes it as the Preset name that the
    // check looks for.
    const QString again = QDir(sandbox.appData()).filePath(QStringLiteral("warn.kvd"));
    QVERIFY(ProjectFile::save(&selector, again));
    const QByteArray saved = readAll(again);
    QVERIFY2(saved.contains("<Preset Name=\"warn\" " + written), saved.constData());
    // The setting is static and would otherwise reach later tests, which compare the whole Preset
    // tag.
    SoundButton::setEndWarningSeconds(SoundButton::DefaultEndWarningSeconds);
}

void TestProjectFile::loudnessTargetIsKeptOnlyWhenOn_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<double>("lufs"); // NaN: off
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("none: off, none written") << QByteArray() << qQNaN() << QByteArray("SoundBoards=\"1\">");
    QTest::newRow("-23") << QByteArray(" LoudnessTarget=\"-23\"") << -23.0
                         << QByteArray("SoundBoards=\"1\" LoudnessTarget=\"-23\">");
    QTest::newRow("-14") << QByteArray(" LoudnessTarget=\"-14\"") << -14.0
                         << QByteArray("SoundBoards=\"1\" LoudnessTarget=\"-14\">");
    QTest::newRow("empty: off") << QByteArray(" LoudnessTarget=\"\"") << qQNaN() << QByteArray("SoundBoards=\"1\">");
    // -3 is a readable number but not among the targets on offer, so it switches the target off
    // and is not rounded to the nearest one.
    QTest::newRow("not a choice: off") << QByteArray(" LoudnessTarget=\"-3\"") << qQNaN()
                                       << QByteArray("SoundBoards=\"1\">");
    QTest::newRow("no number: off") << QByteArray(" LoudnessTarget=\"loud\"") << qQNaN()
                                    << QByteArray("SoundBoards=\"1\">");
}

void TestProjectFile::loudnessTargetIsKeptOnlyWhenOn()
{
    QFETCH(QByteArray, attribute);
    QFETCH(double, lufs);
    QFETCH(QByteArray, written);
    kvdtest::Sandbox sandbox;
    // No row expects -16, so a load that does not touch the target cannot pass, neither in the
    // rows that set a value nor in those that switch it off.
    LoudnessTarget::instance()->setLufs(-16.0); // whatever the project before had
    const QString path = sandbox.writeFile(
        QStringLiteral("loud.kvd"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"loud\" SoundBoards=\"1\""
            + attribute + ">\n    <Board Name=\"A\" Rows=\"1\" Columns=\"1\" Color=\"#ffffff\"/>\n</Preset>\n");
    BoardSelector selector;
    QVERIFY(ProjectFile::load(&selector, path));
    // NaN in the table only marks "off", so those rows ask isOn() and do not compare a value.
    if (qIsNaN(lufs))
        QVERIFY(!LoudnessTarget::instance()->isOn());
    else
        QCOMPARE(LoudnessTarget::instance()->lufs(), lufs);
    const QString again = QDir(sandbox.appData()).filePath(QStringLiteral("loud.kvd"));
    QVERIFY(ProjectFile::save(&selector, again));
    const QByteArray saved = readAll(again);
    QVERIFY2(saved.contains("<Preset Name=\"loud\" " + written), saved.constData());
    // The target is one object for the whole process; NaN turns it off again for the tests that
    // follow.
    LoudnessTarget::instance()->setLufs(qQNaN());
}

void TestProjectFile::unreadableFileChangesNothing()
{
    kvdtest::Sandbox sandbox;
    BoardSelector selector;
    selector.addBoard(QStringLiteral("Old"));
    // Neither a missing file nor a folder may cost the user the open boards: load() has to fail
    // before it removes them.
    QVERIFY(!ProjectFile::load(&selector, QDir(sandbox.appData()).filePath(QStringLiteral("none.kvd"))));
    QVERIFY(!ProjectFile::load(&selector, sandbox.appData())); // a folder
    QCOMPARE(describe(selector), QStringLiteral("Old 1x1"));
}

void TestProjectFile::namesXmlCannotHoldAreEscaped()
{
    kvdtest::Sandbox sandbox;
    // XML 1.0 has no way to hold the characters 0x01 and 0x1b, not even as character references.
    // This name also has a percent sign, which must be escaped itself once the name is, or reading
    // could not tell it from the start of an escape.
    const QString control = QStringLiteral("/x/a") + QChar(0x01) + QStringLiteral("b\x1b 100%.wav");
    const QString plain = QStringLiteral("/x/100%.wav");
    // Mixes the two cases: 0x07 needs the program's own escape, while a line break is legal XML
    // but must be written as &#10;, because a parser turns a raw one in an attribute into a space.
    const QString name = QStringLiteral("Intro") + QChar(0x07) + QStringLiteral("\nsecond line");
    // Half of a surrogate pair is no character on its own and has no UTF-8 form. Written unescaped
    // it would come back as something else, and the pad would point to another file.
    const QString lone = QStringLiteral("/x/") + QChar(0xD800) + QStringLiteral(".wav");

    BoardSelector source;
    source.addBoard(name);
    source.boardAt(0)->ensureGridSize(1, 3);
    source.boardAt(0)->buttonAt(0, 0)->setSource(control);
    source.boardAt(0)->buttonAt(0, 1)->setSource(plain);
    source.boardAt(0)->buttonAt(0, 2)->setSource(lone);
    Playlist playlist;
    playlist.entries = {{control, 0, 0, 1}};
    source.boardAt(0)->setPlaylists({playlist});

    const QString path = QDir(sandbox.appData()).filePath(QStringLiteral("Names.kvd"));
    QString failure;
    QVERIFY2(ProjectFile::save(&source, path, &failure), qPrintable(failure));
    const QString written = QString::fromUtf8(readAll(path));
    // Only what needs it is escaped; a name XML can hold is written as it always was.
    QVERIFY2(written.contains(QStringLiteral("FileName=\"/x/a%0001b%001b 100%0025.wav\" Escaped=\"FileName\"")),
             qPrintable(written));
    // Color following directly after the name shows that no Escaped attribute was added, although
    // the name has a percent sign.
    QVERIFY2(written.contains(QStringLiteral("FileName=\"/x/100%.wav\" Color")), qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("Name=\"Intro%0007&#10;second line\" Escaped=\"Name\"")),
             qPrintable(written));

    BoardSelector loaded;
    QVERIFY(ProjectFile::load(&loaded, path));
    QCOMPARE(loaded.boardName(0), name);
    QCOMPARE(loaded.boardAt(0)->buttonAt(0, 0)->filePath(), control);
    QCOMPARE(loaded.boardAt(0)->buttonAt(0, 1)->filePath(), plain);
    QCOMPARE(loaded.boardAt(0)->buttonAt(0, 2)->filePath(), lone);
    // value(0) gives a default entry when the list is empty, so a lost playlist fails the
    // comparison and does not crash the test.
    QCOMPARE(loaded.boardAt(0)->playlists().value(0).entries.value(0).fileName, control);
}

void TestProjectFile::readsAtMostAHundredBoards()
{
    kvdtest::Sandbox sandbox;
    QByteArray boards;
    for (int i = 1; i <= 105; ++i)
        boards += "<Board Name=\"B" + QByteArray::number(i) + "\"><Button Row=\"1\" Column=\"1\" Loop=\"1\"/></Board>";
    const QString path = sandbox.writeFile(QStringLiteral("Many.kvd"), project(boards));
    BoardSelector selector;
    // Starts at a count that load() cannot mean, so the 5 checked below must have been set by it.
    int skipped = -1;
    // Going over the limit is no failure: load() returns true with the first 100 boards and
    // reports the other 5 of the 105 through its last argument here.
    QVERIFY(ProjectFile::load(&selector, path, nullptr, &skipped));
    QCOMPARE(selector.boardCount(), 100);
    QCOMPARE(skipped, 5);
    QCOMPARE(selector.boardName(99), QStringLiteral("B100"));
    // The last board accepted must be complete with its pads, not just a name on a tab.
    QVERIFY(selector.boardAt(99)->buttonAt(0, 0)->isLooping());
}

void TestProjectFile::refusesWhatIsNotARegularFile()
{
#ifndef Q_OS_UNIX
    QSKIP("FIFOs and /dev/zero are POSIX");
#else
    // A FIFO with no writer would block the reader for good, a device never ends.
    kvdtest::Sandbox sandbox;
    const QString fifo = QDir(sandbox.appData()).filePath(QStringLiteral("Fifo.kvd"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString link = QDir(sandbox.appData()).filePath(QStringLiteral("Zero.kvd"));
    // The link itself is an ordinary directory entry with a .kvd name, so the check has to look at
    // what it points to.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), link));
    BoardSelector selector;
    selector.addBoard(QStringLiteral("Old"));
    QVERIFY(!ProjectFile::load(&selector, fifo));
    QVERIFY(!ProjectFile::load(&selector, link));
    QCOMPARE(describe(selector), QStringLiteral("Old 1x1"));
#endif
}

// The two rows make the write fail at different moments, and both must end the same way: save()
// returns false and the old file is intact.
void TestProjectFile::failedSaveKeepsTheOldFile_data()
{
    QTest::addColumn<int>("boards");
    // Qt keeps a small file in its buffer until commit(), where a failing write went unseen.
    QTest::newRow("small project, written at the end") << 1;
    QTest::newRow("large project, written on the way") << 4;
}

void TestProjectFile::failedSaveKeepsTheOldFile()
{
#ifndef Q_OS_UNIX
    QSKIP("limits the file size with setrlimit, a POSIX call");
#else
    QFETCH(int, boards);
    // A disk that fills up halfway: the process may not write files beyond a few hundred bytes.
    kvdtest::Sandbox sandbox;
    const QByteArray old = project("<Board Name=\"Old\" Rows=\"1\" Columns=\"1\" Color=\"#505050\"/>");
    const QString path = sandbox.writeFile(QStringLiteral("Show.kvd"), old);

    BoardSelector selector;
    for (int i = 0; i < boards; ++i) {
        selector.addBoard(QStringLiteral("Board %1").arg(i));
        // Untouched pads are written too, at about 74 bytes each. Nine pads make some 666 bytes,
        // just over the limit of 512 but small enough to stay buffered; four boards of 100 pads
        // make about 30,000, which have to go out while writing is still under way.
        selector.boardAt(i)->ensureGridSize(boards == 1 ? 3 : 10, boards == 1 ? 3 : 10);
    }

    QString failure;
    // Starts as true, so the false expected below can only come from save().
    bool saved = true;
    {
        // The limit lasts as long as this object. The inner scope ends it before the checks, so
        // that they and the second save run with normal file access.
        const kvdtest::FileSizeLimit full(512);
        // Without a limit in force the save would succeed, and the failure below would be blamed
        // on the project code.
        QVERIFY(full.isActive());
        saved = ProjectFile::save(&selector, path, &failure);
    }

    QVERIFY(!saved);
    QVERIFY2(failure.isEmpty(), qPrintable(failure)); // no part of the project is to blame
    QCOMPARE(readAll(path), old);
    // Hidden files are listed as well, so a temporary file left behind by the failed save would be
    // found even if its name starts with a dot.
    QCOMPARE(QDir(sandbox.appData()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Show.kvd")});

    // With room again, the same save goes through.
    QVERIFY(ProjectFile::save(&selector, path));
    // Proves that this project really is larger than the limit, so the earlier failure was caused
    // by it.
    QVERIFY(readAll(path).size() > 512);
#endif
}

void TestProjectFile::saveRefusesAFolderAndAMissingFolder()
{
    kvdtest::Sandbox sandbox;
    BoardSelector selector;
    selector.addBoard(QStringLiteral("A"));
    const QString folder = QDir(sandbox.appData()).filePath(QStringLiteral("Folder.kvd"));
    QVERIFY(QDir().mkpath(folder));
    // The .kvd ending does not make it a file. The check after this makes sure that the folder was
    // not replaced by one.
    QVERIFY(!ProjectFile::save(&selector, folder));
    QVERIFY(QFileInfo(folder).isDir());
    // save() does not create missing parent folders; it reports failure.
    QVERIFY(!ProjectFile::save(&selector, QDir(sandbox.appData()).filePath(QStringLiteral("no/such/Show.kvd"))));
}

void TestProjectFile::shippedTemplateIsOneEmptyBoard()
{
    // Looks for the file relative to this source and the build, and gives an empty string when it
    // is not found, which the next check turns into a clear failure.
    const QString path = QFINDTESTDATA("../../data/_BlankProject.kvd");
    QVERIFY(!path.isEmpty());
    BoardSelector selector;
    selector.addBoard(QStringLiteral("Old"));
    selector.addBoard(QStringLiteral("Older"));
    QVERIFY(ProjectFile::load(&selector, path));
    QCOMPARE(describe(selector), QStringLiteral("Board 1 1x1"));
    QVERIFY(selector.boardAt(0)->playlists().isEmpty());
}

// Loads with show settings and saves over the same file, comparing byte for byte. It pins down the
// indentation, the attribute order and the rule that settings at their defaults are not written. A
// new attribute written unconditionally would break it.
void TestProjectFile::oldFileWrittenAgainIsUnchanged()
{
    // A project as the program wrote it before pads had gains, fades and trims.
    const QByteArray old =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Preset Name=\"Old\" SoundBoards=\"1\">\n"
        "    <Board Name=\"Main\" Rows=\"1\" Columns=\"2\" Color=\"#505050\">\n"
        "        <Button Row=\"1\" Column=\"1\" FileName=\"/nowhere/a.wav\" Color=\"#ff0000\" Shortcut=\"A\" Loop=\"1\"/>\n"
        "        <Button Row=\"1\" Column=\"2\" Color=\"#505050\" Shortcut=\"\" Loop=\"0\"/>\n"
        "        <Playlist Number=\"1\" Crossfade=\"-500\">\n"
        "            <Entry Position=\"1\" Row=\"1\" Column=\"1\" FileName=\"/nowhere/a.wav\"/>\n"
        "        </Playlist>\n"
        "    </Board>\n"
        "</Preset>\n";
    kvdtest::Sandbox sandbox;
    const QString path = sandbox.writeFile(QStringLiteral("Old.kvd"), old);
    BoardSelector selector;
    ShowSettings show;
    show.outputGainDb = -9.0; // whatever was set before: the file's defaults replace it
    QVERIFY(ProjectFile::load(&selector, path, nullptr, nullptr, &show));
    QCOMPARE(show.outputGainDb, 0.0);
    QCOMPARE(show.stopAllFadeMs, 1000);
    // The button has none of the newer attributes, so each setting must be at its default. The
    // audio file does not exist either, and the pad still keeps its path.
    QCOMPARE(selector.boardAt(0)->buttonAt(0, 0)->padSettings(), PadSettings());
    QVERIFY(ProjectFile::save(&selector, path, nullptr, show));
    QCOMPARE(readAll(path), old);
}

void TestProjectFile::padAndShowSettingsRoundTrip()
{
    kvdtest::Sandbox sandbox;
    BoardSelector source;
    source.addBoard(QStringLiteral("Main"));
    SoundBoard *board = source.boardAt(0);
    board->ensureGridSize(1, 2);
    board->buttonAt(0, 0)->setSource(QStringLiteral("/nowhere/a.wav"));
    PadSettings settings;
    // The gains here are exact in binary, so they can be compared for equality after passing
    // through decimal text and are written without a tail of digits.
    settings.gainDb = -6.5;
    settings.fadeInMs = 200;
    settings.fadeOutMs = 1500;
    settings.startMs = 250;
    settings.endMs = 4000;
    board->buttonAt(0, 0)->setPadSettings(settings);
    PadSettings gainOnly;
    gainOnly.gainDb = 3.25;
    // This pad has no file, and its gain is still kept. With only the gain set, the check below
    // expects Gain as the last attribute, with no fade or trim after it.
    board->buttonAt(0, 1)->setPadSettings(gainOnly);
    ShowSettings show;
    show.outputGainDb = -3.5;
    show.stopAllFadeMs = 2500;

    const QString path = QDir(sandbox.appData()).filePath(QStringLiteral("Show.kvd"));
    QVERIFY(ProjectFile::save(&source, path, nullptr, show));
    const QString written = QString::fromUtf8(readAll(path));
    QVERIFY2(written.contains(QStringLiteral(
                 "<Preset Name=\"Show\" SoundBoards=\"1\" OutputGain=\"-3.5\" StopAllFade=\"2500\">")),
             qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral(
                 "Loop=\"0\" Gain=\"-6.5\" FadeIn=\"200\" FadeOut=\"1500\" Start=\"250\" End=\"4000\"/>")),
             qPrintable(written));
    QVERIFY2(written.contains(QStringLiteral("Shortcut=\"\" Loop=\"0\" Gain=\"3.25\"/>")), qPrintable(written));

    BoardSelector loaded;
    // Starts with default values that differ from those saved, so the two comparisons at the end
    // show that load() filled it.
    ShowSettings read;
    QVERIFY(ProjectFile::load(&loaded, path, nullptr, nullptr, &read));
    QCOMPARE(loaded.boardAt(0)->buttonAt(0, 0)->padSettings(), settings);
    QCOMPARE(loaded.boardAt(0)->buttonAt(0, 1)->padSettings(), gainOnly);
    QCOMPARE(read.outputGainDb, -3.5);
    QCOMPARE(read.stopAllFadeMs, 2500);
}

void TestProjectFile::readsPadAndShowSettings_data()
{
    QTest::addColumn<QByteArray>("presetAttributes");
    QTest::addColumn<QByteArray>("buttonAttributes");
    QTest::addColumn<QString>("expected"); // gain fadeIn fadeOut start end | output stopAllFade
    QTest::newRow("none: the defaults") << QByteArray() << QByteArray() << "0 0 0 0 0 | 0 1000";
    QTest::newRow("in range, decimals with a dot")
        << QByteArray("OutputGain=\"-12.75\" StopAllFade=\"0\"")
        << QByteArray("Gain=\"-6.25\" FadeIn=\"10\" FadeOut=\"10000\" Start=\"5\" End=\"6\"")
        << "-6.25 10 10000 5 6 | -12.75 0";
    // Shows the bounds: pad gain down to -60, output gain up to 12, fades from 0 to 10,000 ms,
    // start not below 0, and end up to 86,400,000 ms, which is 24 hours. The longest numbers do
    // not fit in 32 bits and still have to end at the upper bound, not at the default as
    // unreadable text does.
    QTest::newRow("out of range: clamped")
        << QByteArray("OutputGain=\"40\" StopAllFade=\"99999999999\"")
        << QByteArray("Gain=\"-100\" FadeIn=\"20000\" FadeOut=\"-5\" Start=\"-1\" End=\"99999999999999\"")
        << "-60 10000 0 0 86400000 | 12 10000";
    // The decimal separator is a dot whatever the locale, so "6,5" is no number. "nan" and "inf"
    // must not get through either, as a range check alone does not stop NaN.
    QTest::newRow("no numbers: the defaults")
        << QByteArray("OutputGain=\"loud\" StopAllFade=\"soon\"")
        << QByteArray("Gain=\"6,5\" FadeIn=\"x\" FadeOut=\"\" Start=\"nan\" End=\"inf\"")
        << "0 0 0 0 0 | 0 1000";
    // The start of 3000 is kept and the end of 2000 becomes 0, the value that means playing to the
    // end of the file.
    QTest::newRow("an end before its start is the file's end")
        << QByteArray() << QByteArray("Start=\"3000\" End=\"2000\"") << "0 0 0 3000 0 | 0 1000";
}

void TestProjectFile::readsPadAndShowSettings()
{
    QFETCH(QByteArray, presetAttributes);
    QFETCH(QByteArray, buttonAttributes);
    QFETCH(QString, expected);
    // A space is already in place before both attribute texts, so the rows of this table have none
    // at their start, unlike those for the end warning.
    const QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"t\" SoundBoards=\"1\" "
        + presetAttributes + ">\n<Board Name=\"B\" Rows=\"1\" Columns=\"1\"><Button Row=\"1\" Column=\"1\" Loop=\"0\" "
        + buttonAttributes + "/></Board>\n</Preset>\n";
    kvdtest::Sandbox sandbox;
    const QString path = sandbox.writeFile(QStringLiteral("hand.kvd"), content);
    BoardSelector selector;
    ShowSettings show;
    QVERIFY(ProjectFile::load(&selector, path, nullptr, nullptr, &show));
    const PadSettings s = selector.boardAt(0)->buttonAt(0, 0)->padSettings();
    // arg() prints a double in its short form, so 0.0 reads "0" and -6.25 stays "-6.25". All seven
    // values are compared as one text, and a failure shows them together.
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 | %6 %7")
                 .arg(s.gainDb).arg(s.fadeInMs).arg(s.fadeOutMs).arg(s.startMs).arg(s.endMs)
                 .arg(show.outputGainDb).arg(show.stopAllFadeMs),
             expected);
}

// The class with Q_OBJECT is defined in this source and not in a header, so the generated .moc has
// to be included at the end, after the class is complete.
KAVADECK_TEST_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
