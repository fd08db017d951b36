#include <QSignalSpy>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "TestMain.h"
#include "pads/RepaintClock.h"

// The playing pads' shared tick: every pad is called once every 30 ms, and many pads are shared out
// over a few passes so that no single pass draws more than a share of them.
class TestRepaintClock : public QObject
{
    Q_OBJECT
private slots:
    void passesFor_data();
    void passesFor();
    void everyReceiverIsCalledOncePerInterval_data();
    void everyReceiverIsCalledOncePerInterval();
    void receiversMayLeaveOrGoInsideATick();
    void regroupingKeepsEveryReceiver();
};

void TestRepaintClock::passesFor_data()
{
    QTest::addColumn<int>("receivers");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("expected");
    QTest::newRow("16 pads: one pass") << 16 << 1 << 1;
    QTest::newRow("a full pass stays one") << RepaintClock::PerPass << 1 << 1;
    QTest::newRow("one more takes two") << RepaintClock::PerPass + 1 << 1 << 2;
    QTest::newRow("64 pads: three") << 64 << 1 << 3;
    QTest::newRow("never more than the most") << 500 << 1 << RepaintClock::MaxPasses;
    QTest::newRow("back to a full pass: still two") << RepaintClock::PerPass << 2 << 2;
    QTest::newRow("room to spare: back to one") << RepaintClock::PerPass * 3 / 4 << 2 << 1;
    QTest::newRow("from three, just under two passes: still three") << 2 * RepaintClock::PerPass - 1 << 3 << 3;
    QTest::newRow("from three, a few: one") << 5 << 3 << 1;
    QTest::newRow("none") << 0 << 3 << 1;
}

void TestRepaintClock::passesFor()
{
    QFETCH(int, receivers);
    QFETCH(int, current);
    QFETCH(int, expected);
    QCOMPARE(RepaintClock::passesFor(receivers, current), expected);
}

void TestRepaintClock::everyReceiverIsCalledOncePerInterval_data()
{
    QTest::addColumn<int>("receivers");
    QTest::addColumn<int>("passes");
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("a full pass") << RepaintClock::PerPass << 1;
    QTest::newRow("one more") << RepaintClock::PerPass + 1 << 2;
    QTest::newRow("64") << 64 << 3;
    QTest::newRow("more than the passes hold") << 100 << 3;
}

void TestRepaintClock::everyReceiverIsCalledOncePerInterval()
{
    QFETCH(int, receivers);
    QFETCH(int, passes);
    RepaintClock *clock = RepaintClock::instance();
    std::vector<std::unique_ptr<QObject>> objects;
    std::vector<int> calls(size_t(receivers), 0);
    int callsThisTimeout = 0;
    for (int i = 0; i < receivers; ++i) {
        objects.push_back(std::make_unique<QObject>());
        clock->join(objects.back().get(), [&calls, &callsThisTimeout, i] {
            ++calls[size_t(i)];
            ++callsThisTimeout;
        });
    }
    QCOMPARE(clock->passes(), passes);
    QCOMPARE(clock->timer()->interval(), RepaintClock::IntervalMs / passes);

    // Connected after the clock's own handler: sees each timeout's calls once they are made.
    std::vector<int> perTimeout;
    const QMetaObject::Connection watch = connect(clock->timer(), &QTimer::timeout, this, [&] {
        perTimeout.push_back(callsThisTimeout);
        callsThisTimeout = 0;
    });
    const int cycles = 4;
    QTRY_VERIFY_WITH_TIMEOUT(int(perTimeout.size()) >= cycles * passes, 5000);
    disconnect(watch);
    objects.clear(); // they leave as they go
    QCOMPARE(clock->joinedCount(), 0);
    QVERIFY(!clock->timer()->isActive());

    // Each timeout serves one pass, no larger than its share; every receiver is called once per
    // cycle of passes (the first cycle may have been under way when the calls were first counted).
    const int share = (receivers + passes - 1) / passes;
    QVERIFY2(*std::max_element(perTimeout.begin(), perTimeout.end()) <= share,
             qPrintable(QStringLiteral("a pass of %1").arg(*std::max_element(perTimeout.begin(), perTimeout.end()))));
    const int timeouts = int(perTimeout.size());
    const auto [least, most] = std::minmax_element(calls.begin(), calls.end());
    QVERIFY2(*least >= timeouts / passes - 1 && *most <= timeouts / passes + 1,
             qPrintable(QStringLiteral("%1 timeouts, calls from %2 to %3").arg(timeouts).arg(*least).arg(*most)));
    QCOMPARE(std::accumulate(perTimeout.begin(), perTimeout.end(), 0),
             std::accumulate(calls.begin(), calls.end(), 0));
}

void TestRepaintClock::receiversMayLeaveOrGoInsideATick()
{
    // A pad that stops leaves from inside its own call, and one call may delete other receivers:
    // a receiver that has gone is never called.
    RepaintClock *clock = RepaintClock::instance();
    const int count = 2 * RepaintClock::PerPass; // two passes
    std::vector<QObject *> objects;
    std::vector<int> calls(size_t(count), 0);
    std::vector<bool> alive(size_t(count), true);
    for (int i = 0; i < count; ++i) {
        objects.push_back(new QObject);
        connect(objects.back(), &QObject::destroyed, this, [&alive, i] { alive[size_t(i)] = false; });
    }
    bool calledWhileGone = false;
    for (int i = 0; i < count; ++i) {
        clock->join(objects[size_t(i)], [&, i] {
            calledWhileGone = calledWhileGone || !alive[size_t(i)];
            ++calls[size_t(i)];
            if (i == 0) {
                // Deletes every other receiver but itself, then leaves.
                for (int j = 1; j < count; ++j) {
                    if (alive[size_t(j)])
                        delete objects[size_t(j)];
                }
                clock->leave(objects[0]);
            }
        });
    }
    QCOMPARE(clock->passes(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(calls[0] == 1, 2000);
    QCOMPARE(clock->joinedCount(), 0);
    QVERIFY(!clock->timer()->isActive());
    QVERIFY(!calledWhileGone);
    delete objects[0];
}

void TestRepaintClock::regroupingKeepsEveryReceiver()
{
    // Pads joining and leaving one by one move the clock between one and three passes; whatever the
    // grouping, every receiver still joined goes on being called, and one that left is not.
    RepaintClock *clock = RepaintClock::instance();
    const int count = 64;
    std::vector<std::unique_ptr<QObject>> objects;
    std::vector<int> calls(size_t(count), 0);
    for (int i = 0; i < count; ++i) {
        objects.push_back(std::make_unique<QObject>());
        clock->join(objects.back().get(), [&calls, i] { ++calls[size_t(i)]; });
    }
    QCOMPARE(clock->passes(), 3);
    for (int i = count - 1; i >= 10; --i)
        clock->leave(objects[size_t(i)].get());
    QCOMPARE(clock->passes(), 1);
    QCOMPARE(clock->timer()->interval(), RepaintClock::IntervalMs);
    std::fill(calls.begin(), calls.end(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(std::all_of(calls.begin(), calls.begin() + 10, [](int c) { return c >= 2; }), 2000);
    QVERIFY(std::all_of(calls.begin() + 10, calls.end(), [](int c) { return c == 0; }));
    objects.clear();
    QCOMPARE(clock->joinedCount(), 0);
}

KAVADECK_TEST_MAIN(TestRepaintClock)
#include "tst_repaintclock.moc"
