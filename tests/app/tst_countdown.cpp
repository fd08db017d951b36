/*
 * Checks two functions: countdownTick, which turns a moment and a list of targets into a title, a
 * value and the list to use next, and newTargetTime, which picks the time a new target starts
 * with. The moments passed in are fixed, so the results do not depend on the real clock. Most
 * cases are table rows for a single call; one test feeds each returned list into the next call to
 * follow a target as it is reached and dropped.
 */
#include "TestMain.h"
#include "app/Countdown.h"

using Times = QList<QTime>;

// The countdown's choice of target on each tick, and the starting time of a new target.
class TestCountdown : public QObject
{
    Q_OBJECT
private slots:
    void tick_data();
    void tick();
    void reachedTargetShowsOnceThenGoes();
    void newTargetTime_data();
    void newTargetTime();

private:
    static QDateTime at(int h, int m, int s, int ms = 0) { return QDateTime(QDate(2024, 5, 14), QTime(h, m, s, ms)); }
};

// Each row is one call: the moment and the list go in, and `after` is the list expected back.
// Order counts in that comparison, so a tick that keeps its targets must also leave them in the
// order given.
void TestCountdown::tick_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<Times>("targets");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("value");
    QTest::addColumn<Times>("after");

    const QTime t7(7, 0), t8(8, 0), t9(9, 0), t10(10, 0), t13(13, 0);

    QTest::newRow("no targets") << at(12, 0, 0) << Times() << "Target Time" << "--:--:--" << Times();
    QTest::newRow("nearest ahead wins, not the first listed")
        << at(8, 59, 30) << Times({t10, t9}) << "Next : 09:00:00" << "00:00:30" << Times({t10, t9});
    QTest::newRow("past targets stay while one is ahead")
        << at(12, 0, 0) << Times({t8, t13, t9}) << "Next : 13:00:00" << "01:00:00" << Times({t8, t13, t9});
    QTest::newRow("reached target shown at zero, then dropped")
        << at(9, 0, 0) << Times({t10, t9}) << "Next : 09:00:00" << "00:00:00" << Times({t10});
    // A tick rarely falls on the exact millisecond. At 09:00:00.600 the target is 600 ms gone, yet
    // it still counts as reached because the second is the same.
    QTest::newRow("reached within the same second")
        << at(9, 0, 0, 600) << Times({t9}) << "Next : 09:00:00" << "00:00:00" << Times();
    // From 08:59:29.400 to 09:00:00 there are 30.6 s; the fraction is cut off, so 30 is shown.
    QTest::newRow("part of a second left counts down as whole seconds")
        << at(8, 59, 29, 400) << Times({t9}) << "Next : 09:00:00" << "00:00:30" << Times({t9});
    QTest::newRow("duplicates: only the first one is dropped")
        << at(9, 0, 0) << Times({t9, t9}) << "Next : 09:00:00" << "00:00:00" << Times({t9});
    QTest::newRow("missed tick: every target past empties the list")
        << at(7, 0, 5) << Times({t7}) << "Target Time" << "--:--:--" << Times();
    QTest::newRow("all past, several")
        << at(23, 0, 0) << Times({t9, t7, t13}) << "Target Time" << "--:--:--" << Times();
    // Midnight is one second away here, but targets belong to the day of `now`, so 00:00 counts as
    // long past.
    QTest::newRow("no rollover to tomorrow")
        << at(23, 59, 59) << Times({QTime(0, 0)}) << "Target Time" << "--:--:--" << Times();
    QTest::newRow("almost a whole day ahead")
        << at(0, 0, 0) << Times({QTime(23, 59, 59)}) << "Next : 23:59:59" << "23:59:59" << Times({QTime(23, 59, 59)});
    QTest::newRow("an invalid time is never chosen")
        << at(8, 0, 0) << Times({QTime(), t9}) << "Next : 09:00:00" << "01:00:00" << Times({QTime(), t9});
}

void TestCountdown::tick()
{
    QFETCH(QDateTime, now);
    QFETCH(Times, targets);
    QFETCH(QString, title);
    QFETCH(QString, value);
    QFETCH(Times, after);
    const CountdownTick result = countdownTick(now, targets);
    QCOMPARE(result.title, title);
    QCOMPARE(result.value, value);
    QCOMPARE(result.targets, after);
}

// Tick by tick across a target: 1 s left, reached (shown once), then the next target takes over.
void TestCountdown::reachedTargetShowsOnceThenGoes()
{
    Times targets({QTime(9, 0, 0), QTime(9, 0, 5)});
    QStringList shown;
    for (int s = 59; s <= 62; ++s) {
        const QDateTime now = at(8, 59, 0).addSecs(s);
        const CountdownTick tick = countdownTick(now, targets);
        shown << tick.title + QLatin1Char(' ') + tick.value;
        // Carries the shortened list into the next tick. At s = 60 the 09:00:00 target is dropped,
        // so s = 61, which is 09:00:01, shows the four seconds left to 09:00:05.
        targets = tick.targets;
    }
    QCOMPARE(shown, QStringList({"Next : 09:00:00 00:00:01", "Next : 09:00:00 00:00:00",
                                 "Next : 09:00:05 00:00:04", "Next : 09:00:05 00:00:03"}));
    QCOMPARE(targets, Times({QTime(9, 0, 5)}));
}

void TestCountdown::newTargetTime_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<QTime>("start");

    QTest::newRow("on the minute") << QTime(12, 34, 0, 0) << QTime(12, 34, 0);
    // Whole seconds decide, not milliseconds: 12:34:00.500 stays at 12:34:00, while 12:34:01
    // already moves on to 12:35:00.
    QTest::newRow("half a second past the minute") << QTime(12, 34, 0, 500) << QTime(12, 34, 0);
    QTest::newRow("one second past") << QTime(12, 34, 1) << QTime(12, 35, 0);
    QTest::newRow("just before the next minute") << QTime(12, 34, 59, 999) << QTime(12, 35, 0);
    QTest::newRow("end of the hour") << QTime(12, 59, 30) << QTime(13, 0, 0);
    QTest::newRow("midnight wraps") << QTime(23, 59, 30) << QTime(0, 0, 0);
}

void TestCountdown::newTargetTime()
{
    QFETCH(QTime, now);
    QFETCH(QTime, start);
    // The leading :: is needed: inside the class this slot's own name hides the free function.
    const QTime result = ::newTargetTime(now);
    QCOMPARE(result, start);
    QCOMPARE(result.msec(), 0);
}

KAVADECK_TEST_MAIN(TestCountdown)
#include "tst_countdown.moc"
