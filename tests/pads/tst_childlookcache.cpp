/*
 * Draws an owner widget off screen with its look cache switched on and again with it switched off,
 * and compares the two images pixel by pixel. The owner paints its background and a diagonal line,
 * then hands the same painter to the cache, which adds the watched children. Children whose paint
 * events are counted show when a kept picture is reused and when it is made anew. A child has to
 * be passed to watch() before its look is taken over, and the tests switch the cache off and on
 * around the reference pictures.
 */
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

#include "ImageCompare.h"
#include "TestMain.h"
#include "pads/ChildLookCache.h"
#include "pads/PadIconButton.h"
#include "pads/PadTextButton.h"

// A widget that draws its children from the pictures the cache keeps: they must look exactly as when
// they paint themselves, change as soon as what they show changes, and cost a paint of their own only
// then.
class TestChildLookCache : public QObject
{
    Q_OBJECT
private slots:
    void looksAsTheChildPaintsItself_data();
    void looksAsTheChildPaintsItself();
    void childPaintsOnlyWhenItChanges();
    void switchedOffChildrenPaintThemselves();
    void hiddenAndOpaqueChildren();
    void followsTheStackingOrder();
};

using kvdtest::largestDifference;

namespace {

const QColor Background(40, 90, 150);

class Owner : public QWidget
{
public:
    // The size has to hold every child the tests place: the largest reaches x = 200 and y = 70,
    // the moved one y = 100.
    Owner()
    {
        resize(220, 120);
        cache = new ChildLookCache(this);
    }
    ChildLookCache *cache = nullptr;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.fillRect(rect(), Background);
        p.setPen(Qt::yellow);
        p.drawLine(0, 0, width(), height()); // something under the children, as a pad's tile
        // Called last and with the painter still open, so that the children's looks land on top of
        // the fill and the line.
        cache->paint(p, event->region());
    }
};

// A template cannot carry Q_OBJECT, so the meta-object stays that of Base and a "QLabel" selector
// in a style sheet still matches.
template<typename Base>
class Counting : public Base
{
public:
    using Base::Base;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // Counts a paint whoever asks for it, so the one that fills the cache is counted as well.
        ++paints;
        Base::paintEvent(event);
    }
};

// With the default flags the children are rendered too. With empty flags only the owner's own
// paintEvent runs, and a child can then appear only if the cache draws it.
QImage picture(QWidget &owner, QWidget::RenderFlags flags = QWidget::DrawChildren)
{
    QImage image(owner.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill two pictures could differ by chance.
    image.fill(Qt::black);
    owner.render(&image, QPoint(), QRegion(), flags);
    return image;
}

// The same owner with every child painting itself.
QImage straightPicture(Owner &owner)
{
    owner.cache->setEnabled(false);
    const QImage image = picture(owner);
    // The cache ends up enabled whatever it was before, so callers can go on testing the cached
    // path.
    owner.cache->setEnabled(true);
    return image;
}


// The default size equals the 40 x 30 labels below, so the colour fills the whole label.
QPixmap solid(const QColor &color, const QSize &size = QSize(40, 30))
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

} // namespace

void TestChildLookCache::looksAsTheChildPaintsItself_data()
{
    // The number picks a branch in the test function. Kind 3 has no condition of its own and falls
    // to the last else, where any new number without a branch would land too.
    QTest::addColumn<int>("kind");
    QTest::newRow("label with a style sheet") << 0;
    QTest::newRow("disabled label") << 1;
    QTest::newRow("tool button with an icon, held down") << 2;
    QTest::newRow("checked push button with a transparent style") << 3;
    QTest::newRow("plain label coloured by its palette") << 4;
    QTest::newRow("plain label, right to left, centred, with a margin") << 5;
    QTest::newRow("disabled plain label") << 6;
    QTest::newRow("pad text button, checked") << 7;
    QTest::newRow("pad icon button, held down") << 8;
}

void TestChildLookCache::looksAsTheChildPaintsItself()
{
    QFETCH(int, kind);
    Owner owner;
    QWidget *child = nullptr;
    if (kind == 0 || kind == 1) {
        auto *label = new QLabel(QStringLiteral("Dur.: 01:23 | In: 00:04"), &owner);
        label->setStyleSheet(QStringLiteral("QLabel {color: white; background: transparent; font-weight: bold;}"));
        label->setEnabled(kind == 0);
        child = label;
    } else if (kind == 2) {
        auto *button = new QToolButton(&owner);
        button->setIcon(QIcon(QStringLiteral(":/icon/loop")));
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        // Sets the pressed look directly, without a mouse event.
        button->setDown(true);
        child = button;
    } else if (kind >= 4 && kind <= 6) {
        auto *label = new QLabel(kind == 5 ? QStringLiteral("שלום 12:34") : QStringLiteral("Dur.: 01:23\nIn: 00:04 | Out: 01:19"),
                                 &owner);
        QPalette palette = label->palette();
        // Without a colour group the colour is set for active, inactive and disabled alike, so the
        // disabled label of kind 6 gets it as well.
        palette.setColor(QPalette::WindowText, QColor(250, 240, 10));
        label->setPalette(palette);
        QFont font = label->font();
        font.setPointSize(9);
        label->setFont(font);
        label->setAlignment(kind == 5 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        if (kind == 5)
            label->setMargin(3);
        label->setEnabled(kind != 6);
        child = label;
    } else if (kind == 7) {
        auto *button = new PadTextButton(&owner);
        button->setText(QStringLiteral("bench tone"));
        button->setTextColor(QColor(255, 255, 255));
        button->setCheckable(true);
        button->setChecked(true);
        child = button;
    } else if (kind == 8) {
        auto *button = new PadIconButton(&owner);
        button->setIcon(QIcon(QStringLiteral(":/icon/settings")));
        button->setIconSize(QSize(24, 24));
        button->setDown(true);
        child = button;
    } else {
        auto *button = new QPushButton(QStringLiteral("bench tone"), &owner);
        button->setStyleSheet(QStringLiteral("QPushButton {background: transparent;border: none;color: #000000;}"));
        button->setCheckable(true);
        button->setChecked(true);
        child = button;
    }
    child->setGeometry(20, 30, 180, 40);
    owner.cache->watch(child);

    const QImage cached = picture(owner);
    // No tolerance: even a rounding difference of one step in blending fails.
    QCOMPARE(largestDifference(cached, straightPicture(owner)), 0);
    // The child shows in the picture at all.
    child->hide();
    // The equality above would also hold if both ways drew nothing; a picture without the child
    // rules that out.
    const QImage without = picture(owner);
    child->show();
    QVERIFY(largestDifference(cached, without) > 60);
}

// Follows the paint count through reuse, a new text, a new style sheet and a move, and after each
// change compares the result with the child's own painting.
void TestChildLookCache::childPaintsOnlyWhenItChanges()
{
    Owner owner;
    auto *label = new Counting<QLabel>(QStringLiteral("00:01"), &owner);
    label->setGeometry(10, 10, 120, 30);
    label->setStyleSheet(QStringLiteral("QLabel {color: white;}"));
    owner.cache->watch(label);

    const QImage first = picture(owner);
    picture(owner);
    picture(owner);
    // Three pictures, one paint: the first fills the cache and the other two reuse it.
    QCOMPARE(label->paints, 1);

    label->setText(QStringLiteral("00:02"));
    const QImage second = picture(owner);
    QCOMPARE(label->paints, 2);
    QVERIFY(largestDifference(first, second) > 60);
    // The reference picture makes the label paint itself and so raises its count. From here on the
    // counts are taken relative to a fresh reading.
    QCOMPARE(largestDifference(second, straightPicture(owner)), 0);

    // A new style sheet changes no text, only the style: the picture must follow it all the same.
    picture(owner);
    // Read after one more picture, so that a repaint due to switching the cache off and on is
    // already included.
    const int before = label->paints;
    picture(owner);
    QCOMPARE(label->paints, before);
    label->setStyleSheet(QStringLiteral("QLabel {color: red;}"));
    const QImage red = picture(owner);
    QCOMPARE(label->paints, before + 1);
    QVERIFY(largestDifference(second, red) > 60);
    QCOMPARE(largestDifference(red, straightPicture(owner)), 0);

    // Moved, it is drawn at its new place.
    label->move(60, 70);
    // The compiler may evaluate the two arguments in either order. That does no harm, as each
    // renders a whole picture and straightPicture() leaves the cache enabled.
    QCOMPARE(largestDifference(picture(owner), straightPicture(owner)), 0);
}

void TestChildLookCache::switchedOffChildrenPaintThemselves()
{
    Owner owner;
    auto *label = new Counting<QLabel>(QStringLiteral("No Sound"), &owner);
    label->setGeometry(10, 10, 120, 30);
    owner.cache->watch(label);
    owner.cache->setEnabled(false);

    picture(owner);
    picture(owner);
    // One paint for each picture, as without a cache.
    QCOMPARE(label->paints, 2);
    // The owner alone then draws none of its children.
    owner.cache->setEnabled(true);
    // Empty flags keep the label from being rendered as a child, so what shows of it here comes
    // from the cache.
    const QImage withLook = picture(owner, QWidget::RenderFlags());
    owner.cache->setEnabled(false);
    const QImage ownerAlone = picture(owner, QWidget::RenderFlags());
    label->hide();
    // With the label hidden, a full render must equal the owner's picture alone; any trace of the
    // label in ownerAlone would show here.
    QCOMPARE(largestDifference(ownerAlone, picture(owner)), 0);
    QVERIFY(largestDifference(withLook, ownerAlone) > 60);
}

void TestChildLookCache::hiddenAndOpaqueChildren()
{
    Owner owner;
    auto *hidden = new QLabel(&owner);
    hidden->setPixmap(solid(Qt::red));
    hidden->setGeometry(10, 10, 40, 30);
    hidden->hide();
    auto *opaque = new Counting<QLabel>(&owner);
    opaque->setPixmap(solid(Qt::green));
    opaque->setGeometry(100, 10, 40, 30);
    opaque->setAutoFillBackground(true);
    owner.cache->watch(hidden);
    owner.cache->watch(opaque);

    const QImage image = picture(owner);
    // The point lies inside the hidden label's rectangle but off the yellow diagonal, which passes
    // x = 20 at about y = 11.
    QCOMPARE(image.pixelColor(20, 20), Background);
    QCOMPARE(image.pixelColor(120, 25), QColor(Qt::green));
    // One that fills its own background is not painted over by its owner, so it paints itself.
    picture(owner);
    // Two pictures, two paints, although the cache is on and watches the label.
    QCOMPARE(opaque->paints, 2);
}

void TestChildLookCache::followsTheStackingOrder()
{
    Owner owner;
    auto *red = new QLabel(&owner);
    red->setPixmap(solid(Qt::red));
    red->setGeometry(10, 10, 40, 30);
    auto *blue = new QLabel(&owner);
    blue->setPixmap(solid(Qt::blue));
    blue->setGeometry(30, 20, 40, 30);
    // Watched in the reverse of their creation order: a cache that drew in the order of watching
    // would put red on top and fail the first check.
    owner.cache->watch(blue);
    owner.cache->watch(red);

    // The labels overlap from x = 30 to 49 and y = 20 to 39, so this point belongs to both and
    // shows the upper one.
    QCOMPARE(picture(owner).pixelColor(35, 25), QColor(Qt::blue));
    // Changes the order only, neither label's content, so the cache has to notice the restacking
    // by itself.
    red->raise();
    QCOMPARE(picture(owner).pixelColor(35, 25), QColor(Qt::red));
    QCOMPARE(largestDifference(picture(owner), straightPicture(owner)), 0);
}

KAVADECK_TEST_MAIN(TestChildLookCache)
#include "tst_childlookcache.moc"
