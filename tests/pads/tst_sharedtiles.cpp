#include <QImage>
#include <QWidget>

#include "TestMain.h"
#include "pads/SharedTiles.h"
#include "pads/SoundButton.h"

// Tiles without a waveform are kept once for every pad that shows the same look; any difference in
// what a tile shows gives it a picture of its own, and a picture no pad holds is let go.
class TestSharedTiles : public QObject
{
    Q_OBJECT
private slots:
    void drawnOncePerLook_data();
    void drawnOncePerLook();
    void letGoOnceNoPadHoldsIt();
    void padsOfOneLookChangeAlone();
};

namespace {

PadPicture::TileKey emptyTile()
{
    PadPicture::TileKey key;
    key.size = QSize(120, 80);
    key.color = QColor(80, 80, 80).rgba();
    key.font = QFont(QStringLiteral("DejaVu Sans"), 10);
    return key;
}

// A picture that tells which draw made it.
QImage drawn(int &draws)
{
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(++draws, 0, 0));
    return image;
}

QImage picture(SoundButton &pad)
{
    QImage image(pad.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 60, 90));
    pad.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

} // namespace

void TestSharedTiles::drawnOncePerLook_data()
{
    QTest::addColumn<PadPicture::TileKey>("second");
    QTest::addColumn<bool>("waveform"); // both tiles carry one
    QTest::addColumn<bool>("shared");
    PadPicture::TileKey key = emptyTile();
    QTest::newRow("same look") << key << false << true;
    key = emptyTile();
    key.color = QColor(200, 40, 40).rgba();
    QTest::newRow("other colour") << key << false << false;
    key = emptyTile();
    key.size = QSize(121, 80);
    QTest::newRow("one pixel wider") << key << false << false;
    key = emptyTile();
    key.pixelRatio = 2.0;
    QTest::newRow("other pixel ratio") << key << false << false;
    key = emptyTile();
    key.waveformError = true;
    key.message = QStringLiteral("FILE MISSING");
    QTest::newRow("a message") << key << false << false;
    key = emptyTile();
    key.font.setPointSize(12);
    QTest::newRow("other font") << key << false << false;
    key = emptyTile();
    key.fading = true;
    QTest::newRow("fading") << key << false << false;
    QTest::newRow("same waveform: each pad's own") << emptyTile() << true << false;
}

void TestSharedTiles::drawnOncePerLook()
{
    QFETCH(PadPicture::TileKey, second);
    QFETCH(bool, waveform);
    QFETCH(bool, shared);
    PadPicture::TileKey first = emptyTile();
    if (waveform) {
        first.waveform = {0.1f, 0.8f, 0.3f};
        first.waveformReady = true;
        second.waveform = first.waveform;
        second.waveformReady = true;
    }
    int draws = 0;
    const QImage a = SharedTiles::tile(first, [&] { return drawn(draws); });
    const int drawsBefore = draws; // 0 when a picture of that look was still kept
    const int keptAfterFirst = SharedTiles::count();
    const QImage b = SharedTiles::tile(second, [&] { return drawn(draws); });
    QCOMPARE(draws - drawsBefore, shared ? 0 : 1);
    QCOMPARE(a.cacheKey() == b.cacheKey(), shared);
    if (!shared)
        QCOMPARE(b.pixelColor(0, 0).red(), draws);
    if (waveform)
        QCOMPARE(SharedTiles::count(), keptAfterFirst); // nothing kept for them
}

void TestSharedTiles::letGoOnceNoPadHoldsIt()
{
    int draws = 0;
    PadPicture::TileKey red = emptyTile();
    red.color = QColor(200, 40, 40).rgba();
    const QImage grey = SharedTiles::tile(emptyTile(), [&] { return drawn(draws); });
    {
        const QImage held = SharedTiles::tile(red, [&] { return drawn(draws); });
        QCOMPARE(SharedTiles::count(), 2);
    }
    // The red one went with the next call, though that call found its own picture first.
    QCOMPARE(SharedTiles::tile(emptyTile(), [&] { return drawn(draws); }).cacheKey(), grey.cacheKey());
    QCOMPARE(SharedTiles::count(), 1);
    // Drawn again when a pad shows that look once more.
    const int drawsBefore = draws;
    const QImage again = SharedTiles::tile(red, [&] { return drawn(draws); });
    QCOMPARE(draws, drawsBefore + 1);
    QCOMPARE(SharedTiles::count(), 2);
}

void TestSharedTiles::padsOfOneLookChangeAlone()
{
    QWidget board;
    board.resize(300, 120);
    SoundButton a(&board);
    SoundButton b(&board);
    a.setGeometry(0, 0, 120, 90);
    b.setGeometry(130, 0, 120, 90);
    board.show();
    QVERIFY(QTest::qWaitForWindowExposed(&board));
    const QImage aBefore = picture(a);
    const QImage bBefore = picture(b);
    QCOMPARE(bBefore, aBefore);

    // One pad's new colour is its own: the other keeps its picture.
    b.setColor(QColor(200, 40, 40));
    const QImage bRed = picture(b);
    QVERIFY(bRed != bBefore);
    QCOMPARE(picture(a), aBefore);
    // And the same colour on both looks the same again.
    a.setColor(QColor(200, 40, 40));
    QCOMPARE(picture(a), bRed);
}

KAVADECK_TEST_MAIN(TestSharedTiles)
#include "tst_sharedtiles.moc"
