/*
 * Drives a TimerDialog from outside and checks what it shows and returns. Each test builds its own
 * dialog, so no state passes between tests. Input goes in through setters or mouse clicks; results
 * are read back through targetTimes() and targetPads() and from the texts of child widgets. Those
 * widgets are found by type or object name, so renaming one in the dialog breaks the lookup at run
 * time, not when compiling.
 */
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTimeEdit>
#include <QToolButton>

#include "TestMain.h"
#include "app/Countdown.h"
#include "app/TimerDialog.h"

// The dialog that edits the countdown's targets: numbered rows, at most fifteen, times in row order.
class TestTimerDialog : public QObject
{
    Q_OBJECT
private slots:
    void startsWithOneRowAtTheNextMinute();
    void rowsStopAtFifteen();
    void removeTakesTheLastRow();
    void setAndReadTargets();
    void validateAccepts();
    void rowsNameTheirPads();

private:
    static QStringList rowLabels(TimerDialog &dialog);
    static QToolButton *button(TimerDialog &dialog, const char *name);
};

// Reads the labels from the row widgets in list order, so it reports what is displayed and not
// what the dialog stores. Without the list widget it returns an empty list.
QStringList TestTimerDialog::rowLabels(TimerDialog &dialog)
{
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("timerListWidget"));
    QStringList labels;
    for (int i = 0; list && i < list->count(); ++i) {
        QWidget *row = list->itemWidget(list->item(i));
        // Takes the first QLabel found in the row, so the number's label must stay the first one.
        // A placeholder text makes a missing widget show up in the comparison instead of crashing.
        auto *label = row ? row->findChild<QLabel *>() : nullptr;
        labels << (label ? label->text() : QStringLiteral("<no row widget>"));
    }
    return labels;
}

// Gives null when no tool button has that object name.
QToolButton *TestTimerDialog::button(TimerDialog &dialog, const char *name)
{
    return dialog.findChild<QToolButton *>(QLatin1String(name));
}

void TestTimerDialog::startsWithOneRowAtTheNextMinute()
{
    // The clock can move on while the dialog is built, so the expected time is taken on both sides
    // and either one passes.
    const QTime before = newTargetTime(QTime::currentTime());
    TimerDialog dialog;
    const QTime after = newTargetTime(QTime::currentTime());
    // The window title and the label inside differ in one capital letter, and both comparisons are
    // exact.
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Set Target times for countdown"));
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("windowTitleLabel"))->text(),
             QStringLiteral("Set target times for countdown"));
    QCOMPARE(rowLabels(dialog), QStringList({"TIMER 1"}));
    const QList<QTime> times = dialog.targetTimes();
    QCOMPARE(times.size(), 1);
    QVERIFY2(times.first() == before || times.first() == after, qPrintable(times.first().toString()));
    auto *edit = dialog.findChild<QTimeEdit *>();
    QVERIFY(edit);
    QCOMPARE(edit->displayFormat(), QStringLiteral("HH:mm:ss"));
}

void TestTimerDialog::rowsStopAtFifteen()
{
    TimerDialog dialog;
    QToolButton *add = button(dialog, "addTimerButton");
    QVERIFY(add);
    QCOMPARE(add->text(), QStringLiteral("+"));
    // The dialog already has one row, so 14 clicks fill it and the fifteenth must add nothing.
    for (int i = 0; i < 15; ++i)
        QTest::mouseClick(add, Qt::LeftButton);
    QStringList expected;
    for (int n = 1; n <= 15; ++n)
        expected << QStringLiteral("TIMER %1").arg(n);
    QCOMPARE(rowLabels(dialog), expected);
    QCOMPARE(dialog.targetTimes().size(), 15);
}

void TestTimerDialog::removeTakesTheLastRow()
{
    TimerDialog dialog;
    dialog.setTargetTimes({QTime(8, 0), QTime(9, 0), QTime(10, 0)});
    QToolButton *remove = button(dialog, "removeTimerButton");
    QCOMPARE(remove->text(), QStringLiteral("-"));
    QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(dialog.targetTimes(), QList<QTime>({QTime(8, 0), QTime(9, 0)}));
    // After the removal two rows are left, so the added one takes the number 3 again: numbers
    // follow position, with no gaps.
    QTest::mouseClick(button(dialog, "addTimerButton"), Qt::LeftButton);
    QCOMPARE(rowLabels(dialog), QStringList({"TIMER 1", "TIMER 2", "TIMER 3"}));
    // The first three presses empty the list and the last two must do nothing. The dialog may end
    // with no row at all.
    for (int i = 0; i < 5; ++i) // more presses than rows
        QTest::mouseClick(remove, Qt::LeftButton);
    QCOMPARE(rowLabels(dialog), QStringList());
    QCOMPARE(dialog.targetTimes(), QList<QTime>());
}

void TestTimerDialog::setAndReadTargets()
{
    TimerDialog dialog;
    // Unsorted, with a duplicate: taken as they are.
    const QList<QTime> times({QTime(10, 30, 15), QTime(9, 0), QTime(10, 30, 15)});
    // The given times replace the row the dialog starts with: three times make three rows, not
    // four.
    dialog.setTargetTimes(times);
    QCOMPARE(rowLabels(dialog), QStringList({"TIMER 1", "TIMER 2", "TIMER 3"}));
    QCOMPARE(dialog.targetTimes(), times);
    // An empty list clears every row and does not bring the starting row back.
    dialog.setTargetTimes({});
    QCOMPARE(rowLabels(dialog), QStringList());
    QCOMPARE(dialog.targetTimes(), QList<QTime>());
}

void TestTimerDialog::rowsNameTheirPads()
{
    TimerDialog dialog;
    dialog.setPadChoices({{QStringLiteral("News 1-1: opener"), CountdownPad{0, 0, 0}},
                          {QStringLiteral("News 2-3: jingle"), CountdownPad{0, 1, 2}}});
    // The third pad is no longer offered: kept by its cell.
    dialog.setTargetTimes({QTime(8, 0), QTime(9, 0), QTime(10, 0)},
                          {CountdownPad{0, 1, 2}, CountdownPad(), CountdownPad{3, 0, 4}});
    // A default CountdownPad means no pad and comes back as such.
    QCOMPARE(dialog.targetPads(), QList<CountdownPad>({CountdownPad{0, 1, 2}, CountdownPad(), CountdownPad{3, 0, 4}}));
    const QList<QComboBox *> boxes = dialog.findChildren<QComboBox *>(QStringLiteral("timerRowPad"));
    QCOMPARE(boxes.size(), 3);
    QCOMPARE(boxes.at(0)->currentText(), QStringLiteral("News 2-3: jingle"));
    QCOMPARE(boxes.at(1)->currentText(), QStringLiteral("No pad"));
    // Cells count from 0 and the text from 1, so {3, 0, 4} reads as board 4, 1-5.
    QCOMPARE(boxes.at(2)->currentText(), QStringLiteral("Board 4, 1-5"));

    // Chosen in the dialog, and a row added later offers the same pads.
    boxes.at(1)->setCurrentIndex(1);
    // Index 0 is "No pad", so index 1 chosen above is the first offered pad, {0, 0, 0}.
    dialog.addTimer();
    auto *added = dialog.findChildren<QComboBox *>(QStringLiteral("timerRowPad")).last();
    // "No pad" and the two offered pads; the cell kept for the third row is not offered to other
    // rows.
    QCOMPARE(added->count(), 3);
    QCOMPARE(dialog.targetPads(), QList<CountdownPad>({CountdownPad{0, 1, 2}, CountdownPad{0, 0, 0},
                                                       CountdownPad{3, 0, 4}, CountdownPad()}));
}

void TestTimerDialog::validateAccepts()
{
    TimerDialog dialog;
    QToolButton *validate = button(dialog, "validateTimerButton");
    QCOMPARE(validate->text(), QStringLiteral("Validate"));
    // Shown without blocking, so the click can follow. Unless it was visible first, the last check
    // would prove nothing.
    dialog.show();
    QTest::mouseClick(validate, Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.isVisible());
}

KAVADECK_TEST_MAIN(TestTimerDialog)
#include "tst_timerdialog.moc"
