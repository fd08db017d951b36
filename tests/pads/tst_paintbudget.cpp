#include <QGridLayout>
#include <QImage>
#include <QPaintEvent>
#include <QWidget>

#include "ImageCompare.h"
#include "TestMain.h"
#include "pads/PaintBudget.h"
#include "pads/SoundButton.h"

// Pads build their pictures within a share of each turn of the event loop: past it, a pad shown for
// the first time is drawn in a later turn, so that a large board shown at once does not hold the window.
// A picture taken with grab() is drawn whole whatever the share.
class TestPaintBudget : public QObject
{
    Q_OBJECT
private slots:
    void firstPaintsPastTheShareComeInTheNextTurn();
    void grabsAreDrawnWholeWhateverTheShare();
    void childrenOfPadsShownPastTheShareComeInALaterTurn();
};

namespace {

class PaintCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

} // namespace

void TestPaintBudget::firstPaintsPastTheShareComeInTheNextTurn()
{
    PaintBudget *budget = PaintBudget::instance();
    QWidget window;
    window.resize(440, 220);
    auto *windowLayout = new QGridLayout(&window);
    auto *page = new QWidget(&window);
    windowLayout->addWidget(page);
    auto *grid = new QGridLayout(page);
    QList<SoundButton *> pads;
    QList<PaintCounter *> paints;
    for (int i = 0; i < 4; ++i) {
        auto *pad = new SoundButton(page);
        grid->addWidget(pad, i / 2, i % 2);
        pads << pad;
        paints << new PaintCounter;
        pad->installEventFilter(paints.last());
    }
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_VERIFY(!budget->isSpent() && budget->deferredCount() == 0);
    for (PaintCounter *counter : paints)
        QTRY_VERIFY(counter->count > 0);

    // Shown again (their pictures were let go while hidden), after other pads spent this turn's share:
    // the pads are not drawn now but asked for in the next turn, and then drawn.
    page->hide();
    budget->spend(PaintBudget::TurnShareNs);
    QVERIFY(budget->isSpent());
    for (PaintCounter *counter : paints)
        counter->count = 0;
    page->show();
    window.repaint();
    for (PaintCounter *counter : paints)
        QCOMPARE(counter->count, 1);
    QCOMPARE(budget->deferredCount(), 4);
    QTRY_COMPARE(budget->deferredCount(), 0);
    QVERIFY(!budget->isSpent());
    for (PaintCounter *counter : paints)
        QTRY_VERIFY(counter->count >= 2);
    qDeleteAll(paints);
}

void TestPaintBudget::grabsAreDrawnWholeWhateverTheShare()
{
    PaintBudget *budget = PaintBudget::instance();
    SoundButton pad;
    pad.resize(160, 120);
    pad.ensureChildren();
    QTRY_VERIFY(!budget->isSpent());
    const QImage whole = pad.grab().toImage();
    // The tile is there (the corner outside it is not).
    QVERIFY(whole.pixelColor(80, 60).alpha() > 0);

    SoundButton other;
    other.resize(160, 120);
    other.ensureChildren();
    budget->spend(PaintBudget::TurnShareNs);
    QVERIFY(budget->isSpent());
    const QImage grabbed = other.grab().toImage();
    QCOMPARE(kvdtest::largestDifference(grabbed, whole), 0);
    QCOMPARE(budget->deferredCount(), 0);
}

void TestPaintBudget::childrenOfPadsShownPastTheShareComeInALaterTurn()
{
    // A pad makes its children (button, gear, labels) when first shown, within the turn's share: past
    // it, they come in a later turn, the pad is not drawn until then, and it is then drawn as a pad
    // whose children came at once.
    PaintBudget *budget = PaintBudget::instance();
    SoundButton atOnce;
    atOnce.resize(160, 120);
    atOnce.setColor(QColor(200, 40, 40));
    QTRY_VERIFY(!budget->isSpent() && budget->laterCount() == 0);
    atOnce.show();
    QVERIFY(atOnce.findChild<QWidget *>(QStringLiteral("button")));
    QVERIFY(QTest::qWaitForWindowExposed(&atOnce));

    QWidget window;
    window.resize(340, 140);
    auto *grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    QList<SoundButton *> pads;
    QList<PaintCounter *> paints;
    for (int i = 0; i < 2; ++i) {
        auto *pad = new SoundButton(&window);
        pad->setColor(QColor(200, 40, 40));
        pad->setFixedSize(160, 120);
        grid->addWidget(pad, 0, i);
        pads << pad;
        paints << new PaintCounter;
        pad->installEventFilter(paints.last());
    }
    budget->spend(PaintBudget::TurnShareNs);
    window.show();
    for (SoundButton *pad : pads)
        QVERIFY(!pad->findChild<QWidget *>(QStringLiteral("button")));
    QCOMPARE(budget->laterCount(), 2);
    window.repaint();
    for (PaintCounter *counter : paints)
        QCOMPARE(counter->count, 0);

    QTRY_COMPARE(budget->laterCount(), 0);
    for (int i = 0; i < 2; ++i) {
        auto *button = pads.at(i)->findChild<QWidget *>(QStringLiteral("button"));
        auto *gear = pads.at(i)->findChild<QWidget *>(QStringLiteral("settingsButton"));
        QVERIFY(button && gear);
        QTRY_VERIFY(button->isVisible());
        QTRY_VERIFY(gear->isVisible());
        QTRY_VERIFY(paints.at(i)->count > 0);
    }
    QTRY_VERIFY(!budget->isSpent());
    QCOMPARE(kvdtest::largestDifference(pads.first()->grab().toImage(), atOnce.grab().toImage()), 0);
    qDeleteAll(paints);
}

KAVADECK_TEST_MAIN(TestPaintBudget)
#include "tst_paintbudget.moc"
