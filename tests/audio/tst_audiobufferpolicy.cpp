/*
 * Feeds AudioBufferPolicy with underrun times and checks the buffer size that follows. All times
 * are plain arguments in milliseconds, so long calms take no real time. noteUnderrun() changes the
 * size and says whether it grew, shrinkTo() only answers what the calm has earned by a given time,
 * and setBufferMs() applies a size. The first two tests let a single underrun grow the buffer; the
 * last sets a burst time, so that only an underrun close behind another does.
 */
#include <QTest>

#include "audio/AudioBufferPolicy.h"

// The output's buffer: grown by underruns, earned back by calm spells.
class TestAudioBufferPolicy : public QObject
{
    Q_OBJECT
private slots:
    void followsUnderrunsAndCalm_data();
    void followsUnderrunsAndCalm();
    void anUnderrunThatDoesNotGrowStillBreaksTheCalm();
    void growsOnlyForUnderrunsInABurst_data();
    void growsOnlyForUnderrunsInABurst();
};

void TestAudioBufferPolicy::followsUnderrunsAndCalm_data()
{
    // Floor 10 ms, ceiling 40, steps of 5, a step back for every 10 s without an underrun.
    QTest::addColumn<QList<qint64>>("underruns"); // times of the underruns, ms
    QTest::addColumn<qint64>("stepBackAt");       // the output applies what was earned then; -1: never
    QTest::addColumn<int>("buffer");              // the size after all that
    QTest::addColumn<bool>("lastUnderrunGrew");
    QTest::addColumn<qint64>("askAt");
    QTest::addColumn<int>("earned");               // what shrinkTo(askAt) gives

    QTest::newRow("no underrun: the floor, nothing to earn")
        << QList<qint64>{} << qint64(-1) << 10 << false << qint64(100000) << 10;
    // Three steps from the floor: 10 + 3 * 5 = 25.
    QTest::newRow("each underrun grows a step")
        << QList<qint64>{0, 100, 200} << qint64(-1) << 25 << true << qint64(200) << 25;
    // Six steps reach 40, so the last two underruns change nothing and report false.
    QTest::newRow("growth stops at the ceiling")
        << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7} << qint64(-1) << 40 << false << qint64(7) << 40;
    QTest::newRow("just short of a calm spell earns nothing")
        << QList<qint64>{0} << qint64(-1) << 15 << true << qint64(9999) << 15;
    // The spell is complete at exactly 10000 ms; at 9999, the row above, it is not.
    QTest::newRow("a calm spell earns one step")
        << QList<qint64>{0} << qint64(-1) << 15 << true << qint64(10000) << 10;
    // Only whole spells count: 35000 ms hold three, so 40 - 3 * 5 = 25, and the remaining 5 s earn
    // nothing.
    QTest::newRow("a long calm earns a step per spell")
        << QList<qint64>{0, 0, 0, 0, 0, 0, 0} << qint64(-1) << 40 << false << qint64(35000) << 25;
    // The time is enough for 1000 steps, but only two lie between 20 and the floor.
    QTest::newRow("never below the floor")
        << QList<qint64>{0, 0} << qint64(-1) << 20 << true << qint64(10000000) << 10;
    // At 15000 only 7000 ms have passed since the underrun at 8000, though the first is more than
    // a spell ago.
    QTest::newRow("an underrun starts the calm again")
        << QList<qint64>{0, 8000} << qint64(-1) << 20 << true << qint64(15000) << 20;
    QTest::newRow("calm counted from the last underrun")
        << QList<qint64>{0, 8000} << qint64(-1) << 20 << true << qint64(18000) << 15;
    // The step at 10000 takes 20 down to 15 and restarts the count, so 19999 is 9999 ms into the
    // new spell.
    QTest::newRow("a step back starts the calm again")
        << QList<qint64>{0, 0} << qint64(10000) << 15 << true << qint64(19999) << 15;
    QTest::newRow("and the next spell earns the next step")
        << QList<qint64>{0, 0} << qint64(10000) << 15 << true << qint64(20000) << 10;
}

void TestAudioBufferPolicy::followsUnderrunsAndCalm()
{
    QFETCH(QList<qint64>, underruns);
    QFETCH(qint64, stepBackAt);
    QFETCH(int, buffer);
    QFETCH(bool, lastUnderrunGrew);
    QFETCH(qint64, askAt);
    QFETCH(int, earned);

    AudioBufferPolicy policy(10, 40, 5, 10000);
    QCOMPARE(policy.bufferMs(), 10);
    // Stays false for the row without underruns; otherwise it keeps the last answer only.
    bool grew = false;
    for (qint64 at : underruns)
        grew = policy.noteUnderrun(at);
    // The time goes in with the new size because the next calm is counted from it.
    if (stepBackAt >= 0)
        policy.setBufferMs(policy.shrinkTo(stepBackAt), stepBackAt);
    QCOMPARE(policy.bufferMs(), buffer);
    QCOMPARE(grew, lastUnderrunGrew);
    QCOMPARE(policy.shrinkTo(askAt), earned);
    QCOMPARE(policy.bufferMs(), buffer); // asking changes nothing
}

void TestAudioBufferPolicy::anUnderrunThatDoesNotGrowStillBreaksTheCalm()
{
    // The output grows once per restart: underruns before the restart only start the calm again.
    AudioBufferPolicy policy(10, 40, 5, 10000);
    QVERIFY(policy.noteUnderrun(0));
    // The false forbids growth, but the time is still noted.
    QVERIFY(!policy.noteUnderrun(100, false));
    QCOMPARE(policy.bufferMs(), 15);
    // Counted from the underrun at 100, not from the one that grew the buffer: 10099 is 1 ms short
    // of a spell.
    QCOMPARE(policy.shrinkTo(10099), 15);
    QCOMPARE(policy.shrinkTo(10100), 10);
}

void TestAudioBufferPolicy::growsOnlyForUnderrunsInABurst_data()
{
    // As above, and an underrun grows the buffer only within 3 s of the one before it.
    QTest::addColumn<QList<qint64>>("underruns");
    QTest::addColumn<int>("buffer");
    QTest::addColumn<bool>("lastUnderrunGrew");
    QTest::addColumn<qint64>("askAt");
    QTest::addColumn<int>("earned");

    // It has no underrun before it, so the buffer stays at the floor.
    QTest::newRow("one alone grows nothing") << QList<qint64>{5000} << 10 << false << qint64(100000) << 10;
    // The limit is inclusive: 3000 ms apart still grows, 3001 in the next row does not.
    QTest::newRow("the next within the burst time grows a step")
        << QList<qint64>{5000, 8000} << 15 << true << qint64(8000) << 15;
    QTest::newRow("the next just after the burst time grows nothing")
        << QList<qint64>{5000, 8001} << 10 << false << qint64(8001) << 10;
    QTest::newRow("lone ones far apart never grow")
        << QList<qint64>{0, 4000, 8000, 12000} << 10 << false << qint64(12000) << 10;
    // The first only opens the burst; the other three give 10 + 3 * 5 = 25.
    QTest::newRow("every one after the first of a burst grows")
        << QList<qint64>{0, 100, 200, 300} << 25 << true << qint64(300) << 25;
    // The third comes 5000 ms after the first but 2500 after the second, so it grows too. The
    // second grew although the first had not.
    QTest::newRow("the burst is timed from the last underrun, grown or not")
        << QList<qint64>{0, 2500, 5000} << 20 << true << qint64(5000) << 20;
    // The one at 9000 is 8900 ms behind, too late to grow, yet the calm restarts there: 18999 is
    // 9999 ms later.
    QTest::newRow("a lone one still starts the calm again")
        << QList<qint64>{0, 100, 9000} << 15 << false << qint64(18999) << 15;
    QTest::newRow("and the calm after it earns the step back")
        << QList<qint64>{0, 100, 9000} << 15 << false << qint64(19000) << 10;
}

void TestAudioBufferPolicy::growsOnlyForUnderrunsInABurst()
{
    QFETCH(QList<qint64>, underruns);
    QFETCH(int, buffer);
    QFETCH(bool, lastUnderrunGrew);
    QFETCH(qint64, askAt);
    QFETCH(int, earned);

    // The same limits as in the other tests, with the burst time of 3000 ms as fifth argument.
    AudioBufferPolicy policy(10, 40, 5, 10000, 3000);
    bool grew = false;
    for (qint64 at : underruns)
        grew = policy.noteUnderrun(at);
    QCOMPARE(policy.bufferMs(), buffer);
    QCOMPARE(grew, lastUnderrunGrew);
    QCOMPARE(policy.shrinkTo(askAt), earned);
}

// The policy is plain arithmetic on its arguments, so the tests run without an application object.
QTEST_APPLESS_MAIN(TestAudioBufferPolicy)
#include "tst_audiobufferpolicy.moc"
