/*
 * Checks the round trip between a pad and the decimal number that stands for it in a drag payload.
 * A pad's number comes from idOf, payloadFor writes it as text, and padFromPayload turns the text
 * back into the pad, or into null when it names none. The tests cover live pads, malformed or
 * unknown text, and a pad deleted between the two steps. The registry is reached through static
 * calls and outlives each test's pads, so apart from 0 no check expects a particular number.
 */
#include "TestMain.h"
#include "pads/PadRegistry.h"
#include "pads/SoundButton.h"

// The numbers that name pads in a pad drag's payload.
class TestPadRegistry : public QObject
{
    Q_OBJECT
private slots:
    void payloadNamesItsPad();
    void refusedPayloads_data();
    void refusedPayloads();
    void deletedPadIsNoLongerNamed();
};

void TestPadRegistry::payloadNamesItsPad()
{
    SoundButton a;
    SoundButton b;
    const quint64 idA = PadRegistry::idOf(&a);
    QVERIFY(idA != 0);
    QCOMPARE(PadRegistry::idOf(&a), idA); // stable
    QVERIFY(PadRegistry::idOf(&b) != idA);
    QCOMPARE(PadRegistry::idOf(nullptr), quint64(0));

    const QByteArray payload = PadRegistry::payloadFor(&b);
    QVERIFY(!payload.isEmpty());
    for (const char c : payload)
        QVERIFY(c >= '0' && c <= '9');
    QCOMPARE(PadRegistry::padFromPayload(payload), &b);
    QCOMPARE(PadRegistry::padFromPayload(PadRegistry::payloadFor(&a)), &a);
}

void TestPadRegistry::refusedPayloads_data()
{
    SoundButton live;
    const QByteArray liveId = PadRegistry::payloadFor(&live);
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("zero") << QByteArray("0");
    QTest::newRow("letters") << QByteArray("abc");
    QTest::newRow("trailing junk") << liveId + "x";
    QTest::newRow("leading blank") << " " + liveId;
    QTest::newRow("plus sign") << "+" + liveId;
    QTest::newRow("negative") << QByteArray("-1");
    QTest::newRow("hex") << QByteArray("0x1");
    // Longer than the 20 digits of the largest quint64, 18446744073709551615, so it must be
    // refused rather than wrapped to some smaller number.
    QTest::newRow("too large") << QByteArray("99999999999999999999999");
    QTest::newRow("never handed out") << QByteArray::number(PadRegistry::idOf(&live) + 1000000);
    // Built here and deleted at the end of this function: its number names nothing afterwards.
    QTest::newRow("pad deleted since") << liveId;
}

void TestPadRegistry::refusedPayloads()
{
    QFETCH(QByteArray, payload);
    SoundButton other; // a live pad that must not be named by accident
    // Asking gives this pad a number, so a live one exists while the payload is looked up.
    PadRegistry::idOf(&other);
    QCOMPARE(PadRegistry::padFromPayload(payload), static_cast<SoundButton *>(nullptr));
}

void TestPadRegistry::deletedPadIsNoLongerNamed()
{
    auto *pad = new SoundButton;
    const QByteArray payload = PadRegistry::payloadFor(pad);
    QCOMPARE(PadRegistry::padFromPayload(payload), pad);
    delete pad;
    QCOMPARE(PadRegistry::padFromPayload(payload), static_cast<SoundButton *>(nullptr));
    SoundButton successor;
    QVERIFY(PadRegistry::payloadFor(&successor) != payload); // numbers are never handed out twice
    QCOMPARE(PadRegistry::padFromPayload(payload), static_cast<SoundButton *>(nullptr));
}

KAVADECK_TEST_MAIN(TestPadRegistry)
#include "tst_padregistry.moc"
