/*
 * Opens the resources by the paths the program uses and checks their content, not just their
 * presence. The style sheet is compared as text, the SVG icons are rendered and their pixels
 * measured, and the application icon is checked by its signature and size. The tests share no
 * state; the icon test runs once for each name in its data table.
 */
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSvgRenderer>

#include "TestMain.h"

// The compiled-in resources: a missing or broken file here shows only as a blank button at run time.
class TestResources : public QObject
{
    Q_OBJECT
private slots:
    void styleSheetHoldsItsRules();
    void icons_data();
    void icons();
    void appIconIsASquarePng();
};

void TestResources::styleSheetHoldsItsRules()
{
    QFile file(QStringLiteral(":/style/style.css"));
    // Text mode turns CRLF line ends into "\n", which the multi-line matches below rely on.
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString css = QString::fromUtf8(file.readAll());
    // One opening brace per rule, and five rules are matched below. A rule added to the sheet
    // fails here until this test is extended.
    QCOMPARE(css.count(QLatin1Char('{')), 5);
    // The match is exact down to the line break and the four blanks of indentation, so
    // reformatting the sheet also breaks it.
    QVERIFY(css.contains(QStringLiteral("QToolButton[objectName=\"savePresetButton\"] {\n    image: url(:/icon/save);")));
    QVERIFY(css.contains(QStringLiteral(
        "QToolButton[objectName=\"AddColumnButton\"] QToolButton[objectName=\"AddRowButton\"] {\n    image: url(:/icon/add);")));
    QVERIFY(css.contains(QStringLiteral("QToolButton[objectName=\"AddTabButton\"] {\n    image: url(:/icon/new);")));
    QVERIFY(css.contains(QStringLiteral("QToolButton[objectName=\"CloseButton\"] {\n    image: url(:/icon/close);")));
    QVERIFY(css.contains(QStringLiteral(
        "QToolButton[objectName=\"RemoveColumnButton\"] QToolButton[objectName=\"RemoveRowButton\"] {\n    image: url(:/icon/remove);")));
}

void TestResources::icons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("white");
    // Resource names without a suffix. An icon that is missing from this list is not checked, so a
    // new one has to be added here or, if it is white, to the rows below.
    const char *dark[] = {"x", "loop", "plus", "save", "about", "minus", "cellswap-unlock", "preset-manager",
                          "desk-unlock", "expand-toolbar", "playlist-remove", "crossfade", "delete", "export",
                          "import", "duplicate", "edit-audio", "rename", "board-close", "color-picker",
                          "shortcut-remove", "desk-lock", "cellswap-lock", "settings", "playlist-add",
                          "shortcut", "view-log"};
    for (const char *name : dark)
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    QTest::newRow("settings-white") << QStringLiteral("settings-white") << true;
    QTest::newRow("loop-white") << QStringLiteral("loop-white") << true;
}

// Each icon is a valid 24 x 24 SVG that draws something, in its colour.
void TestResources::icons()
{
    QFETCH(QString, name);
    QFETCH(bool, white);
    const QString path = QStringLiteral(":/icon/") + name;
    QVERIFY2(QFile::exists(path), qPrintable(path));
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    QCOMPARE(renderer.defaultSize(), QSize(24, 24));

    // ARGB32 holds colour that is not premultiplied by alpha, so the lightness of a partly
    // transparent pixel is read as it was drawn.
    const QImage image = QIcon(path).pixmap(QSize(24, 24)).toImage().convertToFormat(QImage::Format_ARGB32);
    int drawn = 0;
    int wrongColour = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Skips the background and the soft edges left by antialiasing, where colour says
            // little.
            if (c.alpha() < 200)
                continue;
            ++drawn;
            // Lightness runs from 0 to 255. A white icon needs at least 200 and a dark one at most
            // 100, so a mid grey of 150 is wrong for both.
            if (white ? c.lightness() < 200 : c.lightness() > 100)
                ++wrongColour;
        }
    }
    // Without this an icon that renders blank would pass, as it has no pixel of the wrong colour.
    // At 24 x 24 there are 576 pixels, and 11 opaque ones are enough.
    QVERIFY2(drawn > 10, qPrintable(QStringLiteral("%1 opaque pixels").arg(drawn)));
    QCOMPARE(wrongColour, 0);
}

void TestResources::appIconIsASquarePng()
{
    QFile file(QStringLiteral(":/icon/app-icon"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Looks at the format's signature in the bytes themselves, since the resource name has no
    // suffix to tell it. The escape ends after 89 because P is not a hex digit.
    QVERIFY(file.peek(8).startsWith("\x89PNG"));
    const QImage image(QStringLiteral(":/icon/app-icon"));
    QVERIFY(!image.isNull());
    QCOMPARE(image.width(), image.height());
    QVERIFY(image.width() >= 64);
}

KAVADECK_TEST_MAIN(TestResources)
#include "tst_resources.moc"
