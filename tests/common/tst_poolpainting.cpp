#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include "TestMain.h"
#include "common/PoolPainting.h"

// Pictures of many antialiased shapes are drawn in one task on Qt's pool: where that runs, that the
// caller gets the finished picture back, and that it is the picture drawn on the calling thread.
class TestPoolPainting : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void runsWhereQtFillsInline_data();
    void runsWhereQtFillsInline();
};

namespace {

// A waveform of thin antialiased lines over a rounded, clipped tile: what makes Qt split its fills.
void drawWaveform(QImage &image)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tile(3, 3, image.width() - 6, image.height() - 6);
    QPainterPath outline;
    outline.addRoundedRect(tile, 12, 12);
    p.setClipPath(outline);
    p.fillRect(tile, QColor(40, 120, 220));
    p.setPen(QPen(QColor(255, 255, 255, 80), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int n = 220;
    for (int i = 0; i < n; ++i) {
        const qreal x = tile.left() + i * tile.width() / n;
        const qreal half = ((i * 37) % 101) / 100.0 * tile.height() * 0.45;
        p.drawLine(QPointF(x, tile.center().y() - half), QPointF(x, tile.center().y() + half));
    }
}

QImage blankImage()
{
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

void TestPoolPainting::cleanup()
{
    QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount());
}

void TestPoolPainting::runsWhereQtFillsInline_data()
{
    QTest::addColumn<QString>("caller");
    QTest::addColumn<bool>("onTheCaller");

    QTest::newRow("from the GUI thread: on a thread of the pool") << QStringLiteral("gui") << false;
    // Qt fills inline there already: no hand-over.
    QTest::newRow("from a thread of the pool: there, at once") << QStringLiteral("pool") << true;
    // Never behind other work: with every thread of the pool busy it draws on the caller.
    QTest::newRow("every thread of the pool busy: on the calling thread") << QStringLiteral("busy") << true;
}

void TestPoolPainting::runsWhereQtFillsInline()
{
    QFETCH(QString, caller);
    QFETCH(bool, onTheCaller);

    QThreadPool *pool = QThreadPool::globalInstance();
    QThread *paintedOn = nullptr;
    QThread *calledFrom = nullptr;
    QImage image = blankImage();
    QSemaphore release; // lets the task that keeps the pool busy end
    const auto call = [&] {
        calledFrom = QThread::currentThread();
        paintInOnePoolTask([&] {
            paintedOn = QThread::currentThread();
            // Qt's own fills below wait for the pool's thread too.
            release.release();
            drawWaveform(image);
        });
    };

    if (caller == QLatin1String("gui")) {
        call();
    } else if (caller == QLatin1String("pool")) {
        pool->setMaxThreadCount(16); // room for another task: still no hand-over
        QSemaphore finished;
        pool->start([&] {
            call();
            finished.release();
        });
        QVERIFY(finished.tryAcquire(1, 20000));
    } else {
        pool->setMaxThreadCount(1);
        QSemaphore occupied;
        pool->start([&] {
            occupied.release();
            release.tryAcquire(1, 20000);
        });
        QVERIFY(occupied.tryAcquire(1, 20000));
        call();
        QVERIFY(pool->waitForDone(20000));
    }
    QVERIFY(paintedOn);
    QCOMPARE(paintedOn == calledFrom, onTheCaller);
    QCOMPARE(pool->contains(paintedOn), caller != QLatin1String("busy"));
    // The picture is finished when the call returns, and it is the one drawn on the calling thread.
    QImage expected = blankImage();
    drawWaveform(expected);
    QCOMPARE(image, expected);
    QVERIFY(expected.pixelColor(150, 100) != expected.pixelColor(1, 1));
}

KAVADECK_TEST_MAIN(TestPoolPainting)
#include "tst_poolpainting.moc"
