/*
 * Builds a fresh main window for every test and checks it from outside, finding its parts by
 * object name or type and reading their text, style and state. Menu entries are triggered and the
 * timer frame is clicked as a user would do it, while a PromptRecorder answers and counts the
 * dialogs that open. The countdown is driven partly by calling its tick with chosen times, so that
 * reaching a target needs no waiting. Renaming an object or rewording a label in the window
 * therefore breaks tests here.
 */
#include <algorithm>

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenu>
#include <QSettings>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "app/LoadProgressBar.h"
#include "app/MainWindow.h"
#include "app/TimerDialog.h"
#include "WavWriter.h"
#include "app/CountdownFlash.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "pads/LoadingStartRule.h"
#include "pads/LoudnessTarget.h"
#include "pads/SoundButton.h"

// The main window's frame: its widget tree, the settings menu, the clocks and the timer dialog flow.
class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void objectNames_data();
    void objectNames();
    void toolbarOrder();
    void windowAndStyle();
    void settingsMenuEntries();
    void locks_data();
    void locks();
    void closeEntryLeavesWindowOpen();
    void runningTimeShowsAtOnce();
    void timerDialogFlow_data();
    void timerDialogFlow();
    void onlyLeftClickOpensTimerDialog();
    void targetStartsItsPadAndFlashes();

private:
    kvdtest::Sandbox *m_sandbox = nullptr;
    MainWindow *m_window = nullptr;
    // Looks the button up anew on each call and uses it without a null check, so the window must
    // exist and its settings button must carry a menu.
    QMenu *settingsMenu() const { return m_window->findChild<QToolButton *>(QStringLiteral("settings"))->menu(); }
    QAction *entry(const QString &text) const;
};

// Runs before each test function and before each data row, so no row sees the locks, targets or
// boards of the one before. The sandbox comes first because the window has to be built inside its
// lifetime.
void TestMainWindow::init()
{
    m_sandbox = new kvdtest::Sandbox;
    m_window = new MainWindow;
}

// Takes things down in the reverse order of init, so that the sandbox outlives everything the
// window still does in its destructor.
void TestMainWindow::cleanup()
{
    delete m_window;
    m_window = nullptr;
    delete m_sandbox;
    m_sandbox = nullptr;
}

// Compares the whole text with the menu's top-level entries only and gives null when none matches,
// which callers check before they use it.
QAction *TestMainWindow::entry(const QString &text) const
{
    const auto actions = settingsMenu()->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The class name is tested with inherits, so a subclass passes as well. The tool tip column counts
// only for widgets; for the layouts it is left empty and not compared.
void TestMainWindow::objectNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("centralWidget") << "centralWidget" << "QWidget" << "";
    QTest::newRow("verticalLayout") << "verticalLayout" << "QVBoxLayout" << "";
    QTest::newRow("toolbarWidget") << "toolbarWidget" << "QWidget" << "";
    QTest::newRow("toolbarLayout") << "toolbarLayout" << "QHBoxLayout" << "";
    QTest::newRow("ProjectSelector") << "ProjectSelector" << "QComboBox" << "";
    QTest::newRow("presetManagerButton") << "presetManagerButton" << "QToolButton" << "Preset Manager";
    QTest::newRow("savePresetButton") << "savePresetButton" << "QToolButton" << "Save Preset";
    QTest::newRow("runningTimeLabel") << "runningTimeLabel" << "QLabel" << "Running Time";
    QTest::newRow("timerFrame") << "timerFrame" << "ClickableFrame" << "";
    QTest::newRow("horizontalLayoutTimer") << "horizontalLayoutTimer" << "QHBoxLayout" << "";
    QTest::newRow("timerTitleLabel") << "timerTitleLabel" << "QLabel" << "Target Time Timer";
    QTest::newRow("timerValueLabel") << "timerValueLabel" << "QLabel" << "Target Time Timer";
    QTest::newRow("expandToolbarButton") << "expandToolbarButton" << "QToolButton" << "Expand toolbar";
    QTest::newRow("viewLogButton") << "viewLogButton" << "QToolButton" << "View Log";
    QTest::newRow("aboutButton") << "aboutButton" << "QToolButton" << "About";
    QTest::newRow("settings") << "settings" << "QToolButton" << "Settings";
}

void TestMainWindow::objectNames()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, toolTip);
    // The board area and the level meter carry layouts of their own under the same names ("verticalLayout").
    QList<QObject *> found = m_window->findChildren<QObject *>(name);
    // Drops every match that has a BoardSelector or a Vumeter among its ancestors. The walk starts
    // at the parent and climbs to the top, because the namesake can sit several levels deep.
    // Without it "verticalLayout" would be found more than once and the size check below would
    // fail.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](QObject *object) {
                                   for (QObject *up = object->parent(); up; up = up->parent()) {
                                       if (up->inherits("BoardSelector") || up->inherits("Vumeter"))
                                           return true;
                                   }
                                   return false;
                               }),
                found.end());
    QCOMPARE(found.size(), 1);
    QVERIFY2(found.first()->inherits(className.toLatin1().constData()), found.first()->metaObject()->className());
    if (auto *widget = qobject_cast<QWidget *>(found.first())) {
        QCOMPARE(widget->toolTip(), toolTip);
        if (auto *button = qobject_cast<QToolButton *>(widget)) {
            QVERIFY(!button->icon().isNull());
            QCOMPARE(button->iconSize(), QSize(24, 24));
        }
    }
}

// Reads the toolbar from its layout, not from the widget tree, because only the layout knows the
// order and the spacers. A spacer is written with its width, so a changed gap fails the comparison
// just as a moved button does.
void TestMainWindow::toolbarOrder()
{
    auto *layout = m_window->findChild<QLayout *>(QStringLiteral("toolbarLayout"));
    QStringList items;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            items << item->widget()->objectName();
        else if (item->spacerItem())
            items << QStringLiteral("<spacer %1>").arg(item->spacerItem()->sizeHint().width());
    }
    QCOMPARE(items, QStringList({"ProjectSelector", "presetManagerButton", "savePresetButton", "stopAllButton",
                                 "runningTimeLabel", "timerFrame",
                                 "loadProgress", "<spacer 40>", "expandToolbarButton", "viewLogButton", "aboutButton",
                                 "<spacer 40>", "settings"}));
    // The load progress is there only while files are still to decode.
    auto *progress = m_window->findChild<LoadProgressBar *>(QStringLiteral("loadProgress"));
    QVERIFY(progress);
    QVERIFY(progress->isHidden());
    // The first number is what is still pending and the second the total, so 30 of 100 pending
    // shows as 70 done.
    progress->showProgress(30, 100);
    QVERIFY(!progress->isHidden());
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->value(), 70);
    QCOMPARE(progress->text(), QStringLiteral("Loading 70 / 100"));
    // A burst of reports (loads known from the cache) is drawn with the window's next paint, once, not
    // once for each report on the spot.
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Handles the paints left over from showing the window before the filter goes in; otherwise
    // they would be counted as if the reports had caused them.
    QCoreApplication::processEvents();
    struct PaintCount : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The comparison adds 1 for a paint and 0 for any other event. Returning false lets
            // each event go on to the progress bar.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counted;
    progress->installEventFilter(&counted);
    // Sends 29 reports, from 29 pending down to 1, without returning to the event loop. The value
    // must be up to date at once (100 - 1 = 99) while no paint has happened yet.
    for (int pending = 29; pending > 0; --pending)
        progress->showProgress(pending, 100);
    QCOMPARE(counted.paints, 0);
    QCOMPARE(progress->value(), 99);
    QTRY_VERIFY(counted.paints > 0);
    // A few paints are allowed, since the window system may ask for some of its own; 29 would mean
    // one for each report.
    QVERIFY(counted.paints < 5);
    progress->removeEventFilter(&counted);
    // Zero of zero is the idle state and hides the bar again.
    progress->showProgress(0, 0);
    QVERIFY(progress->isHidden());
    QCOMPARE(layout->spacing(), 6);
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));

    auto *vertical = m_window->findChild<QLayout *>(QStringLiteral("verticalLayout"));
    QCOMPARE(vertical->itemAt(0)->widget()->objectName(), QStringLiteral("toolbarWidget"));
    QCOMPARE(vertical->contentsMargins(), QMargins(9, 9, 9, 9));
    auto *timerLayout = m_window->findChild<QLayout *>(QStringLiteral("horizontalLayoutTimer"));
    QCOMPARE(timerLayout->itemAt(0)->widget()->objectName(), QStringLiteral("timerTitleLabel"));
    QCOMPARE(timerLayout->itemAt(1)->widget()->objectName(), QStringLiteral("timerValueLabel"));
    QCOMPARE(timerLayout->contentsMargins(), QMargins(6, 2, 6, 2));
}

void TestMainWindow::windowAndStyle()
{
    QCOMPARE(m_window->objectName(), QStringLiteral("MainWindow"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Kavadeck"));
    // 900 x 600, or wider where the toolbar needs it: no item of it is squeezed below its size.
    QCOMPARE(m_window->height(), 600);
    // The size hint depends on the fonts and style of the machine, so the expected width is worked
    // out here and not fixed at 900.
    QCOMPARE(m_window->width(), std::max(900, m_window->sizeHint().width()));
    auto *clock = m_window->findChild<QLabel *>(QStringLiteral("runningTimeLabel"));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // The label has its real width only after the window was shown and laid out, which is why this
    // check comes after the wait.
    QVERIFY(clock->width() >= clock->sizeHint().width());
    QVERIFY(!m_window->windowIcon().isNull());
    // The style rules reach the toolbar's buttons, and the boards stay out of every style sheet.
    QVERIFY(m_window->findChild<QWidget *>(QStringLiteral("toolbarWidget"))
                ->styleSheet()
                .contains(QStringLiteral("QToolButton[objectName=\"savePresetButton\"]")));
    // A style sheet on the application would reach each widget, the boards included, so the rules
    // have to sit on the toolbar itself.
    QVERIFY(qApp->styleSheet().isEmpty());

    auto *settings = m_window->findChild<QToolButton *>(QStringLiteral("settings"));
    QCOMPARE(settings->popupMode(), QToolButton::InstantPopup);
    QCOMPARE(settings->styleSheet(), QStringLiteral("QToolButton::menu-indicator {image: none;}"));
    auto *frame = m_window->findChild<QFrame *>(QStringLiteral("timerFrame"));
    QCOMPARE(frame->frameShape(), QFrame::StyledPanel);
    QCOMPARE(frame->frameShadow(), QFrame::Raised);
    QCOMPARE(frame->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(frame->styleSheet().startsWith(QStringLiteral("QFrame {background-color:#202020;")));
    auto *title = m_window->findChild<QLabel *>(QStringLiteral("timerTitleLabel"));
    auto *value = m_window->findChild<QLabel *>(QStringLiteral("timerValueLabel"));
    QCOMPARE(title->text(), QStringLiteral("Target Time"));
    // The zeros are the value before any tick. Once a tick runs with no targets the label shows
    // dashes instead, as timerDialogFlow checks.
    QCOMPARE(value->text(), QStringLiteral("00:00:00"));
    QVERIFY(value->styleSheet().contains(QStringLiteral("color:#3399ff")));
    QVERIFY(title->styleSheet().contains(QStringLiteral("color:#d0d0d0")));

    // No project is current and the countdown waits for the timer dialog.
    QVERIFY(m_window->currentProjectName().isEmpty());
    auto *countdown = m_window->findChild<QTimer *>(QStringLiteral("countdownTimer"));
    QVERIFY(countdown);
    QVERIFY(!countdown->isActive());
}

// Writes the menu as one list of strings, with "-" for a separator and a box for entries that can
// be checked, so that order, grouping and first state are compared in one go. The second half
// triggers two settings and checks that each one takes effect and can be undone.
void TestMainWindow::settingsMenuEntries()
{
    QStringList entries;
    const auto actions = settingsMenu()->actions();
    for (QAction *action : actions) {
        if (action->isSeparator())
            entries << QStringLiteral("-");
        else
            entries << action->text() + (action->isCheckable() ? (action->isChecked() ? " [x]" : " [ ]") : "");
    }
    QCOMPARE(entries, QStringList({"Show Vumeter", "-", "Lock Desk [ ]", "Lock Pad Swap [ ]", "Lock Tab Swap [ ]", "-",
                                   "Stop All Fade Time...", "-", "Open KVD Storage Folder", "Open the last project at start [x]",
                                   "Refuse to start a pad still loading [ ]", "-",
                                   "MIDI Settings...", "Remote Control Settings...", "Audio Settings...", "Normalize loudness",
                                   "Manage Audio Editor", "Close", "-"}));
    // The project's loudness target: off, or one of four targets, one at a time.
    QMenu *normalize = settingsMenu()->findChild<QMenu *>(QStringLiteral("normalizeLoudnessMenu"));
    QVERIFY(normalize);
    QStringList targets;
    for (QAction *action : normalize->actions())
        targets << action->text() + (action->isChecked() ? " [x]" : " [ ]");
    QCOMPARE(targets, QStringList({"Off [x]", "-23 LUFS [ ]", "-18 LUFS [ ]", "-16 LUFS [ ]", "-14 LUFS [ ]"}));
    // Index 2 is the -18 LUFS entry. The next checks need both sides: the value has to reach
    // LoudnessTarget, and "Off" has to lose its mark, as only one entry may be checked.
    normalize->actions().at(2)->trigger();
    QCOMPARE(LoudnessTarget::instance()->lufs(), -18.0);
    QVERIFY(normalize->actions().at(2)->isChecked());
    QVERIFY(!normalize->actions().at(0)->isChecked());
    // Not-a-number stands for "no target". The change is made on the shared object and not through
    // the menu, so the later check of "Off" shows that the menu follows it.
    LoudnessTarget::instance()->setLufs(qQNaN()); // as a project without the setting loads

    // The refusal of pads still loading is the desk's own setting: off at first, kept for the next start.
    QAction *refuse = settingsMenu()->findChild<QAction *>(QStringLiteral("refuseLoadingAction"));
    QVERIFY(refuse);
    refuse->trigger();
    QVERIFY(LoadingStartRule::refuses());
    // Read through a new QSettings, which shows that the choice was stored and does not live in
    // the rule object alone.
    QCOMPARE(QSettings().value(QStringLiteral("Pads/RefuseWhileLoading")).toBool(), true);
    {
        // A second window stands in for the next start: its entry must come up checked from the
        // stored value. The block ends its life before the setting is switched back.
        MainWindow next;
        QAction *again = next.findChild<QToolButton *>(QStringLiteral("settings"))->menu()->findChild<QAction *>(
            QStringLiteral("refuseLoadingAction"));
        QVERIFY(again && again->isChecked());
    }
    refuse->trigger();
    QVERIFY(!LoadingStartRule::refuses());
    QCOMPARE(QSettings().value(QStringLiteral("Pads/RefuseWhileLoading")).toBool(), false);
    QVERIFY(normalize->actions().at(0)->isChecked());
    QVERIFY(!m_window->deskLocked());
    QVERIFY(!m_window->padSwapLocked());
    QVERIFY(!m_window->tabSwapLocked());
}

// The number in `which` is the position in the list of flags that the test builds, so the two
// orders must stay the same.
void TestMainWindow::locks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("which"); // 0 desk, 1 pad swap, 2 tab swap
    QTest::newRow("desk") << "Lock Desk" << 0;
    QTest::newRow("pad swap") << "Lock Pad Swap" << 1;
    QTest::newRow("tab swap") << "Lock Tab Swap" << 2;
}

void TestMainWindow::locks()
{
    QFETCH(QString, text);
    QFETCH(int, which);
    // Reads all three locks together, so that an entry that also switches a neighbouring lock is
    // caught.
    const auto flags = [this] {
        return QList<bool>({m_window->deskLocked(), m_window->padSwapLocked(), m_window->tabSwapLocked()});
    };
    QAction *action = entry(text);
    QVERIFY(action);
    action->trigger();
    QList<bool> expected({false, false, false});
    expected[which] = true;
    QCOMPARE(flags(), expected);
    // Unlocks by setChecked, which emits toggled but not triggered. The lock must therefore follow
    // the entry's checked state, however it was changed.
    action->setChecked(false);
    QCOMPARE(flags(), QList<bool>({false, false, false}));
}

void TestMainWindow::closeEntryLeavesWindowOpen()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QMenu *menu = settingsMenu();
    // popup returns at once, whereas exec would block here until the menu was closed.
    menu->popup(m_window->mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), 2000);
    QAction *close = entry(QStringLiteral("Close"));
    QVERIFY(close);
    close->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), 2000);
    QVERIFY(m_window->isVisible());
}

void TestMainWindow::runningTimeShowsAtOnce()
{
    auto *label = m_window->findChild<QLabel *>(QStringLiteral("runningTimeLabel"));
    const QTime shown = QTime::fromString(label->text(), QStringLiteral("HH:mm:ss"));
    QVERIFY2(shown.isValid(), qPrintable(label->text()));
    int drift = std::abs(shown.secsTo(QTime::currentTime()));
    // Takes the shorter way round the day. With 23:59:59 shown and 00:00:01 read, the distance is
    // 86398 s, and 86400 - 86398 gives the true drift of 2 s.
    drift = std::min(drift, 86400 - drift); // across midnight
    QVERIFY2(drift <= 2, qPrintable(label->text()));
    QVERIFY(label->styleSheet().contains(QStringLiteral("color: #ff0000")));
    auto *running = m_window->findChild<QTimer *>(QStringLiteral("runningTimer"));
    QVERIFY(running && running->isActive());
    QCOMPARE(running->interval(), 1000);
}

void TestMainWindow::timerDialogFlow_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted: targets replaced") << true;
    QTest::newRow("cancelled: targets kept") << false;
}

// Opens the timer dialog with a click on the frame and answers it from the queued callback, once
// by accepting and once by rejecting. The countdown timer must run afterwards in both cases; only
// the targets differ.
void TestMainWindow::timerDialogFlow()
{
    QFETCH(bool, accept);
    const QList<QTime> previous({QTime(23, 59, 0)});
    m_window->setCountdownTargets(previous);

    kvdtest::PromptRecorder prompts;
    QObject *parent = nullptr;
    // The callback has to be queued before the click, because it runs while the click is still
    // being handled. It writes to `parent`, which is compared only after the dialog is done.
    prompts.dialog([&](QDialog *dialog) {
        parent = dialog->parent();
        auto *timers = qobject_cast<TimerDialog *>(dialog);
        QVERIFY(timers);
        QCOMPARE(timers->targetTimes(), previous); // opened with the current targets
        timers->setTargetTimes({QTime(23, 59, 58), QTime(23, 59, 59)});
        if (accept)
            timers->validateTimer();
        else
            timers->reject();
    });
    QTest::mouseClick(m_window->findChild<QWidget *>(QStringLiteral("timerFrame")), Qt::LeftButton);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Dialog);
    QCOMPARE(parent, m_window);

    const QList<QTime> expected = accept ? QList<QTime>({QTime(23, 59, 58), QTime(23, 59, 59)}) : previous;
    QCOMPARE(m_window->countdownTargets(), expected);
    auto *countdown = m_window->findChild<QTimer *>(QStringLiteral("countdownTimer"));
    QVERIFY(countdown->isActive());
    QCOMPARE(countdown->interval(), 1000);

    // The next tick shows the nearest target (unless the test runs in the day's last minute).
    m_window->updateCountdownTimers();
    auto *title = m_window->findChild<QLabel *>(QStringLiteral("timerTitleLabel"));
    // This tick uses the real clock. The cancelled row's target is 23:59:00, so stopping the check
    // at 23:58:50 leaves ten seconds in which that target is certain to be still ahead.
    if (QTime::currentTime() < QTime(23, 58, 50))
        QCOMPARE(title->text(), QStringLiteral("Next : ") + expected.first().toString(QStringLiteral("HH:mm:ss")));
    // With an empty list the next tick must put back the neutral title and dashes, without leaving
    // the last target on show.
    m_window->setCountdownTargets({});
    m_window->updateCountdownTimers();
    QCOMPARE(title->text(), QStringLiteral("Target Time"));
    QCOMPARE(m_window->findChild<QLabel *>(QStringLiteral("timerValueLabel"))->text(), QStringLiteral("--:--:--"));
}

// Follows three targets through their ticks: one with a loaded pad, one with an empty cell and one
// without a pad. Pads belong to targets by position in the list, so a reached target must take its
// pad entry away with it, or the ones behind would slip to the wrong target.
void TestMainWindow::targetStartsItsPadAndFlashes()
{
    auto *boards = m_window->findChild<BoardSelector *>();
    boards->addBoard(QStringLiteral("News"));
    boards->boardAt(0)->ensureGridSize(2, 2);
    SoundButton *jingle = boards->boardAt(0)->buttonAt(1, 0);
    const QString file = m_sandbox->appData() + QStringLiteral("/jingle.wav");
    // The tone lasts 3000 ms. The ticks below follow each other without waiting, so it is still
    // sounding when the last target is reached.
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 3000)));
    jingle->setSource(file);

    // The clock is given: the countdown's "now" is 11:59:58 and then 12:00:00.
    const QDate today = QDate::currentDate();
    m_window->setCountdownTargets({QTime(12, 0, 0), QTime(12, 0, 30), QTime(12, 1, 0)});
    // The numbers are board, row and column: {0, 1, 0} is the cell filled above. There are two
    // pads for three targets, so 12:01:00 has none.
    m_window->setCountdownPads({CountdownPad{0, 1, 0}, CountdownPad{0, 0, 1}}); // the second: an empty cell
    auto *value = m_window->findChild<QLabel *>(QStringLiteral("timerValueLabel"));
    auto *flash = m_window->findChild<CountdownFlash *>(QStringLiteral("countdownFlash"));
    QVERIFY(flash);

    m_window->tickCountdown(QDateTime(today, QTime(11, 59, 58)));
    QCOMPARE(value->text(), QStringLiteral("00:00:02"));
    QVERIFY(!jingle->isPlaying());
    QVERIFY(!flash->isFlashing());

    m_window->tickCountdown(QDateTime(today, QTime(12, 0, 0)));
    QCOMPARE(value->text(), QStringLiteral("00:00:00"));
    QVERIFY(jingle->isPlaying()); // at that second
    QVERIFY(flash->isFlashing());
    QVERIFY(flash->isLit());
    // Both lists have lost their first entry, so the empty cell {0, 0, 1} now stands first, beside
    // 12:00:30.
    QCOMPARE(m_window->countdownTargets(), QList<QTime>({QTime(12, 0, 30), QTime(12, 1, 0)}));
    QCOMPARE(m_window->countdownPads(), QList<CountdownPad>({CountdownPad{0, 0, 1}}));

    // A target whose cell holds no file starts nothing, and the one without a pad only flashes.
    m_window->tickCountdown(QDateTime(today, QTime(12, 0, 30)));
    QVERIFY(flash->isFlashing());
    QCOMPARE(m_window->countdownPads(), QList<CountdownPad>());
    m_window->tickCountdown(QDateTime(today, QTime(12, 1, 0)));
    QVERIFY(jingle->isPlaying()); // a target never stops a pad that sounds

    // It flashes for 10 s, then looks as before.
    const QString plain = QStringLiteral("QFrame {background-color:#202020;border:2px solid #555555;border-radius:6px;}");
    // The limit leaves 5 s to spare over the 10 s of flashing, for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!flash->isFlashing(), 15000);
    // Compares the whole style sheet, so a colour or border left over from the flash is noticed.
    QCOMPARE(m_window->findChild<QWidget *>(QStringLiteral("timerFrame"))->styleSheet(), plain);
}

void TestMainWindow::onlyLeftClickOpensTimerDialog()
{
    kvdtest::PromptRecorder prompts;
    QWidget *frame = m_window->findChild<QWidget *>(QStringLiteral("timerFrame"));
    QTest::mouseClick(frame, Qt::RightButton);
    QTest::mouseClick(frame, Qt::MiddleButton);
    QCOMPARE(prompts.count(), 0);
    // The timer starts once the dialog has been opened, so an idle timer is a second sign that the
    // two clicks did nothing.
    QVERIFY(!m_window->findChild<QTimer *>(QStringLiteral("countdownTimer"))->isActive());
    // A press on a label inside the frame reaches the frame as well.
    QTest::mouseClick(m_window->findChild<QWidget *>(QStringLiteral("timerValueLabel")), Qt::LeftButton);
    QCOMPARE(prompts.count(), 1);
}

KAVADECK_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
