/*
 * Builds a widget with a "+" tab and three named tabs for each test, then checks signals, tab
 * order and painted pixels after synthetic mouse input. init() caches the widget's own bar and
 * cleanup() deletes the widget and clears both pointers, so no test inherits the order or
 * selection another one left. Signal spies are set up before the mouse input they watch. Two tests
 * add a separate bar: one to reach the protected size hint, the other to have empty space beside
 * the tabs.
 */
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include "TestMain.h"
#include "boards/KVDTabBar.h"
#include "boards/KVDTabWidget.h"

// The board tab bar, driven with real mouse events on a shown tab widget: "+" only asks for a board,
// a gear only asks for the settings menu, dragging reorders board tabs and never touches tab 0, and
// board tabs are painted in their colour with a readable name.
class TestKVDTabBar : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tabsAreThirtyHighAndBoardTabsMakeRoomForTheGear();
    void boardTabIsFilledWithItsColourAndNamedInContrast_data();
    void boardTabIsFilledWithItsColourAndNamedInContrast();
    void pressOnPlusOnlyAsksForABoard();
    void gearClickAsksForSettingsAndKeepsTheCurrentTab();
    void clickWithTrembleSelectsWithoutMoving();
    void draggingTheLastTabLeftStopsAtPositionOne();
    void pressOutsideTheTabsDragsNothing();

private:
    QStringList tabTexts() const;
    QPoint nameArea(int index) const;

    KVDTabWidget *m_widget = nullptr;
    // Borrowed from m_widget, which deletes it along with itself, so the pointer is only good
    // between init() and cleanup().
    KVDTabBar *m_bar = nullptr;
};

namespace {

// Gives a test the standard size hint the bar starts from.
class ProbeTabBar : public KVDTabBar
{
public:
    // The qualified call skips the KVDTabBar override; hint() below goes through it, so a test can
    // compare the two for the same tab.
    QSize standardHint(int index) const { return QTabBar::tabSizeHint(index); }
    QSize hint(int index) const { return tabSizeHint(index); }
};

} // namespace

void TestKVDTabBar::init()
{
    m_widget = new KVDTabWidget();
    QFont font = m_widget->font();
    font.setPointSize(10);
    font.setBold(true);
    m_widget->setFont(font);
    // The "+" tab has to come first, because the bar treats index 0 as the tab that asks for a
    // board.
    m_widget->addTab(new QWidget, QStringLiteral("+"));
    for (const char *name : {"Alpha", "Bravo", "Charlie"}) {
        const int index = m_widget->addTab(new QWidget, QString::fromLatin1(name));
        // In this bar the tab's text colour carries the board colour: it fills the tab, and the
        // colour of the name is chosen from it.
        m_widget->tabBar()->setTabTextColor(index, QColor(80, 80, 80));
    }
    m_widget->setCurrentIndex(1);
    m_widget->resize(700, 200);
    m_widget->show();
    // A failed check returns from init() with m_bar still null; QtTest then skips the test
    // function, so no test uses the null pointer.
    QVERIFY(QTest::qWaitForWindowExposed(m_widget));
    m_bar = m_widget->kvdTabBar();
    QVERIFY(m_bar);
    QCOMPARE(m_widget->tabBar(), m_bar);
}

void TestKVDTabBar::cleanup()
{
    delete m_widget;
    m_widget = nullptr;
    m_bar = nullptr;
}

QStringList TestKVDTabBar::tabTexts() const
{
    QStringList texts;
    for (int i = 0; i < m_bar->count(); ++i)
        texts << m_bar->tabText(i);
    return texts;
}

// A point on the tab's name, well away from its gear.
QPoint TestKVDTabBar::nameArea(int index) const
{
    const QRect r = m_bar->tabRect(index);
    return QPoint(r.left() + 10, r.center().y());
}

void TestKVDTabBar::tabsAreThirtyHighAndBoardTabsMakeRoomForTheGear()
{
    ProbeTabBar probe;
    probe.addTab(QStringLiteral("+"));
    probe.addTab(QStringLiteral("Drums"));
    probe.addTab(QString());
    QCOMPARE(probe.hint(0).height(), 30);
    QCOMPARE(probe.hint(0).width(), probe.standardHint(0).width());
    for (int i : {1, 2}) {
        QCOMPARE(probe.hint(i).height(), 30);
        // The gear fills 16 pixels and has 6 free after it, so 24 leaves 2 between it and the
        // standard tab content.
        QCOMPARE(probe.hint(i).width(), probe.standardHint(i).width() + 24);
    }
    QCOMPARE(m_bar->tabRect(2).height(), 30);

    // The gear sits inside its tab, at the right end, vertically centred.
    const QRect tab = m_bar->tabRect(2);
    const QRect gear = m_bar->gearRect(2);
    QCOMPARE(gear.size(), QSize(16, 16));
    // right() is the last pixel inside a QRect: a tab at 100 with width 80 ends at 179, so the
    // gear covers 158 to 173.
    QCOMPARE(gear.left(), tab.right() - 21);
    QCOMPARE(gear.top(), tab.center().y() - 8);
    QVERIFY(tab.contains(gear));
}

void TestKVDTabBar::boardTabIsFilledWithItsColourAndNamedInContrast_data()
{
    QTest::addColumn<QColor>("fill");
    QTest::addColumn<bool>("whiteText");
    QTest::newRow("default grey (80,80,80) is dark") << QColor(80, 80, 80) << true;
    QTest::newRow("light grey (200,200,200) is light") << QColor(200, 200, 200) << false;
    QTest::newRow("(141,141,141) sits on the line and counts as light") << QColor(141, 141, 141) << false;
    // Blue has one channel at 255 and still counts as dark, so the brightest channel alone cannot
    // decide the contrast colour.
    QTest::newRow("pure blue is dark") << QColor(0, 0, 255) << true;
    QTest::newRow("yellow is light") << QColor(255, 255, 0) << false;
}

void TestKVDTabBar::boardTabIsFilledWithItsColourAndNamedInContrast()
{
    QFETCH(QColor, fill);
    QFETCH(bool, whiteText);

    m_bar->setTabText(2, QStringLiteral("WWWWWW"));
    m_bar->setTabTextColor(2, fill);
    const QImage image = m_bar->grab().toImage();
    const QRect tab = m_bar->tabRect(2);

    // The body is the board colour; the top corners are rounded off, the bottom ones are square.
    QCOMPARE(QColor(image.pixel(tab.left() + 2, tab.bottom() - 1)), fill);
    QCOMPARE(QColor(image.pixel(tab.right() - 1, tab.bottom() - 1)), fill);
    QVERIFY(QColor(image.pixel(tab.left(), tab.top())) != fill);
    QVERIFY(QColor(image.pixel(tab.right(), tab.top())) != fill);

    // The name: strokes of the contrast colour, none of the other one.
    QRect textArea = tab.adjusted(3, 3, 0, -3);
    // Stops short of the gear, whose own white or dark pixels would otherwise be counted as part
    // of the name.
    textArea.setRight(m_bar->gearRect(2).left() - 5);
    int whitePixels = 0;
    int blackPixels = 0;
    for (int y = textArea.top(); y <= textArea.bottom(); ++y) {
        for (int x = textArea.left(); x <= textArea.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            // The smallest channel above 240 means near white, the largest below 15 near black.
            // The fills fall in neither group: yellow has smallest 0 and largest 255, and
            // (200,200,200) has 200 for both.
            if (qMin(pixel.red(), qMin(pixel.green(), pixel.blue())) > 240)
                ++whitePixels;
            else if (qMax(pixel.red(), qMax(pixel.green(), pixel.blue())) < 15)
                ++blackPixels;
        }
    }
    if (whiteText) {
        QVERIFY2(whitePixels > 20, qPrintable(QString::number(whitePixels)));
        QCOMPARE(blackPixels, 0);
    } else {
        QVERIFY2(blackPixels > 20, qPrintable(QString::number(blackPixels)));
        QCOMPARE(whitePixels, 0);
    }

    // The gear follows the name: the white one on dark tabs, the dark one on light tabs.
    const QRect gear = m_bar->gearRect(2);
    int lightGear = 0;
    int darkGear = 0;
    for (int y = gear.top(); y <= gear.bottom(); ++y) {
        for (int x = gear.left(); x <= gear.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            // The dark limit is 70 here, looser than for the name yet below 80, so the default
            // grey fill of (80,80,80) is not taken for a dark gear.
            if (qMin(pixel.red(), qMin(pixel.green(), pixel.blue())) > 240)
                ++lightGear;
            else if (qMax(pixel.red(), qMax(pixel.green(), pixel.blue())) < 70)
                ++darkGear;
        }
    }
    QVERIFY2(whiteText ? lightGear > 10 : darkGear > 10,
             qPrintable(QStringLiteral("light %1 dark %2").arg(lightGear).arg(darkGear)));
    QCOMPARE(whiteText ? darkGear : lightGear, 0);
}

void TestKVDTabBar::pressOnPlusOnlyAsksForABoard()
{
    QSignalSpy add(m_bar, &KVDTabBar::addBoardRequested);
    QSignalSpy settings(m_bar, &KVDTabBar::tabSettingsClicked);
    // Counting currentChanged catches a switch to tab 0 and straight back, which comparing the
    // final index with 1 would miss.
    QSignalSpy current(m_widget, &QTabWidget::currentChanged);
    QSignalSpy moved(m_widget, &KVDTabWidget::tabMoved);

    QTest::mouseClick(m_bar, Qt::LeftButton, {}, m_bar->tabRect(0).center());
    QCOMPARE(add.count(), 1);
    QCOMPARE(settings.count(), 0);
    QCOMPARE(current.count(), 0);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(m_widget->currentIndex(), 1);
}

void TestKVDTabBar::gearClickAsksForSettingsAndKeepsTheCurrentTab()
{
    // Spied on the widget, not the bar, so this also checks that the widget passes the bar's
    // signal on.
    QSignalSpy settings(m_widget, &KVDTabWidget::tabSettingsClicked);
    QSignalSpy add(m_bar, &KVDTabBar::addBoardRequested);
    const QRect gear = m_bar->gearRect(2);

    QTest::mouseClick(m_bar, Qt::LeftButton, {}, gear.center());
    QCOMPARE(settings.count(), 1);
    QCOMPARE(settings.at(0).at(0).toInt(), 2);
    QCOMPARE(settings.at(0).at(1).toPoint(), m_bar->mapToGlobal(gear.topRight()));
    QCOMPARE(add.count(), 0);
    QCOMPARE(m_widget->currentIndex(), 1);

    // Just outside the gear is the tab itself.
    QTest::mouseClick(m_bar, Qt::LeftButton, {}, QPoint(gear.left() - 3, gear.center().y()));
    QCOMPARE(settings.count(), 1);
    QCOMPARE(m_widget->currentIndex(), 2);
}

void TestKVDTabBar::clickWithTrembleSelectsWithoutMoving()
{
    QSignalSpy moved(m_widget, &KVDTabWidget::tabMoved);
    const QPoint start = nameArea(3);
    // With a drag distance of 10 the shake is 4 pixels, so no point of the path is far enough from
    // the start to begin a drag. qMax keeps at least one pixel of movement when the distance is
    // very small.
    const int shake = qMax(1, QApplication::startDragDistance() / 2 - 1);

    QTest::mousePress(m_bar, Qt::LeftButton, {}, start);
    QTest::mouseMove(m_bar, start + QPoint(shake, 0));
    QTest::mouseMove(m_bar, start + QPoint(0, shake));
    QTest::mouseMove(m_bar, start - QPoint(shake, 0));
    QTest::mouseRelease(m_bar, Qt::LeftButton, {}, start);

    QCOMPARE(m_widget->currentIndex(), 3);
    QCOMPARE(moved.count(), 0);
    QCOMPARE(tabTexts(), (QStringList{"+", "Alpha", "Bravo", "Charlie"}));
}

void TestKVDTabBar::draggingTheLastTabLeftStopsAtPositionOne()
{
    QSignalSpy moved(m_widget, &KVDTabWidget::tabMoved);
    QPoint p = nameArea(3);
    QTest::mousePress(m_bar, Qt::LeftButton, {}, p);
    // Slowly, a few pixels at a time, to well past the left end of the bar.
    while (p.x() > -40) {
        p.rx() -= 5;
        QTest::mouseMove(m_bar, p);
    }
    QTest::mouseRelease(m_bar, Qt::LeftButton, {}, p);

    QCOMPARE(moved.count(), 2);
    // Charlie goes from 3 to 2, giving + Alpha Charlie Bravo, then from 2 to 1, giving + Charlie
    // Alpha Bravo. Passing over tab 0 and beyond the left edge adds no third move.
    QCOMPARE(moved.at(0).at(0).toInt(), 3);
    QCOMPARE(moved.at(0).at(1).toInt(), 2);
    QCOMPARE(moved.at(1).at(0).toInt(), 2);
    QCOMPARE(moved.at(1).at(1).toInt(), 1);
    QCOMPARE(tabTexts(), (QStringList{"+", "Charlie", "Alpha", "Bravo"}));
    QCOMPARE(m_bar->tabText(0), QStringLiteral("+"));
}

void TestKVDTabBar::pressOutsideTheTabsDragsNothing()
{
    // A bar of its own, wider than its tabs, so it has an empty part.
    KVDTabBar bar;
    for (const char *name : {"+", "Alpha", "Bravo", "Charlie"})
        bar.addTab(QString::fromLatin1(name));
    bar.resize(bar.sizeHint().width() + 200, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QSignalSpy moved(&bar, &QTabBar::tabMoved);
    const auto texts = [&bar]() {
        QStringList list;
        for (int i = 0; i < bar.count(); ++i)
            list << bar.tabText(i);
        return list;
    };

    // A completed drag first, so a stale drag state would show.
    const int y = bar.tabRect(1).center().y();
    QTest::mousePress(&bar, Qt::LeftButton, {}, QPoint(bar.tabRect(2).left() + 10, y));
    QTest::mouseMove(&bar, QPoint(bar.tabRect(3).right() - 2, y));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(bar.tabRect(3).right() - 2, y));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(texts(), (QStringList{"+", "Alpha", "Charlie", "Bravo"}));

    const QPoint empty(bar.tabRect(bar.count() - 1).right() + 100, y);
    // The point is 100 pixels past the last tab, inside the 200 added to the bar's width; -1
    // confirms that no tab is there.
    QCOMPARE(bar.tabAt(empty), -1);
    QTest::mousePress(&bar, Qt::LeftButton, {}, empty);
    // Sweeps left across the tabs with the button held. A bar that kept the tab from the earlier
    // drag would move it here and raise the count above 1.
    for (int x = empty.x(); x > 0; x -= 10)
        QTest::mouseMove(&bar, QPoint(x, y));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(1, y));
    QCOMPARE(moved.count(), 1);
    QCOMPARE(texts(), (QStringList{"+", "Alpha", "Charlie", "Bravo"}));
}

KAVADECK_TEST_MAIN(TestKVDTabBar)
#include "tst_kvdtabbar.moc"
