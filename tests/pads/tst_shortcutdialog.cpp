/*
 * Drives a ShortcutDialog with simulated key presses and a close, then reads key() and result() to
 * see what it stored. A new dialog is built for each test and each data row, so no captured key
 * carries over. Qt Test fills the table from keyPress_data() and then runs keyPress() once per
 * row. Key_unknown is the value expected while nothing has been captured.
 */
#include <QLabel>

#include "TestMain.h"
#include "pads/ShortcutDialog.h"

// The key capture of a pad's shortcut: bare keys are taken, keys with a modifier leave the dialog open.
class TestShortcutDialog : public QObject
{
    Q_OBJECT
private slots:
    void form();
    void keyPress_data();
    void keyPress();
    void closingWithoutAKeyRejects();
};

void TestShortcutDialog::form()
{
    ShortcutDialog dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Assign shortcut"));
    QCOMPARE(dialog.size(), QSize(200, 130));
    // Equal minimum and maximum sizes mean the user cannot resize the dialog.
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    auto *text = dialog.findChild<QLabel *>(QStringLiteral("textLabel"));
    QVERIFY(text);
    QCOMPARE(text->text(), QStringLiteral("Press a keyboard key\nto assign shortcut."));
    QCOMPARE(dialog.key(), int(Qt::Key_unknown));
}

void TestShortcutDialog::keyPress_data()
{
    // Column names and types must match the QFETCH calls in keyPress(), so the Qt enums travel as
    // int and are cast back there.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("captured");
    QTest::newRow("A") << int(Qt::Key_A) << int(Qt::NoModifier) << true;
    // QDialog by itself rejects on Escape and may click a default button on Return; these rows
    // require both to be captured as ordinary keys.
    QTest::newRow("Escape") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true;
    QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier) << true;
    QTest::newRow("F5") << int(Qt::Key_F5) << int(Qt::NoModifier) << true;
    QTest::newRow("7") << int(Qt::Key_7) << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+A") << int(Qt::Key_A) << int(Qt::ShiftModifier) << false;
    QTest::newRow("Ctrl+Return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << false;
    QTest::newRow("Alt+Escape") << int(Qt::Key_Escape) << int(Qt::AltModifier) << false;
}

void TestShortcutDialog::keyPress()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, captured);
    ShortcutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::keyClick(&dialog, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (captured) {
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.key(), key);
    } else {
        // A new QDialog's result() already equals Rejected, so visibility is what shows that
        // Shift+A, for example, did not close it.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.key(), int(Qt::Key_unknown));
        // Still listening: a bare key afterwards is taken.
        QTest::keyClick(&dialog, Qt::Key_B);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.key(), int(Qt::Key_B));
    }
}

void TestShortcutDialog::closingWithoutAKeyRejects()
{
    ShortcutDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // QDialog turns a close into reject() only while it is visible, hence the show and wait first.
    dialog.close();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(dialog.key(), int(Qt::Key_unknown));
}

KAVADECK_TEST_MAIN(TestShortcutDialog)
#include "tst_shortcutdialog.moc"
