#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "TestMain.h"
#include "pads/ChildLookCache.h"
#include "pads/SharedLooks.h"

// Pictures of widgets that come out alike pixel for pixel are kept once; any difference gives a
// picture of its own, and pictures no one holds are let go as more come.
class TestSharedLooks : public QObject
{
    Q_OBJECT
private slots:
    void samePixelsShareOnePicture_data();
    void samePixelsShareOnePicture();
    void picturesHeldByNoOneAreLetGo();
    void alikeChildrenOfTwoOwnersKeepOnePicture();
};

namespace {

QImage look(QColor color = QColor(10, 20, 30), QSize size = QSize(8, 4), qreal ratio = 1.0,
            QImage::Format format = QImage::Format_ARGB32_Premultiplied)
{
    QImage image(size, format);
    image.fill(color);
    image.setDevicePixelRatio(ratio);
    return image;
}

} // namespace

void TestSharedLooks::samePixelsShareOnePicture_data()
{
    QTest::addColumn<QImage>("second");
    QTest::addColumn<bool>("shared");
    QTest::newRow("same pixels") << look() << true;
    QImage dot = look();
    dot.setPixelColor(7, 3, QColor(10, 20, 31));
    QTest::newRow("one pixel differs") << dot << false;
    QTest::newRow("same bytes, other shape") << look(QColor(10, 20, 30), QSize(4, 8)) << false;
    QTest::newRow("other pixel ratio") << look(QColor(10, 20, 30), QSize(8, 4), 2.0) << false;
    // Opaque pixels have the same bytes in both formats.
    QTest::newRow("other format") << look(QColor(10, 20, 30), QSize(8, 4), 1.0, QImage::Format_RGB32) << false;
}

void TestSharedLooks::samePixelsShareOnePicture()
{
    QFETCH(QImage, second);
    QFETCH(bool, shared);
    const QImage first = SharedLooks::same(look());
    const QImage got = SharedLooks::same(second);
    QCOMPARE(got.cacheKey() == first.cacheKey(), shared);
    // Whichever it is, it shows what was handed in.
    QCOMPARE(got, second);
    QCOMPARE(got.devicePixelRatio(), second.devicePixelRatio());
}

void TestSharedLooks::picturesHeldByNoOneAreLetGo()
{
    QList<QImage> held;
    for (int i = 0; i < 200; ++i) {
        const QImage image = SharedLooks::same(look(QColor(i, 0, 100)));
        if (i % 50 == 0)
            held.append(image);
    }
    QVERIFY2(SharedLooks::count() < 100, qPrintable(QString::number(SharedLooks::count())));
    // Those still held are still the ones handed back.
    for (const QImage &image : std::as_const(held))
        QCOMPARE(SharedLooks::same(look(image.pixelColor(0, 0))).cacheKey(), image.cacheKey());
}

void TestSharedLooks::alikeChildrenOfTwoOwnersKeepOnePicture()
{
    QWidget a;
    QWidget b;
    QList<ChildLookCache *> caches;
    for (QWidget *owner : {&a, &b}) {
        owner->resize(120, 60);
        auto *label = new QLabel(QStringLiteral("No Sound"), owner);
        label->setGeometry(10, 10, 100, 20);
        caches << new ChildLookCache(owner);
        caches.last()->watch(label);
    }
    QImage canvas(120, 60, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&](ChildLookCache *cache) {
        canvas.fill(Qt::transparent);
        QPainter p(&canvas);
        cache->paint(p, QRegion(canvas.rect()));
    };
    // From just after a let-go on, the next pictures kept are counted one by one.
    for (int i = 0, was = SharedLooks::count();; ++i) {
        QVERIFY(i < 1000);
        SharedLooks::same(look(QColor(i % 256, i / 256, 7)));
        if (SharedLooks::count() <= was)
            break;
        was = SharedLooks::count();
    }
    const int kept = SharedLooks::count();
    paint(caches.at(0));
    const QImage firstCanvas = canvas;
    QCOMPARE(SharedLooks::count(), kept + 1);
    paint(caches.at(1));
    QCOMPARE(SharedLooks::count(), kept + 1); // the second owner's label took the first one's picture
    QCOMPARE(canvas, firstCanvas);
    QVERIFY(canvas != look(Qt::transparent, canvas.size())); // and the label was drawn
}

KAVADECK_TEST_MAIN(TestSharedLooks)
#include "tst_sharedlooks.moc"
