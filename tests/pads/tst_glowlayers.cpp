#include <functional>

#include <QImage>
#include <QPainter>

#include "ImageCompare.h"
#include "TestMain.h"
#include "pads/GlowLayers.h"
#include "pads/PadPainting.h"

// The glow composed from its layers' coverage must look as the three layers laid on one over another,
// at every strength, frame after frame.
class TestGlowLayers : public QObject
{
    Q_OBJECT
private slots:
    void looksAsTheThreeLayers_data();
    void looksAsTheThreeLayers();
};

using kvdtest::largestDifference;

namespace {

const QColor Background(30, 60, 90);

// The pad as drawn: the glow, then the tile over it.
QImage padWith(const QSize &size, const QColor &color, const std::function<void(QPainter &)> &glow)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Background);
    QPainter p(&image);
    glow(p);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(padTileRect(QRectF(QPointF(0, 0), QSizeF(size))), 12, 12);
    return image;
}


GlowOpacities opacities(int a, int b, int c)
{
    GlowOpacities glow;
    glow.layer1 = a;
    glow.layer2 = b;
    glow.layer3 = c;
    return glow;
}

} // namespace

void TestGlowLayers::looksAsTheThreeLayers_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QColor>("color");
    QTest::newRow("small red pad") << QSize(103, 98) << QColor(200, 40, 40);
    QTest::newRow("wide white pad") << QSize(240, 90) << QColor(255, 255, 255);
    QTest::newRow("translucent pad: the glow shows under the tile") << QSize(160, 120) << QColor(40, 120, 220, 120);
    QTest::newRow("pad too small for a middle") << QSize(40, 40) << QColor(20, 160, 90);
}

void TestGlowLayers::looksAsTheThreeLayers()
{
    QFETCH(QSize, size);
    QFETCH(QColor, color);
    GlowLayers glow;
    glow.build(size, 1.0, color);
    QVERIFY(!glow.isNull());
    const QRectF tile = padTileRect(QRectF(QPointF(0, 0), QSizeF(size)));

    // Frame after frame, as a playing pad's level moves, and once the same strength twice.
    const GlowOpacities frames[] = {opacities(90, 33, 0), opacities(90, 50, 20), opacities(12, 0, 0),
                                    opacities(12, 0, 0), opacities(90, 50, 20), opacities(60, 8, 0)};
    for (const GlowOpacities &frame : frames) {
        const QImage composed = padWith(size, color, [&](QPainter &p) { glow.paint(p, frame); });
        const QImage layered = padWith(size, color, [&](QPainter &p) {
            p.setRenderHint(QPainter::Antialiasing);
            paintPadGlow(p, tile, color, frame);
        });
        const int difference = largestDifference(composed, layered);
        QVERIFY2(difference <= 2, qPrintable(QStringLiteral("at %1/%2/%3: off by %4")
                                                 .arg(frame.layer1).arg(frame.layer2).arg(frame.layer3).arg(difference)));
        // And there is a glow to see (the outer layers reach past the tile).
        if (frame.layer2 >= 30)
            QVERIFY(largestDifference(composed, padWith(size, color, [](QPainter &) {})) > 5);
    }
    // At no strength nothing is laid on.
    const QImage none = padWith(size, color, [&](QPainter &p) { glow.paint(p, GlowOpacities()); });
    QCOMPARE(largestDifference(none, padWith(size, color, [](QPainter &) {})), 0);
}

KAVADECK_TEST_MAIN(TestGlowLayers)
#include "tst_glowlayers.moc"
