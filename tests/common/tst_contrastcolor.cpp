/*
 * Checks surface colours against the weighted sum 299*red + 587*green + 114*blue, where 141000 and
 * above counts as light. Every table row runs through the same three comparisons, so the dark
 * flag, the contrast colour and the icon path must agree for one surface. The menu style is tested
 * separately, on a QMenu that is never shown.
 */
#include <QMenu>

#include "TestMain.h"
#include "common/ContrastColor.h"
#include "common/MenuStyle.h"

// The colour that stands out from a coloured surface, and the gear icon that goes with it.
class TestContrastColor : public QObject
{
    Q_OBJECT
private slots:
    void contrast_data();
    void contrast();
    void menuStyleIsApplied();
};

void TestContrastColor::contrast_data()
{
    QTest::addColumn<QColor>("surface");
    QTest::addColumn<bool>("dark");

    QTest::newRow("default pad grey") << QColor(80, 80, 80) << true;
    QTest::newRow("black") << QColor(Qt::black) << true;
    QTest::newRow("white") << QColor(Qt::white) << false;
    QTest::newRow("pure red (76245)") << QColor(255, 0, 0) << true;
    QTest::newRow("pure green (149685)") << QColor(0, 255, 0) << false;
    QTest::newRow("pure blue (29070)") << QColor(0, 0, 255) << true;
    // The weights add up: 76245 + 149685 = 225930, so yellow is light although its red part alone
    // is dark.
    QTest::newRow("yellow") << QColor(255, 255, 0) << false;
    // 299*141 + 587*141 + 114*141 = 141000: the threshold itself is light, one step below is dark.
    QTest::newRow("grey 141 at the threshold") << QColor(141, 141, 141) << false;
    QTest::newRow("grey 140 below it") << QColor(140, 140, 140) << true;
    // 587*240 + 114*1 = 140994 (dark); one more step of blue gives 141108 (light).
    QTest::newRow("140994 is dark") << QColor(0, 240, 1) << true;
    QTest::newRow("141108 is light") << QColor(0, 240, 2) << false;
    QTest::newRow("alpha is ignored") << QColor(255, 255, 255, 0) << false;
    // Saturation 0 at value 255 is white, stored as HSV, so the result must not depend on how the
    // QColor keeps its channels.
    QTest::newRow("HSV colour") << QColor::fromHsv(0, 0, 255) << false;
}

void TestContrastColor::contrast()
{
    QFETCH(QColor, surface);
    QFETCH(bool, dark);
    QCOMPARE(isDarkSurface(surface), dark);
    QCOMPARE(contrastColor(surface), dark ? QColor(Qt::white) : QColor(Qt::black));
    QCOMPARE(settingsIconPath(surface), dark ? QStringLiteral(":/icon/settings-white") : QStringLiteral(":/icon/settings"));
}

void TestContrastColor::menuStyleIsApplied()
{
    QMenu menu;
    applyMenuStyle(&menu);
    // Only the beginning is pinned as literal text; the next comparison ties the rest to
    // menuStyleSheet().
    QVERIFY(menu.styleSheet().startsWith(QStringLiteral("QMenu {background-color:#404040;color:white;")));
    QCOMPARE(menu.styleSheet(), menuStyleSheet());
    applyMenuStyle(nullptr); // ignored, no crash
}

KAVADECK_TEST_MAIN(TestContrastColor)
#include "tst_contrastcolor.moc"
