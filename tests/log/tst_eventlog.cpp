/*
 * Tests the event log at two levels. formatLogLine() is given fixed times and compared with exact
 * text, which needs no file; logInfo(), logWarning() and writeLogLine() write through to a log
 * file that readLines() then splits for checking. The file tests create a Sandbox first, since the
 * log's place follows from APPDATA and the line counts hold only if no earlier log is there.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "Sandbox.h"
#include "TestMain.h"
#include "log/EventLog.h"

// The event log writer: where the file lies, the exact layout of a line, and that it never fails loudly.
class TestEventLog : public QObject
{
    Q_OBJECT
private slots:
    void lineLayout_data();
    void lineLayout();
    void firstLineCreatesFolderAndFile();
    void linesAppendInCallOrder();
    void unwritableFolderIsSilent();
    void oneEventIsOneLine();

private:
    static QStringList readLines(const QString &path);
};

// Splits the log at line feeds after dropping the last one, so "a\nb\n" gives two entries rather
// than three with an empty end. Text that doesn't end in a line feed comes back marked as one
// entry, which fails the callers' comparisons. A file that can't be opened gives an empty list.
// The Text flag is left out, so a carriage return before a line feed stays visible.
QStringList TestEventLog::readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    if (!text.endsWith(QLatin1Char('\n')))
        return {QStringLiteral("<no line end>") + text};
    return text.left(text.size() - 1).split(QLatin1Char('\n'));
}

void TestEventLog::lineLayout_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    // 7 March at 9:05:02 becomes "07/03/2024 09:05:02": day before month, single digits padded
    // with a zero.
    QTest::newRow("zero-padded fields")
        << QDateTime(QDate(2024, 3, 7), QTime(9, 5, 2)) << "Info" << "Start playing \"/a/b.wav\""
        << "07/03/2024 09:05:02\t[Info]\tStart playing \"/a/b.wav\"";
    QTest::newRow("24-hour clock")
        << QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)) << "Warning" << "Audio file missing \"x\""
        << "31/12/1999 23:59:59\t[Warning]\tAudio file missing \"x\"";
    // Only the first two tabs separate fields, so one in the message may stay. The %1 must come
    // through as plain text, which filling a QString::arg() template in the wrong order would
    // spoil.
    QTest::newRow("tab and quotes kept")
        << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << "Info" << "a\tb \"c\" %1"
        << "01/01/2024 00:00:00\t[Info]\ta\tb \"c\" %1";
    // A file name from a project may hold anything: one event stays one line.
    QTest::newRow("line feed and carriage return escaped")
        << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << "Info"
        << "Start playing \"/x/a.wav\n01/01/2024 00:00:01\t[Warning]\tforged\r\""
        << "01/01/2024 00:00:00\t[Info]\tStart playing \"/x/a.wav\\n01/01/2024 00:00:01\t[Warning]\tforged\\r\"";
    QTest::newRow("other control characters escaped")
        << QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0)) << "Warning"
        << QString(QStringLiteral("a") + QChar(0x1b) + QStringLiteral("[2Jb") + QChar(0x01) + QChar(0x7f) + QChar(0x85)
                   + QChar(0x2028) + QStringLiteral("\u00e9"))
        << QString(QStringLiteral("01/01/2024 00:00:00\t[Warning]\ta\\x1b[2Jb\\x01\\x7f\\x85\\u2028\u00e9"));
}

void TestEventLog::lineLayout()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, level);
    QFETCH(QString, message);
    QFETCH(QString, line);
    QCOMPARE(formatLogLine(when, level, message), line);
}

void TestEventLog::firstLineCreatesFolderAndFile()
{
    kvdtest::Sandbox sandbox;
    // APPDATA itself may be missing too: the whole chain is created.
    const QString nested = QDir(sandbox.appData()).filePath(QStringLiteral("not/yet/there"));
    qputenv("APPDATA", QFile::encodeName(nested));
    const QString expected = QDir(nested).filePath(QStringLiteral("Kavadeck/Kavadeck.log"));
    QCOMPARE(QFileInfo(logFilePath()).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
    QVERIFY(!QFileInfo::exists(expected));

    // The log keeps whole seconds: a line written at 10:00:05.7 reads back as 10:00:05, earlier
    // than a start time of 10:00:05.6. Moving the start back one second to 10:00:04.6 absorbs
    // that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    logInfo(QStringLiteral("Start playing \"/tmp/a\tb.wav\""));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QStringList lines = readLines(expected);
    QCOMPARE(lines.size(), 1);
    static const QRegularExpression layout(
        QStringLiteral("^(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)\\t\\[Info\\]\\tStart playing \"/tmp/a\\tb\\.wav\"$"));
    const auto match = layout.match(lines.first());
    QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    QVERIFY(stamp.isValid());
    QVERIFY(stamp >= before && stamp <= after);
    // Nothing else lands in the data folder: the log lies beside "presets", not inside it.
    QCOMPARE(QDir(QFileInfo(expected).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList({"Kavadeck.log"}));
}

void TestEventLog::linesAppendInCallOrder()
{
    kvdtest::Sandbox sandbox;
    sandbox.writeFile(QStringLiteral("Kavadeck/Kavadeck.log"), "01/01/2024 00:00:00\t[Info]\told\n");
    logInfo(QStringLiteral("first"));
    logWarning(QStringLiteral("second"));
    writeLogLine(QStringLiteral("Info"), QString());

    const QStringList lines = readLines(logFilePath());
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(0), QStringLiteral("01/01/2024 00:00:00\t[Info]\told"));
    QVERIFY2(lines.at(1).endsWith(QStringLiteral("\t[Info]\tfirst")), qPrintable(lines.at(1)));
    QVERIFY2(lines.at(2).endsWith(QStringLiteral("\t[Warning]\tsecond")), qPrintable(lines.at(2)));
    QVERIFY2(lines.at(3).endsWith(QStringLiteral("\t[Info]\t")), qPrintable(lines.at(3)));
    // The time stamp takes 19 characters, 10 for the date, a space and 8 for the time, so this
    // line has 19 + 13 = 32. endsWith() alone would miss extra text in front.
    QCOMPARE(lines.at(1).size(), 19 + QStringLiteral("\t[Info]\tfirst").size());
}

void TestEventLog::unwritableFolderIsSilent()
{
    kvdtest::Sandbox sandbox;
    // A plain file where the data folder should be: neither the folder nor the log can be made.
    sandbox.writeFile(QStringLiteral("Kavadeck"), "not a folder");
    logWarning(QStringLiteral("lost"));
    // The writer must give up without replacing the file that blocks its folder.
    QVERIFY(QFileInfo(QDir(sandbox.appData()).filePath(QStringLiteral("Kavadeck"))).isFile());
    QVERIFY(!QFileInfo::exists(logFilePath()));
}

void TestEventLog::oneEventIsOneLine()
{
    kvdtest::Sandbox sandbox;
    logInfo(QStringLiteral("Start playing \"/x/a\nb\r\nc.wav\""));
    logWarning(QStringLiteral("Audio file missing \"/x/d.wav\""));
    const QStringList lines = readLines(logFilePath());
    // Two calls, two lines. Written raw, the two line feeds in the first message would have made
    // four.
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines.at(0).endsWith(QStringLiteral("\t[Info]\tStart playing \"/x/a\\nb\\r\\nc.wav\"")), qPrintable(lines.at(0)));
}

KAVADECK_TEST_MAIN(TestEventLog)
#include "tst_eventlog.moc"
