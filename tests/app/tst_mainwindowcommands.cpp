/*
 * Drives the main window's commands from end to end: closing and saving, the three locks, the
 * toolbar and meter switches, the log viewer, the show check, the restored start and the project
 * manager. Answers to dialogs are queued in a PromptRecorder before the action that opens them and
 * are used in that order, while its count shows that no further dialog came up. Results are read
 * from the files in the sandbox's folders, from the window's widgets and, for loads, from the
 * messages the program logs. Each test gets its own window, shown and exposed before it starts.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QFrame>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>

#include <functional>
#include <memory>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "WavWriter.h"
#include "app/ClickableFrame.h"
#include "app/MainWindow.h"
#include "boards/BoardSelector.h"
#include "boards/KVDTabBar.h"
#include "boards/KVDTabWidget.h"
#include "boards/SoundBoard.h"
#include "log/LogMaker.h"
#include "pads/PadRegistry.h"
#include "pads/SoundButton.h"
#include "pads/Vumeter.h"

namespace {

// The text a button shows: "&&" is a literal ampersand, a single "&" only marks the mnemonic.
QString shownText(const QAbstractButton *button)
{
    QString shown;
    const QString text = button->text();
    for (int i = 0; i < text.size(); ++i) {
        // Skips the marker and takes the character after it, whatever that is; this is what turns
        // a doubled ampersand into one. An ampersand at the very end has nothing to mark and is
        // kept.
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        shown += text.at(i);
    }
    return shown;
}

// Finds a button of the box by its shown text, since the close box is built with custom buttons
// that have no standard code to ask for. Gives null when no button matches.
QAbstractButton *buttonShowing(QMessageBox *box, const QString &text)
{
    const QList<QAbstractButton *> buttons = box->buttons();
    for (QAbstractButton *button : buttons) {
        if (shownText(button) == text)
            return button;
    }
    return nullptr;
}

// Counts the load flow's ">>> loadPreset:" lines while it lives.
class LoadCounter
{
public:
    LoadCounter()
    {
        // Starts from zero for each counter, as the static count outlives the object that used it
        // before.
        s_count = 0;
        s_previous = qInstallMessageHandler(&LoadCounter::handle);
    }
    ~LoadCounter() { qInstallMessageHandler(s_previous); }
    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.startsWith(QLatin1String(">>> loadPreset:")))
            ++s_count;
        // Passes each message on, so that the test's own output and checks on messages keep
        // working while the counter is in place.
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline int s_count = 0;
    static inline QtMessageHandler s_previous = nullptr;
};

// Stands in for the desktop's file manager.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by its name, so the slot must stay invokable and keep its single
    // URL argument.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// The main window's commands: the close confirmation, the locks, the toolbar and meter switches, the
// about box, the log viewer, the storage folder and the project manager's hand-back.
class TestMainWindowCommands : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void closeConfirmationOffersThreeButtons();
    void closeKeptOpen_data();
    void closeKeptOpen();
    void exitWithoutSavingCloses();
    void saveAndExitWithoutProjectClosesEvenWhenSaveIsCancelled();
    void saveAndExitSavesTheLoadedProject();
    void saveAndExitKeepsTheWindowWhenTheLoadedProjectCannotBeWritten();
    void saveAndExitKeepsTheWindowWhenTheNewProjectCannotBeWritten();

    void deskLockDisablesAllButSettings();
    void tabSwapLockKeepsTabsInPlace();
    void padSwapLockRefusesPadDropsOnly();
    void expandToolbarTwiceRestores();
    void vumeterEntryTogglesMeterAndText();
    void aboutNamesProgramAndVersion();
    void viewLogOpensAWindowBesideTheShow();
    void showCheckAfterTheLoad();
    void startsWhereTheShowWas_data();
    void startsWhereTheShowWas();
    void storageFolderOpensTheDataFolder();

    void presetManagerHandBack_data();
    void presetManagerHandBack();


private:
    QAction *menuEntry(const QString &text) const;
    QString writeProject(const QString &folder, const QString &name) const;
    QMap<QString, QByteArray> presetFiles() const;

    kvdtest::Sandbox *m_sandbox = nullptr;
    MainWindow *m_window = nullptr;
};

// The tests close the only visible window again and again. With the default setting Qt would take
// that as the end of the program and quit in the middle of the run.
void TestMainWindowCommands::initTestCase()
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

// Waits until the window is really on screen, because the tests below check visibility, geometry
// and mouse input, which mean little before that.
void TestMainWindowCommands::init()
{
    m_sandbox = new kvdtest::Sandbox;
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindowCommands::cleanup()
{
    {
        // Whatever a test left open, the window goes without asking.
        kvdtest::PromptRecorder prompts;
        // Answers the close box only if that is the dialog shown; for another dialog the lookup
        // gives null and nothing is clicked.
        prompts.dialog([](QDialog *d) {
            auto *box = qobject_cast<QMessageBox *>(d);
            if (QAbstractButton *exit = box ? buttonShowing(box, QStringLiteral("Exit without saving")) : nullptr)
                exit->click();
        });
        delete m_window;
        // The inner block ends here, so the recorder outlives the window and is gone before the
        // sandbox is deleted.
        m_window = nullptr;
    }
    delete m_sandbox;
    m_sandbox = nullptr;
}

// Searches by the text shown at this moment. An entry that renames itself, such as "Show Vumeter",
// is no longer found under its old text, so tests that toggle it keep the pointer.
QAction *TestMainWindowCommands::menuEntry(const QString &text) const
{
    auto *settings = m_window->findChild<QToolButton *>(QStringLiteral("settings"));
    if (!settings || !settings->menu())
        return nullptr;
    const QList<QAction *> actions = settings->menu()->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// A project file as the program writes it (an empty project), named `name` in `folder`.
QString TestMainWindowCommands::writeProject(const QString &folder, const QString &name) const
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name);
    MainWindow writer;
    return writer.saveProjectFile(path) ? path : QString();
}

// Takes a picture of the projects folder, names with full contents. Two of these compared with
// each other reveal a new, a missing or a changed file at once. Folders are left out.
QMap<QString, QByteArray> TestMainWindowCommands::presetFiles() const
{
    QMap<QString, QByteArray> files;
    const QDir folder(m_sandbox->presetsFolder());
    const QStringList names = folder.entryList(QDir::Files);
    for (const QString &name : names) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            files.insert(name, file.readAll());
    }
    return files;
}

// Opens the box by closing the window and reads everything inside the callback, because the box
// exists only while close() is running. The callback clicks nothing, which must count as "stay
// open", so close() returns false.
void TestMainWindowCommands::closeConfirmationOffersThreeButtons()
{
    kvdtest::PromptRecorder prompts;
    QStringList shown;
    QString defaultButton, escapeButton;
    QMessageBox::ButtonRole saveRole = QMessageBox::InvalidRole, exitRole = QMessageBox::InvalidRole,
                            cancelRole = QMessageBox::InvalidRole;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    prompts.dialog([&](QDialog *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        QVERIFY(box);
        icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            shown << shownText(button);
        defaultButton = box->defaultButton() ? shownText(box->defaultButton()) : QString();
        escapeButton = box->escapeButton() ? shownText(box->escapeButton()) : QString();
        saveRole = box->buttonRole(buttonShowing(box, QStringLiteral("Save & Exit")));
        exitRole = box->buttonRole(buttonShowing(box, QStringLiteral("Exit without saving")));
        cancelRole = box->buttonRole(buttonShowing(box, QStringLiteral("Cancel")));
    });
    QVERIFY(!m_window->close());

    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::MessageBox);
    QCOMPARE(prompts.last().parent, m_window);
    QCOMPARE(prompts.last().title, QStringLiteral("Quit Kavadeck"));
    QCOMPARE(prompts.last().text, QStringLiteral("Do you really want to quit Kavadeck ?"));
    QCOMPARE(icon, QMessageBox::Question);
    // The order of the buttons differs between platforms, so the texts are sorted before they are
    // compared.
    shown.sort();
    QCOMPARE(shown, (QStringList{"Cancel", "Exit without saving", "Save & Exit"}));
    QCOMPARE(saveRole, QMessageBox::AcceptRole);
    QCOMPARE(exitRole, QMessageBox::DestructiveRole);
    QCOMPARE(cancelRole, QMessageBox::RejectRole);
    QCOMPARE(defaultButton, QStringLiteral("Cancel"));
    QCOMPARE(escapeButton, QStringLiteral("Cancel"));
}

void TestMainWindowCommands::closeKeptOpen_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "cancel";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("the box's close button") << "close";
    QTest::newRow("no answer") << "none";
}

// Tries four ways to leave the box without choosing an exit. The project file written first is
// there to be watched: the folder must hold exactly the same bytes afterwards, so no row may save
// anything.
void TestMainWindowCommands::closeKeptOpen()
{
    QFETCH(QString, how);
    QVERIFY(!writeProject(m_sandbox->presetsFolder(), QStringLiteral("Show.kvd")).isEmpty());
    const auto before = presetFiles();

    kvdtest::PromptRecorder prompts;
    prompts.dialog([how](QDialog *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        if (how == QLatin1String("cancel")) {
            buttonShowing(box, QStringLiteral("Cancel"))->click();
        } else if (how == QLatin1String("escape")) {
            // The box is shown first, so that the key press and, in the other branch, the close
            // request act on a visible window.
            box->show();
            QTest::keyClick(box, Qt::Key_Escape);
        } else if (how == QLatin1String("close")) {
            box->show();
            box->close();
        }
    });
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(prompts.count(), 1); // no save dialog, no message after the box
    QCOMPARE(presetFiles(), before);
}

void TestMainWindowCommands::exitWithoutSavingCloses()
{
    kvdtest::PromptRecorder prompts;
    prompts.dialog([](QDialog *d) {
        buttonShowing(qobject_cast<QMessageBox *>(d), QStringLiteral("Exit without saving"))->click();
    });
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(prompts.count(), 1);
    QVERIFY(presetFiles().isEmpty());
}

// Needs two answers in this order: the close box, then the save dialog that opens because no
// project is loaded. Cancelling that dialog does not stop the exit, unlike a save that was tried
// and failed, which the two tests on unwritable projects cover.
void TestMainWindowCommands::saveAndExitWithoutProjectClosesEvenWhenSaveIsCancelled()
{
    kvdtest::PromptRecorder prompts;
    QString saveDialog;
    prompts.dialog([](QDialog *d) {
        buttonShowing(qobject_cast<QMessageBox *>(d), QStringLiteral("Save & Exit"))->click();
    });
    prompts.dialog([&saveDialog](QDialog *d) {
        saveDialog = d->objectName();
        d->reject();
    });
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(saveDialog, QStringLiteral("SavePresetDialog"));
    QVERIFY(presetFiles().isEmpty());
}

// With a project loaded, saving needs no name, so the close box is the only dialog. The project
// has not been changed since it was written, so its contents could not prove the save; the file's
// time has to.
void TestMainWindowCommands::saveAndExitSavesTheLoadedProject()
{
    const QString path = writeProject(m_sandbox->presetsFolder(), QStringLiteral("Show.kvd"));
    QVERIFY(!path.isEmpty());
    m_window->refreshProjectList();
    m_window->loadPreset(QStringLiteral("Show.kvd"));
    QCOMPARE(m_window->currentProjectName(), QStringLiteral("Show.kvd"));

    // Puts the file a day back. A save right after the first write could otherwise carry nearly
    // the same time and not be told from no save at all.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        QFile file(path);
        // Setting a file time needs an open file. ReadWrite leaves the contents alone, where
        // WriteOnly would empty the file. The block closes it again before the window writes to
        // it.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }

    kvdtest::PromptRecorder prompts;
    prompts.dialog([](QDialog *d) {
        buttonShowing(qobject_cast<QMessageBox *>(d), QStringLiteral("Save & Exit"))->click();
    });
    QVERIFY(m_window->close());
    // The save went well and the window closes: no further box to answer on the way out.
    QCOMPARE(prompts.count(), 1);
    // The 60 s allow for a file system that stores times coarsely; a real save lands about a day
    // later than `old`.
    QVERIFY(QFileInfo(path).lastModified() > old.addSecs(60));
}

// Three dialogs in a row: the close box, the save dialog with a name that cannot be written, and
// the warning. After a failed write the window must stay, as closing would lose the work the user
// asked to keep.
void TestMainWindowCommands::saveAndExitKeepsTheWindowWhenTheNewProjectCannotBeWritten()
{
    kvdtest::PromptRecorder prompts;
    // A folder where the new project's file would go: the save dialog's name cannot be written.
    const QString blocked = QDir(m_sandbox->presetsFolder()).filePath(QStringLiteral("Show.kvd"));
    QVERIFY(QDir().mkpath(blocked));
    prompts.dialog([](QDialog *d) {
        buttonShowing(qobject_cast<QMessageBox *>(d), QStringLiteral("Save & Exit"))->click();
    });
    prompts.dialog([](QDialog *d) {
        // Types the bare name; the program adds the suffix, which is why the folder in the way is
        // called "Show.kvd".
        d->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("Show"));
        // Calls the slot by name on the plain dialog pointer, so the test needs neither the
        // dialog's class nor its button.
        QMetaObject::invokeMethod(d, "validatePresetName");
    });
    prompts.button(QMessageBox::Ok);
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(prompts.count(), 3);
    QCOMPARE(prompts.requests().at(1).title, QStringLiteral("Save Preset"));
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().text, QStringLiteral("Unable to save preset:\n") + blocked);
}

// The same failure for a project that already has a file. No name is asked for, so there are two
// dialogs and not three.
void TestMainWindowCommands::saveAndExitKeepsTheWindowWhenTheLoadedProjectCannotBeWritten()
{
    const QString path = writeProject(m_sandbox->presetsFolder(), QStringLiteral("Show.kvd"));
    QVERIFY(!path.isEmpty());
    m_window->refreshProjectList();
    m_window->loadPreset(QStringLiteral("Show.kvd"));
    QCOMPARE(m_window->currentProjectName(), QStringLiteral("Show.kvd"));
    // A folder where the file was: the save cannot write it.
    QVERIFY(QFile::remove(path));
    // The loaded project's own path becomes a folder. This makes the write fail on any platform,
    // without relying on file permissions.
    QVERIFY(QDir().mkpath(path));

    kvdtest::PromptRecorder prompts;
    prompts.dialog([](QDialog *d) {
        buttonShowing(qobject_cast<QMessageBox *>(d), QStringLiteral("Save & Exit"))->click();
    });
    prompts.button(QMessageBox::Ok);
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().text, QStringLiteral("Unable to save preset:\n") + path);
}

// Checks both sides of the lock: the listed controls and the boards go dead, while the settings
// button must stay alive, since its menu is the only place shown here to unlock the desk again.
// The running clock keeps its normal look too.
void TestMainWindowCommands::deskLockDisablesAllButSettings()
{
    QAction *lockDesk = menuEntry(QStringLiteral("Lock Desk"));
    QVERIFY(lockDesk);
    auto *boards = m_window->findChild<BoardSelector *>();
    QVERIFY(boards);
    const QStringList lockedNames{"ProjectSelector", "presetManagerButton", "savePresetButton",
                                  "expandToolbarButton", "viewLogButton", "aboutButton", "timerFrame"};
    const auto widget = [this](const QString &name) { return m_window->findChild<QWidget *>(name); };

    lockDesk->toggle();
    QVERIFY(m_window->deskLocked());
    for (const QString &name : lockedNames)
        QVERIFY2(widget(name) && !widget(name)->isEnabled(), qPrintable(name));
    QVERIFY(!boards->isEnabled());
    QVERIFY(widget(QStringLiteral("settings"))->isEnabled());
    QVERIFY(widget(QStringLiteral("runningTimeLabel"))->isEnabled());

    // A click on the locked countdown frame opens nothing.
    kvdtest::PromptRecorder prompts;
    QTest::mouseClick(widget(QStringLiteral("timerFrame")), Qt::LeftButton);
    QCOMPARE(prompts.count(), 0);

    lockDesk->toggle();
    QVERIFY(!m_window->deskLocked());
    for (const QString &name : lockedNames)
        QVERIFY2(widget(name)->isEnabled(), qPrintable(name));
    QVERIFY(boards->isEnabled());
}

void TestMainWindowCommands::tabSwapLockKeepsTabsInPlace()
{
    auto *boards = m_window->findChild<BoardSelector *>();
    auto *bar = m_window->findChild<KVDTabBar *>();
    QVERIFY(boards && bar);
    // Adding the boards in this order gives the starting row that both drags are measured against.
    for (const char *name : {"Alpha", "Bravo", "Charlie"})
        boards->addBoard(QString::fromLatin1(name));
    const auto names = [boards] {
        QStringList list;
        for (int i = 0; i < boards->boardCount(); ++i)
            list << boards->boardName(i);
        return list;
    };
    // Drags the last tab by its name, a few pixels at a time, to the left end of the bar.
    const auto dragLastTabLeft = [bar] {
        const QRect r = bar->tabRect(bar->count() - 1);
        QPoint p(r.left() + 10, r.center().y());
        QTest::mousePress(bar, Qt::LeftButton, {}, p);
        while (p.x() > 5) {
            p.rx() -= 5;
            QTest::mouseMove(bar, p);
        }
        QTest::mouseRelease(bar, Qt::LeftButton, {}, p);
    };

    QAction *lockTabs = menuEntry(QStringLiteral("Lock Tab Swap"));
    QVERIFY(lockTabs);
    lockTabs->toggle();
    QVERIFY(m_window->tabSwapLocked());
    QVERIFY(!m_window->padSwapLocked());
    dragLastTabLeft();
    QCOMPARE(names(), (QStringList{"Alpha", "Bravo", "Charlie"}));
    // Only moving is locked: a click still shows a board, and boards can still be added.
    const QRect first = bar->tabRect(1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(first.left() + 10, first.center().y()));
    QCOMPARE(bar->currentIndex(), 1);
    QVERIFY(boards->isEnabled());

    lockTabs->toggle();
    QVERIFY(!m_window->tabSwapLocked());
    dragLastTabLeft();
    // The dragged tab moves to the front and the others shift by one. A plain exchange of first
    // and last would give Charlie, Bravo, Alpha instead.
    QCOMPARE(names(), (QStringList{"Charlie", "Alpha", "Bravo"}));
}

namespace {

// Offers `data` to `pad` as the window system does: a drag that enters it, and a drop only when the
// pad accepted the enter. `betweenEnterAndDrop` runs while the drag hovers. Gives (enter accepted,
// drop accepted).
QPair<bool, bool> dropOn(SoundButton *pad, QMimeData *data, const std::function<void()> &betweenEnterAndDrop = {})
{
    const QPoint at(pad->width() / 2, pad->height() / 2);
    QDragEnterEvent enter(at, Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    // Clears the flag, so that a true afterwards can only mean that a handler accepted the event.
    // The same is done for the drop.
    enter.setAccepted(false);
    QCoreApplication::sendEvent(pad, &enter);
    if (!enter.isAccepted())
        return {false, false};
    if (betweenEnterAndDrop)
        betweenEnterAndDrop();
    QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QCoreApplication::sendEvent(pad, &drop);
    // The pair keeps the two steps apart: (false, false) is refused on entering, and (true, false)
    // is let in but refused on release.
    return {true, drop.isAccepted()};
}

// Packs a pad the way PadRegistry describes it, under the format name for pad drags. The caller
// owns the result; the tests hold it in a unique_ptr, because sending the events by hand hands it
// to nobody.
QMimeData *padDrag(SoundButton *source)
{
    auto *data = new QMimeData;
    data->setData(QStringLiteral("application/x-kvd-pad"), PadRegistry::payloadFor(source));
    return data;
}

// A single local file as a URL list, the form in which desktops offer dragged files. The caller
// owns it here as well.
QMimeData *fileDrag(const QString &path)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    return data;
}

} // namespace

// Goes through the lock's states in order: locked, unlocked, locked in mid-drag, and unlocked
// again. After each drop the file paths of both pads are read, because a refusal only counts if
// nothing moved, and the last swap must work to show that the earlier refusals came from the lock.
void TestMainWindowCommands::padSwapLockRefusesPadDropsOnly()
{
    auto *boards = m_window->findChild<BoardSelector *>();
    QVERIFY(boards);
    boards->addBoard(QStringLiteral("Alpha"));
    SoundBoard *board = boards->boardAt(0);
    board->ensureGridSize(1, 2);
    SoundButton *a = board->buttonAt(0, 0);
    SoundButton *b = board->buttonAt(0, 1);
    const QString first = QDir(m_sandbox->appData()).filePath(QStringLiteral("first.wav"));
    const QString second = QDir(m_sandbox->appData()).filePath(QStringLiteral("second.wav"));
    QVERIFY(kvdtest::writeWav(first, kvdtest::sine(440, 300)));
    QVERIFY(kvdtest::writeWav(second, kvdtest::sine(660, 300)));
    a->setSource(first);

    QAction *lockPads = menuEntry(QStringLiteral("Lock Pad Swap"));
    QVERIFY(lockPads);
    lockPads->toggle();
    QVERIFY(m_window->padSwapLocked());
    QVERIFY(!m_window->tabSwapLocked());

    // Locked: a pad dropped on a pad is refused and nothing moves...
    std::unique_ptr<QMimeData> pad(padDrag(a));
    QCOMPARE(dropOn(b, pad.get()), qMakePair(false, false));
    QCOMPARE(a->filePath(), first);
    QVERIFY(b->filePath().isEmpty());
    // ...while a file from the desktop still loads, also on a pad that has one.
    std::unique_ptr<QMimeData> file(fileDrag(second));
    QCOMPARE(dropOn(b, file.get()), qMakePair(true, true));
    QCOMPARE(b->filePath(), second);
    // A board added while locked is locked too.
    boards->addBoard(QStringLiteral("Bravo"));
    SoundBoard *later = boards->boardAt(1);
    later->ensureGridSize(1, 2);
    std::unique_ptr<QMimeData> padOnLater(padDrag(a));
    // The new board must take over the lock when it is added; a lock passed on only at the moment
    // of toggling would miss it.
    QCOMPARE(dropOn(later->buttonAt(0, 1), padOnLater.get()), qMakePair(false, false));

    lockPads->toggle();
    QVERIFY(!m_window->padSwapLocked());
    // Locked while the pad hovers: the drop itself is refused.
    std::unique_ptr<QMimeData> hovering(padDrag(a));
    // Unlocked when the drag enters, locked before the drop, so the result is (true, false). The
    // drop handler must ask for the lock itself and may not rely on the enter having been
    // accepted.
    QCOMPARE(dropOn(b, hovering.get(), [lockPads] { lockPads->toggle(); }), qMakePair(true, false));
    QCOMPARE(a->filePath(), first);
    QCOMPARE(b->filePath(), second);

    // The callback above left the lock on, so this toggle releases it.
    lockPads->toggle();
    QVERIFY(!m_window->padSwapLocked());
    std::unique_ptr<QMimeData> again(padDrag(a));
    QCOMPARE(dropOn(b, again.get()), qMakePair(true, true));
    // Pads trade places, so each one now holds the file of the other; nothing is overwritten.
    QCOMPARE(a->filePath(), second);
    QCOMPARE(b->filePath(), first);
}

// The large toolbar has 38 px icons and a project list at least 42 px high. The second click must
// bring back 24 px and a minimum height of 0, the value of a widget without a limit, so that the
// row can shrink again.
void TestMainWindowCommands::expandToolbarTwiceRestores()
{
    auto *expand = m_window->findChild<QToolButton *>(QStringLiteral("expandToolbarButton"));
    auto *selector = m_window->findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    const QStringList names{"presetManagerButton", "savePresetButton", "expandToolbarButton",
                            "viewLogButton", "aboutButton", "settings"};
    // Reads all sizes afresh on each call, so one comparison against a list of equal sizes covers
    // every button, the expand button itself included.
    const auto iconSizes = [&] {
        QList<QSize> sizes;
        for (const QString &name : names)
            sizes << m_window->findChild<QToolButton *>(name)->iconSize();
        return sizes;
    };

    expand->click();
    QCOMPARE(iconSizes(), QList<QSize>(names.size(), QSize(38, 38)));
    QCOMPARE(selector->minimumHeight(), 42);
    expand->click();
    QCOMPARE(iconSizes(), QList<QSize>(names.size(), QSize(24, 24)));
    QCOMPARE(selector->minimumHeight(), 0);
}

void TestMainWindowCommands::vumeterEntryTogglesMeterAndText()
{
    auto *meter = m_window->findChild<Vumeter *>();
    QVERIFY(meter);
    QVERIFY(!meter->isVisible());
    // The action is kept for the whole test, because its text changes with each trigger and a
    // second search for the first text would fail in between.
    QAction *entry = menuEntry(QStringLiteral("Show Vumeter"));
    QVERIFY(entry);

    entry->trigger();
    QVERIFY(meter->isVisible());
    QCOMPARE(entry->text(), QStringLiteral("Hide Vumeter"));
    entry->trigger();
    QVERIFY(!meter->isVisible());
    QCOMPARE(entry->text(), QStringLiteral("Show Vumeter"));
}

void TestMainWindowCommands::aboutNamesProgramAndVersion()
{
    kvdtest::PromptRecorder prompts;
    m_window->findChild<QToolButton *>(QStringLiteral("aboutButton"))->click();
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::About);
    QCOMPARE(prompts.last().parent, m_window);
    QCOMPARE(prompts.last().title, QStringLiteral("About"));
    // The version is written out in this text, so it has to be changed together with the
    // program's. Qt's version comes from qVersion, the library in use at run time, and only the
    // start of the text is compared.
    QVERIFY2(prompts.last().text.startsWith(QStringLiteral("Kavadeck\naudio cartwall\n\nVersion 4.9.1\nQt ")
                                            + QString::fromLatin1(qVersion()) + QLatin1String("\n\n")),
             qPrintable(prompts.last().text));
}

// Shows that the log viewer may stay open during a show: it is not modal, keys still reach the
// pads, and new log lines arrive while it is visible.
void TestMainWindowCommands::viewLogOpensAWindowBesideTheShow()
{
    auto *boards = m_window->findChild<BoardSelector *>();
    boards->addBoard(QStringLiteral("Show"));
    SoundButton *pad = boards->boardAt(0)->buttonAt(0, 0);
    const QString file = QDir(m_sandbox->appData()).filePath(QStringLiteral("key.wav"));
    QVERIFY(kvdtest::writeWav(file, kvdtest::sine(440, 3000)));
    pad->setSource(file);
    pad->setShortcutKey(Qt::Key_K);

    kvdtest::PromptRecorder prompts;
    m_window->findChild<QToolButton *>(QStringLiteral("viewLogButton"))->click();
    QCOMPARE(prompts.count(), 0); // nothing modal
    auto *viewer = m_window->findChild<LogMaker *>();
    QVERIFY(viewer);
    QVERIFY(viewer->isVisible());
    QVERIFY(!viewer->isModal());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("LogViewer"));
    QVERIFY(!QApplication::activeModalWidget());

    // A key fires its pad while the viewer is open, and the viewer shows the pad's line as it is written.
    auto *table = viewer->findChild<QTableWidget *>(QStringLiteral("logTable"));
    // Counted after the pad was loaded and the viewer opened, so lines written up to now do not
    // matter. As rows are numbered from 0, this count is also the index of the next row.
    const int rowsBefore = table->rowCount();
    QTest::keyClick(boards->boardAt(0), Qt::Key_K);
    QVERIFY(pad->isPlaying());
    // Waits for the row, since the viewer may take the line in a little after the pad has started.
    QTRY_COMPARE(table->rowCount(), rowsBefore + 1);
    QCOMPARE(table->item(rowsBefore, 2)->text(), QStringLiteral("Start playing \"%1\"").arg(file));

    // Opened again, it is the same window.
    viewer->close();
    m_window->findChild<QToolButton *>(QStringLiteral("viewLogButton"))->click();
    // Closing only hides the viewer. Exactly one LogMaker may exist after the second click, and
    // the old pointer has to be the one that is visible again.
    QCOMPARE(m_window->findChildren<LogMaker *>().size(), qsizetype(1));
    QVERIFY(viewer->isVisible());
}

// Loads a hand-written project with faults and follows the bar that reports them: its text, its
// place in the tab row, its log line, its list of missing files and its going away. Intro holds
// one good pad, one without its file and one with junk; Jingles holds one good pad.
void TestMainWindowCommands::showCheckAfterTheLoad()
{
    const QString audio = m_sandbox->appData();
    const QString good = audio + QStringLiteral("/good.wav");
    const QString other = audio + QStringLiteral("/other.wav");
    const QString junk = audio + QStringLiteral("/junk.wav");
    // This path is never written, which makes it the missing file.
    const QString gone = audio + QStringLiteral("/gone.wav");
    QVERIFY(kvdtest::writeWav(good, kvdtest::sine(440, 2000)));
    QVERIFY(kvdtest::writeWav(other, kvdtest::sine(440, 1500)));
    QVERIFY(kvdtest::writeJunk(junk));
    const auto button = [](int row, int column, const QString &file) {
        return QStringLiteral("<Button Row=\"%1\" Column=\"%2\" FileName=\"%3\" Color=\"#505050\" Shortcut=\"\" "
                              "Loop=\"0\"/>").arg(row).arg(column).arg(file);
    };
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"Check\" SoundBoards=\"2\">"
                                       "<Board Name=\"Intro\" Rows=\"2\" Columns=\"2\" Color=\"#ffffff\">%1%2%3</Board>"
                                       "<Board Name=\"Jingles\" Rows=\"1\" Columns=\"1\" Color=\"#ffffff\">%4</Board>"
                                       "</Preset>\n")
                            .arg(button(1, 1, good), button(1, 2, gone), button(2, 1, junk), button(1, 1, other));
    QDir().mkpath(m_sandbox->presetsFolder());
    QFile file(QDir(m_sandbox->presetsFolder()).filePath(QStringLiteral("Check.kvd")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    // Closes the file before the project is opened, so that all of the text has left the buffer.
    file.close();
    m_window->refreshProjectList();

    kvdtest::PromptRecorder prompts;
    QVERIFY(m_window->openProjectByName(QStringLiteral("Check")));
    auto *bar = m_window->findChild<QFrame *>(QStringLiteral("showCheckBar"));
    QVERIFY(bar);
    auto *boards = m_window->findChild<BoardSelector *>();
    // The tab index is one ahead of the board index, hence the minus one. This pad and the board
    // area are measured before the bar appears, to prove later that the bar pushed nothing aside.
    SoundButton *shownPad = boards->boardAt(boards->tabWidget()->currentIndex() - 1)->buttonAt(0, 0);
    const QRect boardsBefore = boards->geometry();
    const QRect padBefore = shownPad->geometry();
    // The check can only report once the files have been tried, so the bar comes up some time
    // after the project was opened.
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 10000);
    QCOMPARE(prompts.count(), 0); // nothing modal
    // The times per board come from the pads that could be read: 2000 ms gives 00:02 for Intro,
    // and the 1500 ms of Jingles also shows as 00:02, so the half second is not cut off.
    const QString text = QStringLiteral("Show check: 1 pad misses its file, 1 pad cannot be decoded; Intro 00:02, Jingles 00:02");
    // The whole line is its tool tip; it shows as much of it as the row leaves room for.
    QCOMPARE(bar->toolTip(), text);
    const QString shown = bar->findChild<QLabel *>(QStringLiteral("showCheckText"))->text();
    // Accepts the full line, or a beginning of it followed by one ellipsis character, which
    // chopped(1) takes off. How much fits depends on the fonts of the machine.
    QVERIFY2(shown == text || (shown.endsWith(QChar(0x2026)) && text.startsWith(shown.chopped(1))), qPrintable(shown));
    // It lies over the free end of the tab row: no tab covered, nothing on the boards moved.
    const QTabBar *tabs = boards->tabWidget()->tabBar();
    // Brings everything into the window's coordinates, as the bar and the tabs have different
    // parents. The row is as wide as the tab widget and as high as its tab bar; the bar must lie
    // inside it and begin to the right of the last tab. Places are read on each call, so it also
    // holds after the toolbar has changed.
    const auto overFreeRowEnd = [&] {
        const QRect row(tabs->mapTo(m_window, QPoint(0, 0)), QSize(boards->tabWidget()->width(), tabs->height()));
        const QRect barRect(bar->mapTo(m_window, QPoint(0, 0)), bar->size());
        return row.contains(barRect)
            && barRect.left() > tabs->mapTo(m_window, tabs->tabRect(tabs->count() - 1).topRight()).x();
    };
    QVERIFY(overFreeRowEnd());
    QCOMPARE(boards->geometry(), boardsBefore);
    QCOMPARE(shownPad->geometry(), padBefore);
    // The large toolbar moves the boards down: the bar goes with their row.
    auto *expand = m_window->findChild<QToolButton *>(QStringLiteral("expandToolbarButton"));
    expand->click();
    // The new layout takes effect when the event loop runs, so these checks are repeated until
    // they hold.
    QTRY_VERIFY(boards->geometry().top() > boardsBefore.top());
    QTRY_VERIFY(overFreeRowEnd());
    expand->click();
    QTRY_COMPARE(boards->geometry(), boardsBefore);
    QTRY_VERIFY(overFreeRowEnd());
    QFile log(m_sandbox->dataFolder() + QStringLiteral("/Kavadeck.log"));
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The count must be exactly one: the line is logged as a warning, and neither the toolbar
    // change nor the shortened display may log it a second time.
    QCOMPARE(QString::fromUtf8(log.readAll()).count(QStringLiteral("\t[Warning]\t") + text + QLatin1Char('\n')), 1);

    // Its button lists the missing files beside the show.
    auto *missing = bar->findChild<QPushButton *>(QStringLiteral("showCheckMissingButton"));
    QVERIFY(missing->isVisible());
    missing->click();
    auto *list = m_window->findChild<QMessageBox *>(QStringLiteral("missingFilesBox"));
    QVERIFY(list);
    QVERIFY(!list->isModal());
    // Only the missing file is listed. The junk file is there but cannot be decoded, so it does
    // not belong in this list.
    QCOMPARE(list->informativeText(), gone);
    // In the box's own colours: the bar's light text on the box's light face could not be read.
    for (const char *name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        auto *label = list->findChild<QLabel *>(QLatin1String(name));
        QVERIFY(label && label->isVisible());
        QCOMPARE(label->palette().color(QPalette::WindowText), list->palette().color(QPalette::WindowText));
    }
    list->close();

    // It goes by itself after 10 s.
    auto *closing = bar->findChild<QTimer *>(QStringLiteral("showCheckCloseTimer"));
    QVERIFY(closing->isActive());
    QCOMPARE(closing->interval(), 10000);
    // Sends the timer's signal by name, which tests the closing without waiting the 10 s that the
    // interval check has just confirmed.
    QVERIFY(QMetaObject::invokeMethod(closing, "timeout"));
    QVERIFY(!bar->isVisible());
}

// The columns are the state of the "open last" entry and whether the project's file survives. Only
// the first row may open a project; the third one must still bring back size and meter.
void TestMainWindowCommands::startsWhereTheShowWas_data()
{
    QTest::addColumn<bool>("openLast");
    QTest::addColumn<bool>("projectKept");
    QTest::newRow("as it was") << true << true;
    QTest::newRow("switched off: as designed") << false << true;
    QTest::newRow("the project went away") << true << false;
}

// Sets up one window, closes it and checks what a second one takes over. The second window goes
// through restoreWindowState, show and openLastProject in that order, and the size, the meter and
// the menu entry follow the setting, while the project also needs its file.
void TestMainWindowCommands::startsWhereTheShowWas()
{
    QFETCH(bool, openLast);
    QFETCH(bool, projectKept);
    const QString path = writeProject(m_sandbox->presetsFolder(), QStringLiteral("Show.kvd"));
    QVERIFY(!path.isEmpty());
    m_window->refreshProjectList();
    m_window->loadPreset(QStringLiteral("Show.kvd"));
    QAction *vumeterEntry = menuEntry(QStringLiteral("Show Vumeter"));
    QVERIFY(vumeterEntry);
    vumeterEntry->trigger();
    // A size no window starts with by itself, so finding it again in the next window proves that
    // it was restored.
    m_window->resize(1200, 760);
    QAction *openLastEntry = menuEntry(QStringLiteral("Open the last project at start"));
    QVERIFY(openLastEntry);
    QVERIFY(openLastEntry->isChecked());
    if (!openLast)
        openLastEntry->trigger();
    {
        kvdtest::PromptRecorder prompts;
        prompts.dialog([](QDialog *d) {
            buttonShowing(qobject_cast<QMessageBox *>(d), QStringLiteral("Exit without saving"))->click();
        });
        QVERIFY(m_window->close());
    }
    // Removed only after the close, so the program has remembered a project that is no longer
    // there at the next start.
    if (!projectKept)
        QVERIFY(QFile::remove(path));

    MainWindow next;
    next.restoreWindowState();
    next.show();
    QVERIFY(QTest::qWaitForWindowExposed(&next));
    const bool opened = next.openLastProject();
    QCOMPARE(opened, openLast && projectKept);
    QCOMPARE(next.currentProjectName(), opened ? QStringLiteral("Show.kvd") : QString());
    if (openLast) {
        QCOMPARE(next.size(), QSize(1200, 760));
    } else {
        // The starting size depends on the toolbar's needs on this machine, so it is taken from a
        // window that never calls restoreWindowState and not written as a number.
        MainWindow fresh; // as designed: the size a window starts with
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QCOMPARE(next.size(), fresh.size());
        QVERIFY(next.size() != QSize(1200, 760));
        kvdtest::PromptRecorder prompts;
        prompts.dialog([](QDialog *d) {
            buttonShowing(qobject_cast<QMessageBox *>(d), QStringLiteral("Exit without saving"))->click();
        });
        fresh.close();
    }
    // The meter depends on the setting alone. When the project went away it is still shown.
    QCOMPARE(next.findChild<Vumeter *>()->isVisible(), openLast);
    QAction *nextEntry = nullptr;
    // The helper menuEntry searches m_window, so the entry of the second window has to be looked
    // up by hand.
    for (QAction *action : next.findChild<QToolButton *>(QStringLiteral("settings"))->menu()->actions())
        if (action->text() == QStringLiteral("Open the last project at start"))
            nextEntry = action;
    QVERIFY(nextEntry);
    QCOMPARE(nextEntry->isChecked(), openLast);
    kvdtest::PromptRecorder prompts;
    prompts.dialog([](QDialog *d) {
        buttonShowing(qobject_cast<QMessageBox *>(d), QStringLiteral("Exit without saving"))->click();
    });
    next.close();
}

void TestMainWindowCommands::storageFolderOpensTheDataFolder()
{
    UrlCatcher catcher;
    // Opening the folder goes through QDesktopServices as a file URL. Taking over that scheme
    // catches the request, and no file manager appears on the machine that runs the tests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    QAction *entry = menuEntry(QStringLiteral("Open KVD Storage Folder"));
    QVERIFY(entry);
    entry->trigger();
    // Taken back before the comparison, because a failing QCOMPARE leaves the function at once and
    // the catcher is a local object that would be gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(m_sandbox->dataFolder())});
}

// The load count tells which way a project came in. Zulu sorts after Beta, so it is not current
// after the refresh: selecting it loads once and the explicit call loads again, which makes 2.
// Alpha sorts first and is already current, so selecting it changes nothing and only the explicit
// call counts.
void TestMainWindowCommands::presetManagerHandBack_data()
{
    QTest::addColumn<QString>("imported"); // the project the manager hands back
    QTest::addColumn<bool>("removeAfterImport");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<int>("loads");

    // "Beta.kvd" is in the folder before; the selector shows the first name after the refresh.
    QTest::newRow("not the current entry: selector and explicit call") << "Zulu.kvd" << false << true << 2;
    QTest::newRow("already the current entry: explicit call only") << "Alpha.kvd" << false << true << 1;
    QTest::newRow("no longer listed: refresh only") << "Zulu.kvd" << true << true << 0;
    QTest::newRow("dialog rejected: refresh only") << "Zulu.kvd" << false << false << 0;
}

void TestMainWindowCommands::presetManagerHandBack()
{
    QFETCH(QString, imported);
    QFETCH(bool, removeAfterImport);
    QFETCH(bool, accept);
    QFETCH(int, loads);

    QVERIFY(!writeProject(m_sandbox->presetsFolder(), QStringLiteral("Beta.kvd")).isEmpty());
    m_window->refreshProjectList();
    // Written outside the projects folder, so that the project can get into the list only through
    // the manager's import.
    const QString outside = writeProject(QDir(m_sandbox->appData()).filePath(QStringLiteral("elsewhere")), imported);
    QVERIFY(!outside.isEmpty());
    const QString inside = QDir(m_sandbox->presetsFolder()).filePath(imported);

    kvdtest::PromptRecorder prompts;
    bool isManager = false;
    // Plays the user inside the manager: import, perhaps delete the imported file again, then
    // accept or reject. The import opens its own file dialog while this callback is still running,
    // and the path queued after it answers that one.
    prompts.dialog([&](QDialog *d) {
        isManager = d->objectName() == QLatin1String("ProjectManagerDialog");
        QMetaObject::invokeMethod(d, "importProject"); // answered by the file name queued below
        if (removeAfterImport)
            QFile::remove(inside);
        if (accept)
            d->accept();
        else
            d->reject();
    });
    prompts.text(outside);

    // Created after the setup, so that messages from writing the files and from the first refresh
    // are not counted.
    LoadCounter counter;
    m_window->findChild<QToolButton *>(QStringLiteral("presetManagerButton"))->click();
    QVERIFY(isManager);
    QCOMPARE(counter.count(), loads);
    QCOMPARE(prompts.count(), 2); // the manager and its file dialog: no question, no warning

    auto *selector = m_window->findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    QStringList listed;
    for (int i = 0; i < selector->count(); ++i)
        listed << selector->itemText(i);
    QStringList expected{QStringLiteral("Beta.kvd")};
    // A rejected manager still leaves its import in the folder, so the project is listed in that
    // row too; it is just not loaded. Only the row that deletes the file again expects Beta alone.
    if (!removeAfterImport)
        expected << imported;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(listed, expected); // refreshed in every case
    if (loads > 0) {
        QCOMPARE(selector->currentText(), imported);
        QCOMPARE(m_window->currentProjectName(), imported);
    } else {
        // Without a load no project may become current, even though the selector shows the first
        // name of the refreshed list.
        QVERIFY(m_window->currentProjectName().isEmpty());
    }
}

KAVADECK_TEST_MAIN(TestMainWindowCommands)
#include "tst_mainwindowcommands.moc"
