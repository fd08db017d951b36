/*
 * Checks how a running total of underruns is split into bursts, shown and logged. UnderrunBursts
 * gets its times as arguments, so its cases need no waiting. The widget tests call setCount() and
 * read the label's text and style, or compare the number of matching log lines before and after.
 */
#include <QFile>

#include "TestMain.h"
#include "app/UnderrunBursts.h"
#include "app/UnderrunIndicator.h"
#include "log/EventLog.h"

namespace {

// Counts the message in the whole log file, read afresh on each call. A file that can't be opened
// counts as no lines.
int underrunLines()
{
    QFile file(logFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(file.readAll().count("Audio output underrun"));
}

} // namespace

// The underrun count beside the VU meter, and the one event-log line per burst of underruns.
class TestUnderrunIndicator : public QObject
{
    Q_OBJECT
private slots:
    void burstsOpenAfterAQuietSpell_data();
    void burstsOpenAfterAQuietSpell();
    void showsTheCountInRedOnceNotZero();
    void logsOneWarningPerBurst();
};

void TestUnderrunIndicator::burstsOpenAfterAQuietSpell_data()
{
    // Updates as (total, time in ms); the expected answers as a string of 1 (opens) and 0.
    QTest::addColumn<QList<int>>("totals");
    QTest::addColumn<QList<int>>("times");
    QTest::addColumn<QString>("opens");
    QTest::newRow("the first underrun opens a burst") << QList<int>{1} << QList<int>{100} << QStringLiteral("1");
    // The quiet spell runs from the last underrun, not from the burst's start: 2800 is 2700 ms
    // after the opening but only 1900 after the one at 900.
    QTest::newRow("those close behind join it") << QList<int>{1, 2, 4} << QList<int>{100, 900, 2800}
                                                << QStringLiteral("100");
    // A gap of exactly 2000 ms is already enough.
    QTest::newRow("one after a quiet spell opens another") << QList<int>{1, 2} << QList<int>{100, 2100}
                                                           << QStringLiteral("11");
    // Only a rise counts: the 1 at 5000 comes long after the one at 10, yet opens nothing.
    QTest::newRow("a repeated total is no underrun") << QList<int>{0, 1, 1, 1} << QList<int>{0, 10, 5000, 9000}
                                                     << QStringLiteral("0100");
}

void TestUnderrunIndicator::burstsOpenAfterAQuietSpell()
{
    QFETCH(QList<int>, totals);
    QFETCH(QList<int>, times);
    QFETCH(QString, opens);
    // One object takes all updates of a row in order, since each answer depends on those before
    // it.
    UnderrunBursts bursts(2000);
    QString answers;
    for (int i = 0; i < totals.size(); ++i)
        answers += bursts.update(totals[i], times[i]) ? QLatin1Char('1') : QLatin1Char('0');
    QCOMPARE(answers, opens);
}

void TestUnderrunIndicator::showsTheCountInRedOnceNotZero()
{
    UnderrunIndicator indicator;
    QCOMPARE(indicator.objectName(), QStringLiteral("underrunIndicator"));
    QCOMPARE(indicator.text(), QStringLiteral("Underruns: 0"));
    QVERIFY(!indicator.styleSheet().contains(QStringLiteral("red")));
    indicator.setCount(3);
    QCOMPARE(indicator.text(), QStringLiteral("Underruns: 3"));
    QVERIFY(indicator.styleSheet().contains(QStringLiteral("red")));
    indicator.setCount(2); // a late, older report
    // A lower total is ignored, so the display never goes back.
    QCOMPARE(indicator.count(), 3);
    QCOMPARE(indicator.text(), QStringLiteral("Underruns: 3"));
}

void TestUnderrunIndicator::logsOneWarningPerBurst()
{
    // The log may already hold such lines, so only the difference is checked.
    const int before = underrunLines();
    UnderrunIndicator indicator;
    QCOMPARE(underrunLines(), before); // nothing logged for 0
    indicator.setCount(1);
    indicator.setCount(2);
    indicator.setCount(5);
    QCOMPARE(underrunLines(), before + 1);
    QFile file(logFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Trimmed first, or the newline at the end would make the last piece empty.
    const QByteArray last = file.readAll().trimmed().split('\n').last();
    QVERIFY2(last.contains("[Warning]"), last.constData());
    // The line carries the total at the burst's opening, 1 and not 5: it was written on the first
    // call and later ones left it alone.
    QVERIFY2(last.contains("(1 since start)"), last.constData());
}

KAVADECK_TEST_MAIN(TestUnderrunIndicator)
#include "tst_underrunindicator.moc"
