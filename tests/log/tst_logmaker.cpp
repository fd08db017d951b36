/*
 * Runs the log viewer against a log file in a sandboxed data folder and compares its table, the
 * clipboard, the prompts and the file afterwards. The viewer reads the log while it is
 * constructed, so a test writes the file first, and creates the PromptRecorder before the viewer
 * when messages from construction are to be counted. Later changes reach the table through
 * updateLog() or, in a shown window with the event loop running, without a call. init() and
 * cleanup() give each run its own Sandbox, which the path helpers use.
 */
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QTableWidget>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "log/EventLog.h"
#include "log/LogMaker.h"

using Rows = QList<QStringList>;

// The log viewer: which lines of the log file become rows and how, copying, reloading and clearing.
class TestLogMaker : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void linesBecomeRows_data();
    void linesBecomeRows();
    void missingFileGivesEmptyTableAndEmptyCopy();
    void copyGivesTabSeparatedRows();
    void updatePicksUpNewLines();
    void clearAsksFirst_data();
    void clearAsksFirst();
    void unreadableLogIsReported();
    void failedClearKeepsRows();
    void newestLineIsInView();
    void followsTheLogUnlessScrolledUp();
    void buttonsRunTheirCommands();

private:
    // logPath() and writeLog() have to name the same file: one starts from the data folder, the
    // other from the folder above it. Both dereference m_sandbox, which is null outside a test.
    QString logPath() const { return QDir(m_sandbox->dataFolder()).filePath(QStringLiteral("Kavadeck.log")); }
    void writeLog(const QByteArray &content) const { m_sandbox->writeFile(QStringLiteral("Kavadeck/Kavadeck.log"), content); }
    static QTableWidget *table(LogMaker &viewer) { return viewer.findChild<QTableWidget *>(QStringLiteral("logTable")); }
    static Rows rows(LogMaker &viewer);

    kvdtest::Sandbox *m_sandbox = nullptr;
};

// Qt Test calls this before each test function and again for each data row, so no row sees the log
// of the one before.
void TestLogMaker::init()
{
    m_sandbox = new kvdtest::Sandbox;
}

// Runs even when a test stopped at a failed check, which a delete at the end of the test wouldn't.
// Viewers are locals of the tests, so they're gone before the Sandbox is deleted.
void TestLogMaker::cleanup()
{
    delete m_sandbox;
    m_sandbox = nullptr;
}

// Copies the cells as text, row by row. A cell without an item gives an empty string, so it
// appears as a difference in the comparison instead of a null dereference.
Rows TestLogMaker::rows(LogMaker &viewer)
{
    Rows result;
    QTableWidget *t = table(viewer);
    for (int row = 0; row < t->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < t->columnCount(); ++column)
            cells << (t->item(row, column) ? t->item(row, column)->text() : QString());
        result << cells;
    }
    return result;
}

void TestLogMaker::linesBecomeRows_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Rows>("expected");

    QTest::newRow("written lines") << QByteArray("01/02/2026 10:00:00\t[Info]\tStart playing \"/a.wav\"\n"
                                                 "01/02/2026 10:00:05\t[Warning]\tAudio file missing \"/b.wav\"\n")
                                   << Rows{{"01/02/2026 10:00:00", "[Info]", "Start playing \"/a.wav\""},
                                           {"01/02/2026 10:00:05", "[Warning]", "Audio file missing \"/b.wav\""}};
    QTest::newRow("tab inside the message kept whole")
        << QByteArray("01/02/2026 10:00:00\t[Info]\tStart playing \"/x\ty.wav\"\n")
        << Rows{{"01/02/2026 10:00:00", "[Info]", "Start playing \"/x\ty.wav\""}};
    // One tab makes two fields, too few for a row. With three the line is shown even though
    // "stamp" is no date and "plain" has no brackets: the number of fields counts, not their form.
    QTest::newRow("two fields skipped, three shown unchanged")
        << QByteArray("typed by hand\tonly two\nstamp\tplain\tmessage\n")
        << Rows{{"stamp", "plain", "message"}};
    // The line "\t\t" has three fields, but all are empty, so it is skipped like a blank one.
    QTest::newRow("blank and white-space lines skipped")
        << QByteArray("\n   \t  \n\t\t\n01/02/2026 10:00:00\t[Info]\tm\n\n")
        << Rows{{"01/02/2026 10:00:00", "[Info]", "m"}};
    QTest::newRow("blanks around fields trimmed")
        << QByteArray("  01/02/2026 10:00:00 \t [Info] \t  Song ended normally \"/a.wav\"  \n")
        << Rows{{"01/02/2026 10:00:00", "[Info]", "Song ended normally \"/a.wav\""}};
    QTest::newRow("CR LF line ends") << QByteArray("s1\t[Info]\tm1\r\ns2\t[Info]\tm2\r\n")
                                     << Rows{{"s1", "[Info]", "m1"}, {"s2", "[Info]", "m2"}};
    QTest::newRow("empty file") << QByteArray() << Rows{};
    // The raw bytes 0x1b and 0x07 are shown as escapes, while the backslash and n already in the
    // file are left alone and not escaped a second time.
    QTest::newRow("control characters in a line shown escaped")
        << QByteArray("s1\t[Info]\tStart \x1b[31mred\x07 \"/a\\nb.wav\"\n")
        << Rows{{"s1", "[Info]", "Start \\x1b[31mred\\x07 \"/a\\nb.wav\""}};
}

void TestLogMaker::linesBecomeRows()
{
    QFETCH(QByteArray, content);
    QFETCH(Rows, expected);
    writeLog(content);
    kvdtest::PromptRecorder prompts;
    LogMaker viewer;
    QCOMPARE(rows(viewer), expected);
    QCOMPARE(prompts.count(), 0);
}

void TestLogMaker::missingFileGivesEmptyTableAndEmptyCopy()
{
    QVERIFY(!QFile::exists(logPath()));
    kvdtest::PromptRecorder prompts;
    LogMaker viewer;
    QCOMPARE(table(viewer)->rowCount(), 0);
    QCOMPARE(prompts.count(), 0);

    // Old text is put in first to show that copying an empty table replaces the clipboard rather
    // than leaving it alone.
    QGuiApplication::clipboard()->setText(QStringLiteral("stale"));
    viewer.copyLog();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
}

void TestLogMaker::copyGivesTabSeparatedRows()
{
    writeLog(" s1 \t[Info]\t a\tb \nbroken line\ns2\t[Warning]\tc\n");
    LogMaker viewer;
    viewer.copyLog();
    // The copy comes from the parsed rows and not the raw file: blanks around fields and the
    // broken line are gone, the tab in "a\tb" stays, and the last row ends in a line feed too.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("s1\t[Info]\ta\tb\ns2\t[Warning]\tc\n"));
}

void TestLogMaker::updatePicksUpNewLines()
{
    logInfo(QStringLiteral("Start playing \"/a.wav\""));
    LogMaker viewer;
    QCOMPARE(table(viewer)->rowCount(), 1);

    logInfo(QStringLiteral("Song ended normally \"/a.wav\""));
    QCOMPARE(table(viewer)->rowCount(), 1); // the table does not follow the file by itself
    viewer.updateLog();
    QCOMPARE(table(viewer)->rowCount(), 2);
    QCOMPARE(rows(viewer).last().mid(1), (QStringList{"[Info]", "Song ended normally \"/a.wav\""}));
    viewer.updateLog();
    QCOMPARE(table(viewer)->rowCount(), 2); // reloading replaces, never appends
}

void TestLogMaker::clearAsksFirst_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("Yes") << QMessageBox::Yes << true;
    QTest::newRow("No") << QMessageBox::No << false;
    // NoButton stands for a box closed without a choice: the test then queues no answer, and the
    // log has to stay.
    QTest::newRow("box closed") << QMessageBox::NoButton << false;
}

void TestLogMaker::clearAsksFirst()
{
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, cleared);
    const QByteArray content("s1\t[Info]\tm1\ns2\t[Info]\tm2\n");
    writeLog(content);
    LogMaker viewer;

    kvdtest::PromptRecorder prompts;
    if (answer != QMessageBox::NoButton)
        prompts.button(answer);
    viewer.clearLog();

    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Question);
    QCOMPARE(prompts.last().title, QStringLiteral("Clear Log"));
    QCOMPARE(prompts.last().text, QStringLiteral("Do you really want to clear the entire log?"));
    QCOMPARE(prompts.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(prompts.last().defaultButton, QMessageBox::No);

    QFile file(logPath());
    QVERIFY(file.exists());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), cleared ? QByteArray() : content);
    QCOMPARE(table(viewer)->rowCount(), cleared ? 0 : 2);
}

void TestLogMaker::unreadableLogIsReported()
{
    // A folder where the file should be: it exists but cannot be read as a file.
    QVERIFY(QDir().mkpath(logPath()));
    kvdtest::PromptRecorder prompts;
    LogMaker viewer;
    QCOMPARE(table(viewer)->rowCount(), 0);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("LogViewer"));
    QCOMPARE(prompts.last().text, QStringLiteral("Unable to open log file:\n") + logPath());
}

void TestLogMaker::failedClearKeepsRows()
{
    writeLog("s1\t[Info]\tm1\n");
    LogMaker viewer;
    QCOMPARE(table(viewer)->rowCount(), 1);
    // Loaded while the file was good, the viewer now has a row to lose. The file has to go before
    // a folder can take its name, and that folder then makes the clear fail.
    QVERIFY(QFile::remove(logPath()));
    QVERIFY(QDir().mkpath(logPath()));

    kvdtest::PromptRecorder prompts;
    prompts.button(QMessageBox::Yes);
    viewer.clearLog();
    // Two prompts: the question answered with Yes, then the warning that last() returns.
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Clear Log"));
    QCOMPARE(prompts.last().text, QStringLiteral("Unable to clear the log."));
    QCOMPARE(table(viewer)->rowCount(), 1);
}

void TestLogMaker::newestLineIsInView()
{
    QByteArray content;
    for (int i = 0; i < 300; ++i)
        content += "01/02/2026 10:00:00\t[Info]\tline " + QByteArray::number(i) + "\n";
    writeLog(content);
    LogMaker viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QTableWidget *t = table(viewer);
    QCOMPARE(t->rowCount(), 300);
    // Item rectangles are in viewport coordinates and mean little before the window is laid out,
    // so the check is repeated while events run. The newest row needs its centre in view; the
    // first must not show at all.
    QTRY_VERIFY(t->viewport()->rect().contains(t->visualItemRect(t->item(299, 2)).center()));
    QVERIFY(!t->viewport()->rect().intersects(t->visualItemRect(t->item(0, 2))));
}

void TestLogMaker::followsTheLogUnlessScrolledUp()
{
    QByteArray content;
    for (int i = 0; i < 300; ++i)
        content += "01/02/2026 10:00:00\t[Info]\tline " + QByteArray::number(i) + "\n";
    writeLog(content);
    LogMaker viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QTableWidget *t = table(viewer);
    QCOMPARE(t->rowCount(), 300);

    // Written while it is open: added at the end and brought into view.
    logInfo(QStringLiteral("new one"));
    // No updateLog() here: the QTRY macros run the event loop while they wait, which gives the
    // viewer the chance to notice the new line. 300 rows become 301.
    QTRY_COMPARE(t->rowCount(), 301);
    QCOMPARE(t->item(300, 1)->text(), QStringLiteral("[Info]"));
    QCOMPARE(t->item(300, 2)->text(), QStringLiteral("new one"));
    QTRY_VERIFY(t->viewport()->rect().contains(t->visualItemRect(t->item(300, 2)).center()));

    // Scrolled up to read: the next lines are added, the view stays where the operator put it.
    t->scrollToTop();
    logWarning(QStringLiteral("while reading"));
    QTRY_COMPARE(t->rowCount(), 302);
    QVERIFY(t->viewport()->rect().intersects(t->visualItemRect(t->item(0, 2))));

    // Emptied from elsewhere: read again from its start.
    writeLog(QByteArray());
    // Both writes happen before events run again, so the viewer finds a shorter file that already
    // has a new line. It has to drop the 302 old rows and end with 1, not 303.
    logInfo(QStringLiteral("after the clear"));
    QTRY_COMPARE(t->rowCount(), 1);
    QCOMPARE(t->item(0, 2)->text(), QStringLiteral("after the clear"));
}

void TestLogMaker::buttonsRunTheirCommands()
{
    writeLog("s1\t[Info]\tm1\n");
    LogMaker viewer;
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("LogViewer"));
    // Enter is taken by "Close", never by "Clear".
    kvdtest::PromptRecorder noPrompts;
    QTest::keyClick(&viewer, Qt::Key_Return);
    QCOMPARE(noPrompts.count(), 0);
    QVERIFY(!viewer.isVisible());
    QFile unchanged(logPath());
    QVERIFY(unchanged.open(QIODevice::ReadOnly));
    QCOMPARE(unchanged.readAll(), QByteArray("s1\t[Info]\tm1\n"));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));

    writeLog("s1\t[Info]\tm1\ns2\t[Info]\tm2\n");
    viewer.findChild<QPushButton *>(QStringLiteral("updateLogButton"))->click();
    QCOMPARE(table(viewer)->rowCount(), 2);

    // Emptied so that the text checked next can only come from this click.
    QGuiApplication::clipboard()->clear();
    viewer.findChild<QPushButton *>(QStringLiteral("copyLogButton"))->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("s1\t[Info]\tm1\ns2\t[Info]\tm2\n"));

    kvdtest::PromptRecorder prompts;
    prompts.button(QMessageBox::Yes);
    viewer.findChild<QPushButton *>(QStringLiteral("clearLogButton"))->click();
    QCOMPARE(QFileInfo(logPath()).size(), 0);

    viewer.findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    QVERIFY(!viewer.isVisible());
}

KAVADECK_TEST_MAIN(TestLogMaker)
#include "tst_logmaker.moc"
