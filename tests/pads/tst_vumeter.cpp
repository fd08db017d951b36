#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTimer>

#include "ImageCompare.h"
#include "PaintCounter.h"
#include "TestMain.h"
#include "pads/PeakHold.h"
#include "pads/RepaintClock.h"
#include "pads/Vumeter.h"

// The stereo meter: its held peaks and clip lamps against given elapsed times, and what it paints.
class TestVumeter : public QObject
{
    Q_OBJECT
private slots:
    void peakHoldRule_data();
    void peakHoldRule();
    void clipLampRule_data();
    void clipLampRule();
    void lampStaysLitWithoutFurtherReports();
    void inputsAreLimitedToTheScale();
    void paintsBars_data();
    void paintsBars();
    void paintsMarkersLampsAndScale();
    void keptScaleLooksAsDrawnStepByStep_data();
    void keptScaleLooksAsDrawnStepByStep();
    void reportsBetweenTwoTicksAreDrawnOnce();
};

Q_DECLARE_METATYPE(qint64)

void TestVumeter::peakHoldRule_data()
{
    QTest::addColumn<float>("held");
    QTest::addColumn<float>("incoming");
    QTest::addColumn<float>("shown");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<float>("expected");
    QTest::addColumn<bool>("restart");

    QTest::newRow("first peak raises the marker") << -70.0f << -20.0f << -70.0f << qint64(-1) << -20.0f << true;
    QTest::newRow("equal peak holds afresh") << -20.0f << -20.0f << -70.0f << qint64(5000) << -20.0f << true;
    QTest::newRow("lower peak within the hold") << -10.0f << -40.0f << -70.0f << qint64(1000) << -10.0f << false;
    QTest::newRow("just past the hold: falls to the incoming peak")
        << -10.0f << -40.0f << -70.0f << qint64(1001) << -39.98f << false;
    QTest::newRow("1.5 s: 10 dB above the incoming peak")
        << -10.0f << -40.0f << -70.0f << qint64(1500) << -30.0f << false;
    QTest::newRow("late enough: the bound is above the marker")
        << -10.0f << -40.0f << -70.0f << qint64(3000) << -10.0f << false;
    QTest::newRow("never below the shown level") << -10.0f << -40.0f << -25.0f << qint64(1200) << -25.0f << false;
    QTest::newRow("timer never started: no fall") << -10.0f << -40.0f << -70.0f << qint64(-1) << -10.0f << false;
}

void TestVumeter::peakHoldRule()
{
    QFETCH(float, held);
    QFETCH(float, incoming);
    QFETCH(float, shown);
    QFETCH(qint64, elapsed);
    QFETCH(float, expected);
    QFETCH(bool, restart);

    const PeakHoldStep step = holdPeak(held, incoming, shown, elapsed);
    QVERIFY2(qAbs(step.heldDb - expected) < 0.001f, qPrintable(QString::number(step.heldDb)));
    QCOMPARE(step.restartTimer, restart);
}

void TestVumeter::clipLampRule_data()
{
    QTest::addColumn<bool>("lit");
    QTest::addColumn<bool>("clipped");
    QTest::addColumn<qint64>("elapsed");
    QTest::addColumn<bool>("expectedLit");
    QTest::addColumn<bool>("restart");

    QTest::newRow("a clip lights the lamp") << false << true << qint64(-1) << true << true;
    QTest::newRow("a clip keeps it lit however old the last") << true << true << qint64(9000) << true << true;
    QTest::newRow("500 ms later: still lit") << true << false << qint64(500) << true << false;
    QTest::newRow("501 ms later: goes off") << true << false << qint64(501) << false << false;
    QTest::newRow("dark lamp stays dark") << false << false << qint64(100) << false << false;
}

void TestVumeter::clipLampRule()
{
    QFETCH(bool, lit);
    QFETCH(bool, clipped);
    QFETCH(qint64, elapsed);
    QFETCH(bool, expectedLit);
    QFETCH(bool, restart);

    const ClipLampStep step = clipLamp(lit, clipped, elapsed);
    QCOMPARE(step.lit, expectedLit);
    QCOMPARE(step.restartTimer, restart);
}

void TestVumeter::lampStaysLitWithoutFurtherReports()
{
    Vumeter meter;
    meter.setClip(true, false);
    QVERIFY(meter.leftClipLit());
    QVERIFY(!meter.rightClipLit());
    // A report right after does not put the lamp out; only a later call past 500 ms can.
    meter.setClip(false, false);
    QVERIFY(meter.leftClipLit());
}

void TestVumeter::inputsAreLimitedToTheScale()
{
    Vumeter meter;
    meter.setLevels(-100.0f, 3.0f);
    QCOMPARE(meter.leftLevel(), -70.0f);
    QCOMPARE(meter.rightLevel(), 0.0f);
    meter.setPeaks(-100.0f, 6.0f);
    QCOMPARE(meter.leftPeak(), -70.0f);
    QCOMPARE(meter.rightPeak(), 0.0f);
    // A held peak below the shown level is raised to it.
    meter.setLevels(-30.0f, -30.0f);
    meter.setPeaks(-50.0f, -50.0f);
    QCOMPARE(meter.leftPeak(), -30.0f);
}

namespace {

const QRgb Green = qRgb(0x20, 0xc0, 0x60);
const QRgb Yellow = qRgb(0xe0, 0xc0, 0x20);
const QRgb Red = qRgb(0xe0, 0x40, 0x40);
const QRgb Track = qRgb(0x25, 0x25, 0x25);

// Pixels of one colour on row `y` between x0 and x1 (exclusive).
int countOnRow(const QImage &image, int y, int x0, int x1, QRgb colour)
{
    int n = 0;
    for (int x = x0; x < x1; ++x)
        n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

QImage paintedMeter(int width, float leftDb, float rightDb)
{
    Vumeter meter;
    meter.resize(width, 20);
    meter.setLevels(leftDb, rightDb);
    return meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

void TestVumeter::paintsBars_data()
{
    QTest::addColumn<float>("db");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("yellow");
    QTest::addColumn<int>("red");

    QTest::newRow("-70 dB: empty") << -70.0f << 0 << 0 << 0;
    QTest::newRow("-21 dB: 700 px green") << -21.0f << 700 << 0 << 0;
    QTest::newRow("-7 dB: 700 green, 200 yellow") << -7.0f << 700 << 200 << 0;
    QTest::newRow("0 dB: all three") << 0.0f << 700 << 200 << 100;
    QTest::newRow("-35 dB: half") << -35.0f << 500 << 0 << 0;
}

void TestVumeter::paintsBars()
{
    QFETCH(float, db);
    QFETCH(int, green);
    QFETCH(int, yellow);
    QFETCH(int, red);

    // A 1030 px meter has a 1000 px track from x 8. Row 6 of the left track and row 14 of the right
    // one are out of reach of ticks and numbers; from x 10 on they are clear of the -70 dB peak marker.
    const QImage image = paintedMeter(1030, db, -70.0f);
    for (int x = 10; x < 1008; x += 97) {
        const int px = x - 8;
        const QRgb expected = px < green ? Green : px < green + yellow ? Yellow : px < green + yellow + red ? Red : Track;
        QCOMPARE(image.pixel(x, 6), expected);
    }
    QCOMPARE(countOnRow(image, 6, 10, 1008, Green), qMax(0, green - 2));
    QCOMPARE(countOnRow(image, 6, 10, 1008, Yellow), yellow);
    QCOMPARE(countOnRow(image, 6, 10, 1008, Red), red);
    // The right bar shows its own level.
    QCOMPARE(countOnRow(image, 14, 10, 1008, Green), 0);
    QCOMPARE(countOnRow(image, 14, 10, 1008, Track), 998);
}

void TestVumeter::paintsMarkersLampsAndScale()
{
    Vumeter meter;
    meter.resize(1030, 20);
    meter.setLevels(-40.0f, -40.0f);
    meter.setPeaks(-14.0f, -35.0f);
    meter.setClip(false, true);
    const QImage image = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);

    const QRgb marker = qRgb(0xf0, 0xf0, 0xf0);
    const QRgb tick = qRgb(0x66, 0x66, 0x66);
    // Held peaks: -14 dB at x 800 + 8 on the left track only, -35 dB at 500 + 8 on the right one.
    QCOMPARE(image.pixel(808, 4), marker);
    QCOMPARE(image.pixel(808, 12), Track);
    QCOMPARE(image.pixel(508, 12), marker);
    // The left bar at -40 dB ends at 428 px.
    QCOMPARE(image.pixel(430, 6), Green);
    QCOMPARE(image.pixel(600, 6), Track);
    // Lamps at w - 18: the left one dark, the right one lit; both outlined.
    QCOMPARE(image.pixel(1016, 4), qRgb(0x40, 0x18, 0x18));
    QCOMPARE(image.pixel(1016, 12), qRgb(0xff, 0x20, 0x20));
    QCOMPARE(image.pixel(1014, 1), qRgb(0x44, 0x44, 0x44));
    QCOMPARE(image.pixel(1025, 18), qRgb(0x15, 0x15, 0x15));
    // Ticks from both edges: 5 px at -60 dB (x 142 + 8), 2 px at -69 dB (x 14 + 8).
    QCOMPARE(image.pixel(150, 4), tick);
    QCOMPARE(image.pixel(150, 16), tick);
    QCOMPARE(image.pixel(22, 0), tick);
    QCOMPARE(image.pixel(22, 4), Green);
    QCOMPARE(image.pixel(22, 16), qRgb(0x15, 0x15, 0x15));
    QCOMPARE(image.pixel(22, 19), tick);
}

namespace {

struct MeterValues
{
    float leftDb, rightDb, leftPeakDb, rightPeakDb;
    bool leftClip, rightClip;
};

int designX(int length, float db)
{
    return int(length * (db + 70.0f) / 70.0f);
}

void designBar(QPainter &p, const QRect &track, float db)
{
    const int length = designX(track.width(), db);
    const int g = int(track.width() * 0.7);
    const int r = int(track.width() * 0.9);
    if (std::min(length, g) > 0)
        p.fillRect(QRect(track.left(), track.top(), std::min(length, g), track.height()), QColor(0x20, 0xc0, 0x60));
    if (length > g)
        p.fillRect(QRect(track.left() + g, track.top(), std::min(length, r) - g, track.height()), QColor(0xe0, 0xc0, 0x20));
    if (length > r)
        p.fillRect(QRect(track.left() + r, track.top(), length - r, track.height()), QColor(0xe0, 0x40, 0x40));
}

// The meter drawn step by step as it is laid out: background, tracks, bars, scale, markers, lamps, outlines.
QImage drawnStepByStep(const QSize &size, const QFont &widgetFont, const MeterValues &v)
{
    const int w = size.width();
    const int h = size.height();
    const int scale = w - 30;
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setFont(widgetFont);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(QPoint(0, 0), size), QColor(0x15, 0x15, 0x15));
    const QRect leftTrack(8, 1, scale, 6);
    const QRect rightTrack(8, 9, scale, 6);
    p.fillRect(leftTrack, QColor(0x25, 0x25, 0x25));
    p.fillRect(rightTrack, QColor(0x25, 0x25, 0x25));
    designBar(p, leftTrack, v.leftDb);
    designBar(p, rightTrack, v.rightDb);
    QFont font = p.font();
    font.setPixelSize(7);
    p.setFont(font);
    p.setPen(QColor(0x66, 0x66, 0x66));
    for (int i = -70; i <= 0; ++i) {
        const int x = designX(scale, float(i));
        const int length = i % 10 == 0 ? 5 : (i % 5 == 0 ? 4 : 2);
        p.drawLine(x + 8, 0, x + 8, length);
        p.drawLine(x + 8, h - length, x + 8, h);
        if (i % 10 == 0) {
            p.setPen(QColor(0xaa, 0xaa, 0xaa));
            p.drawText(QRect(x - 4, 0, 24, h), Qt::AlignCenter, QString::number(i));
            p.setPen(QColor(0x66, 0x66, 0x66));
        }
    }
    p.setPen(QPen(QColor(0xf0, 0xf0, 0xf0), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.drawLine(designX(scale, v.leftPeakDb) + 8, 1, designX(scale, v.leftPeakDb) + 8, 7);
    p.drawLine(designX(scale, v.rightPeakDb) + 8, 9, designX(scale, v.rightPeakDb) + 8, 15);
    const QRect leftLamp(w - 18, 1, 10, 6);
    const QRect rightLamp(w - 18, 9, 10, 6);
    p.fillRect(leftLamp, v.leftClip ? QColor(0xff, 0x20, 0x20) : QColor(0x40, 0x18, 0x18));
    p.fillRect(rightLamp, v.rightClip ? QColor(0xff, 0x20, 0x20) : QColor(0x40, 0x18, 0x18));
    p.setPen(QColor(0x44, 0x44, 0x44));
    p.setBrush(Qt::NoBrush);
    p.drawRect(leftTrack);
    p.drawRect(rightTrack);
    p.drawRect(leftLamp);
    p.drawRect(rightLamp);
    p.end();
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

// The meter keeps its scale drawn between frames; every frame must still be the one drawn step by step,
// after a change of values, of size or of font.
void TestVumeter::keptScaleLooksAsDrawnStepByStep_data()
{
    QTest::addColumn<int>("firstWidth"); // a frame drawn at this width first (0: none)
    QTest::addColumn<int>("width");
    QTest::addColumn<float>("leftDb");
    QTest::addColumn<float>("rightDb");
    QTest::addColumn<bool>("clip");
    QTest::addColumn<QString>("family"); // a font given after the first frame (empty: none)

    QTest::newRow("empty bars") << 0 << 800 << -70.0f << -70.0f << false << QString();
    QTest::newRow("bars under the numbers") << 0 << 1262 << -12.5f << -33.0f << false << QString();
    QTest::newRow("full scale, lamps lit") << 0 << 1030 << 0.0f << 0.0f << true << QString();
    QTest::newRow("values change after a frame") << 1262 << 1262 << -7.2f << -60.4f << true << QString();
    QTest::newRow("narrower after a frame") << 1262 << 433 << -3.0f << -21.0f << false << QString();
    QTest::newRow("wider after a frame") << 433 << 1262 << -50.0f << -1.0f << true << QString();
    QTest::newRow("new font after a frame") << 1030 << 1030 << -40.0f << -9.0f << false << QStringLiteral("Monospace");
}

void TestVumeter::keptScaleLooksAsDrawnStepByStep()
{
    QFETCH(int, firstWidth);
    QFETCH(int, width);
    QFETCH(float, leftDb);
    QFETCH(float, rightDb);
    QFETCH(bool, clip);
    QFETCH(QString, family);

    Vumeter meter;
    if (firstWidth > 0) {
        meter.resize(firstWidth, 20);
        meter.setLevels(-30.0f, -45.0f);
        meter.setPeaks(-20.0f, -25.0f);
        meter.grab();
    }
    meter.resize(width, 20);
    if (!family.isEmpty()) {
        QFont font(family);
        font.setItalic(true);
        meter.setFont(font);
    }
    meter.setLevels(leftDb, rightDb);
    meter.setPeaks(leftDb + 3.0f, rightDb + 1.0f);
    meter.setClip(clip, false);
    const QImage kept = meter.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const MeterValues values{meter.leftLevel(), meter.rightLevel(), meter.leftPeak(), meter.rightPeak(),
                             meter.leftClipLit(), meter.rightClipLit()};
    const QImage expected = drawnStepByStep(meter.size(), meter.font(), values);
    QCOMPARE(kept.size(), expected.size());
    QVERIFY2(kept == expected, qPrintable(QStringLiteral("largest difference %1").arg(kvdtest::largestDifference(kept, expected))));
}

// Fed by many pads, the meter hears a report every few ms: it is drawn on the pads' repaint tick, once
// for all the reports since the last one, and the last report is drawn even when no pad plays any more.
void TestVumeter::reportsBetweenTwoTicksAreDrawnOnce()
{
    Vumeter meter;
    meter.resize(800, 20);
    meter.show();
    QVERIFY(QTest::qWaitForWindowExposed(&meter));
    kvdtest::PaintCounter count;
    meter.installEventFilter(&count);
    QTimer *ticks = RepaintClock::instance()->timer();
    QSignalSpy tickSpy(ticks, &QTimer::timeout);
    QVERIFY(!ticks->isActive()); // no pad plays

    for (int i = 0; i < 10; ++i) {
        meter.setLevels(-40.0f + i, -50.0f + i);
        meter.setPeaks(-30.0f + i, -45.0f + i);
        meter.setClip(false, i == 9);
        // Each report comes in a pass of its own over the event loop (its posted events handled,
        // repaints included; the tick is a timer, not among them).
        QCoreApplication::sendPostedEvents();
    }
    QCOMPARE(count.paints, 0);
    QVERIFY(ticks->isActive());
    QTRY_COMPARE(count.paints, 1);
    QCOMPARE(tickSpy.count(), 1);
    QVERIFY(!ticks->isActive()); // the meter alone does not keep the clock running
    QCOMPARE(meter.leftLevel(), -31.0f);
    QCOMPARE(meter.rightPeak(), -36.0f);
    QVERIFY(meter.rightClipLit());

    meter.setLevels(-70.0f, -70.0f);
    QTRY_COMPARE(count.paints, 2);
    QCOMPARE(tickSpy.count(), 2);
}

KAVADECK_TEST_MAIN(TestVumeter)
#include "tst_vumeter.moc"
