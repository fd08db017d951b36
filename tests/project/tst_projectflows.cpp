/*
 * Runs a whole main window over a temporary project folder and checks what a save, a load or a
 * change of project leaves on disk, on screen and in the message boxes. A test first builds a
 * Desk, so that the folder is filled before the window looks at it, then the window, then a
 * recorder that stands in for the operator. Answers are queued in the recorder before the action
 * that opens the prompt, because the click or selection runs to its end before it returns. After
 * that the test compares the recorded prompts, the bytes of the files, the current project name
 * and the board names.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include "FileSizeLimit.h"
#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "app/MainWindow.h"
#include "boards/BoardSelector.h"
#include "boards/SoundBoard.h"
#include "project/ProjectFileName.h"

namespace {

// The name is put into the XML as it is, without escaping, so it must not hold a quote, an
// ampersand or an angle bracket. Loading the result gives one board with that name:
// projectWith("A") makes boardNames() return just A, which is how a test tells whose boards are on
// screen.
QByteArray projectWith(const QString &boardName)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"p\" SoundBoards=\"1\">\n"
                          "    <Board Name=\"%1\" Rows=\"1\" Columns=\"1\" Color=\"#505050\"/>\n</Preset>\n")
        .arg(boardName)
        .toUtf8();
}

// A missing file, or a folder in its place, gives an empty array. A check with contains() then
// fails as it should, but two unreadable files compare as equal, so a comparison needs one side
// known to have content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Types a name into the save dialog and presses its Save button.
std::function<void(QDialog *)> typeAndSave(const QString &name)
{
    // The name is captured by value because the function runs later, when the dialog opens, and
    // the caller's string may be gone by then.
    return [name](QDialog *dialog) {
        // Both widgets are looked up by object name, so these strings must match the names the
        // save dialog gives them.
        dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(name);
        // click() runs the connected slots before it returns. The dialog has therefore accepted or
        // refused the name when this function ends, and a caller can look at its result straight
        // away.
        dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();
    };
}

// A main window over a project folder that holds the blank template and the projects A and B.
struct Desk {
    // Declared first, because members are built in the order of declaration and the constructor
    // body writes into this folder. It is also destroyed last of the members.
    kvdtest::Sandbox sandbox;
    // Kept so that tests can compare the template on disk with its first content, byte for byte.
    QByteArray blank = projectWith(QStringLiteral("Blank"));
    QString path(const QString &name) const { return QDir(sandbox.presetsFolder()).filePath(name); }
    // The prefix has to lead to the same folder as presetsFolder(), since path() is used to read
    // back what is written here.
    QString write(const QString &name, const QByteArray &content) const
    {
        return sandbox.writeFile(QStringLiteral("Kavadeck/presets/") + name, content);
    }
    // Build the Desk before the MainWindow: the tests pick A.kvd and B.kvd from the project
    // selector without any refresh in between.
    Desk()
    {
        write(QStringLiteral("_BlankProject.kvd"), blank);
        write(QStringLiteral("A.kvd"), projectWith(QStringLiteral("A")));
        write(QStringLiteral("B.kvd"), projectWith(QStringLiteral("B")));
    }
};

// Returns the names in the order of the selector, so a comparison with a list checks order and
// number as well as the names.
QStringList boardNames(MainWindow &window)
{
    auto *selector = window.findChild<BoardSelector *>();
    QStringList names;
    for (int i = 0; i < selector->boardCount(); ++i)
        names << selector->boardName(i);
    return names;
}

// The entries of this box are file names with their ending, such as B.kvd.
QComboBox *projectSelector(MainWindow &window)
{
    return window.findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
}

// Picks a project as a change of the toolbar's box. Qt sends no change signal when the index stays
// the same, so choosing the project already shown would load nothing; a test that wants a second
// load of it calls loadPreset() instead.
void choose(MainWindow &window, const QString &name)
{
    QComboBox *selector = projectSelector(window);
    const int index = selector->findText(name);
    // On failure this macro leaves only this helper. The failure is recorded, but the calling test
    // goes on with the project it had.
    QVERIFY2(index >= 0, qPrintable(name));
    // The load, and a question before it, happen inside this call, so answers must be queued
    // earlier.
    selector->setCurrentIndex(index);
}

// Returns after the save and the dialogs it opened are done, which is why the tests can count
// prompts on the next line.
void pressSave(MainWindow &window)
{
    window.findChild<QToolButton *>(QStringLiteral("savePresetButton"))->click();
}

} // namespace

// Choosing, saving and saving under a new name, as the operator does it from the toolbar.
class TestProjectFlows : public QObject
{
    Q_OBJECT
private slots:
    void saveWithoutProjectAsksForAName();
    void saveDialogRefusesListedNames();
    void savingTheCurrentProjectConfirms();
    void failedSaveOfTheCurrentProject();
    void saveOnAFullDiskIsAFailure();
    void boardsBeyondAHundredAreSkippedWithAMessage();
    // Qt Test pairs a test with the function of the same name plus _data and runs it once per row.
    // Rename the two together, or the test loses its rows.
    void choosingAnotherProjectAsks_data();
    void choosingAnotherProjectAsks();
    void failedSaveBeforeLoadingKeepsTheCurrentProject();
    void unreadableProjectIsReported_data();
    void unreadableProjectIsReported();
    void blankTemplateIsNeverOverwrittenBySave();
    void namesOutsideTheFolderAreRefused();
    void projectAddedInTheManagerLoadsOnClose_data();
    void projectAddedInTheManagerLoadsOnClose();
};

// With no project current, Save has to ask for a name, write the boards on screen under it and
// make that file current. The second half shows that the next Save goes straight to the file.
void TestProjectFlows::saveWithoutProjectAsksForAName()
{
    Desk desk;
    MainWindow window;
    // Gives the window something to save that can be recognised in the file.
    window.findChild<BoardSelector *>()->addBoard(QStringLiteral("Intro"));
    kvdtest::PromptRecorder prompts;
    prompts.dialog([](QDialog *dialog) {
        // The macro returns from the lambda only. If the field were not empty, the name would not
        // be typed and the checks after pressSave() would fail too.
        QVERIFY(dialog->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->text().isEmpty());
        // The blanks around the name test the trimming, and the missing ending tests that it is
        // added: " Show " becomes Show.kvd.
        typeAndSave(QStringLiteral(" Show "))(dialog);
    });
    pressSave(window);

    QCOMPARE(prompts.count(), 1); // the dialog only: no confirmation, no load
    QCOMPARE(prompts.last().title, QStringLiteral("Save Preset"));
    QVERIFY(readAll(desk.path(QStringLiteral("Show.kvd"))).contains("<Board Name=\"Intro\""));
    QCOMPARE(window.currentProjectName(), QStringLiteral("Show.kvd"));
    QCOMPARE(projectSelector(window)->currentText(), QStringLiteral("Show.kvd"));
    QCOMPARE(boardNames(window), QStringList{QStringLiteral("Intro")});

    // Now that Show is current, Save writes it again without asking for a name.
    window.findChild<BoardSelector *>()->addBoard(QStringLiteral("Second"));
    // This answers the message that confirms the save. The recorder keeps counting from the first
    // Save, so the total goes from 1 to 2 and leaves no room for a name dialog.
    prompts.button(QMessageBox::Ok);
    pressSave(window);
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Information);
    QVERIFY(readAll(desk.path(QStringLiteral("Show.kvd"))).contains("<Board Name=\"Second\""));
}

// A typed name is compared with the existing projects without regard to case or a missing ending:
// "show" is taken to mean Show.kvd and refused. The dialog then stays usable for another name.
void TestProjectFlows::saveDialogRefusesListedNames()
{
    Desk desk;
    desk.write(QStringLiteral("Show.kvd"), projectWith(QStringLiteral("Show")));
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    // The warning opens while the save dialog is still up, so its answer is queued from inside
    // this function, through a reference to the recorder.
    prompts.dialog([&prompts](QDialog *dialog) {
        prompts.button(QMessageBox::Ok); // the warning about "show"
        typeAndSave(QStringLiteral("show"))(dialog);
        // An open dialog has the result 0, the value of Rejected, and accept() would have changed
        // it. The check therefore proves that Save did not accept the name.
        QCOMPARE(dialog->result(), int(QDialog::Rejected)); // still open
        typeAndSave(QStringLiteral("Encore"))(dialog);
    });
    pressSave(window);

    // Request 0 is the save dialog and request 1 the warning. Saving as Encore adds no third one.
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.requests().at(1).kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.requests().at(1).text, QStringLiteral("This project already exists."));
    // Looks at the content and not just at the name, because on a file system that ignores case
    // show.kvd and Show.kvd are one file.
    QCOMPARE(readAll(desk.path(QStringLiteral("Show.kvd"))), projectWith(QStringLiteral("Show")));
    QVERIFY(QFileInfo::exists(desk.path(QStringLiteral("Encore.kvd"))));
    QCOMPARE(window.currentProjectName(), QStringLiteral("Encore.kvd"));
}

// Saving a project that was loaded from disk writes it in place and reports success with one
// information box.
void TestProjectFlows::savingTheCurrentProjectConfirms()
{
    Desk desk;
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    choose(window, QStringLiteral("B.kvd"));
    QCOMPARE(window.currentProjectName(), QStringLiteral("B.kvd"));
    // No project was current before this choice, so the load comes without the question about
    // saving.
    QCOMPARE(prompts.count(), 0);
    // Added after the load, since loading replaces the boards on screen.
    window.findChild<BoardSelector *>()->addBoard(QStringLiteral("More"));

    prompts.button(QMessageBox::Ok);
    pressSave(window);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Information);
    QCOMPARE(prompts.last().title, QStringLiteral("Save Preset"));
    QCOMPARE(prompts.last().text, QStringLiteral("Project recorded and updated!"));
    QVERIFY(readAll(desk.path(QStringLiteral("B.kvd"))).contains("<Board Name=\"More\""));
}

// When the file cannot be written, the operator must see a warning in place of the success
// message, and the project must stay current so that Save can be tried again.
void TestProjectFlows::failedSaveOfTheCurrentProject()
{
    Desk desk;
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    choose(window, QStringLiteral("B.kvd"));
    // The project's file has become a folder: it cannot be written.
    QVERIFY(QFile::remove(desk.path(QStringLiteral("B.kvd"))));
    // The file has to be removed first, as a folder cannot take the name of an existing file. A
    // folder also stops the write for a root user, whom permission bits would not stop.
    QVERIFY(QDir().mkpath(desk.path(QStringLiteral("B.kvd"))));

    pressSave(window);
    QCOMPARE(prompts.count(), 1); // the warning, and no "Project recorded and updated!"
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Save Preset"));
    QCOMPARE(prompts.last().text,
             QStringLiteral("Unable to save preset:\n") + QDir(desk.sandbox.presetsFolder()).absoluteFilePath("B.kvd"));
    // The failed save changes nothing about which project is current.
    QCOMPARE(window.currentProjectName(), QStringLiteral("B.kvd"));
}

// Covers a write that fails late: opening the file works and the data is refused when it is
// flushed. Success may be reported only after that point, and the previous file has to survive.
void TestProjectFlows::saveOnAFullDiskIsAFailure()
{
#ifndef Q_OS_UNIX
    QSKIP("limits the file size with setrlimit, a POSIX call");
#else
    Desk desk;
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    choose(window, QStringLiteral("B.kvd"));
    // Read before the save, to be compared with what is on disk afterwards.
    const QByteArray old = readAll(desk.path(QStringLiteral("B.kvd")));
    // The file of B starts with 142 bytes and would fit under the limit of 256. The larger grid
    // makes the saved project long enough to pass it.
    window.findChild<BoardSelector *>()->boardAt(0)->ensureGridSize(3, 3);

    // The disk fills up: no file may grow past 256 bytes. The project is small enough for Qt to keep
    // it in its buffer to the very end.
    prompts.button(QMessageBox::Ok);
    {
        // The inner block ends the life of this object right after the save, so the limit covers
        // the save and not the checks below.
        const kvdtest::FileSizeLimit full(256);
        // Without an active limit the save would succeed and the test would say nothing about a
        // full disk.
        QVERIFY(full.isActive());
        pressSave(window);
    }

    QCOMPARE(prompts.count(), 1); // the warning, and no "Project recorded and updated!"
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().text,
             QStringLiteral("Unable to save preset:\n") + QDir(desk.sandbox.presetsFolder()).absoluteFilePath("B.kvd"));
    // A save that emptied the file before writing would fail here: the old content must still be
    // there, whole.
    QCOMPARE(readAll(desk.path(QStringLiteral("B.kvd"))), old);
#endif
}

// A load stops at 100 boards and tells how many it left out. The file holds 103, so the message
// has to name 103 - 100 = 3.
void TestProjectFlows::boardsBeyondAHundredAreSkippedWithAMessage()
{
    Desk desk;
    // The boards carry nothing but a name, so the reader has to accept them without rows, columns
    // or colour.
    QByteArray many = "<?xml version=\"1.0\"?><Preset>";
    for (int i = 0; i < 103; ++i)
        many += "<Board Name=\"M\"/>";
    desk.write(QStringLiteral("Many.kvd"), many + "</Preset>");
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    prompts.button(QMessageBox::Ok);
    choose(window, QStringLiteral("Many.kvd"));
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Load Preset"));
    QCOMPARE(prompts.last().text,
             QStringLiteral("Only the first 100 boards of this project were loaded; 3 more were skipped."));
    QCOMPARE(boardNames(window).size(), 100);
    // Skipped boards do not make the load a failure: the project becomes current in spite of the
    // warning.
    QCOMPARE(window.currentProjectName(), QStringLiteral("Many.kvd"));
}

// Only Yes writes the old project. NoButton stands for a box closed without pressing a button, and
// it counts as No.
void TestProjectFlows::choosingAnotherProjectAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saved");
    QTest::newRow("yes saves first") << int(QMessageBox::Yes) << true;
    QTest::newRow("no drops the boards") << int(QMessageBox::No) << false;
    QTest::newRow("closed box drops the boards") << int(QMessageBox::NoButton) << false;
}

// Leaving a project with a change in it brings up one question. Whatever the answer, the new
// project is loaded; the answer decides only whether the old file gets the added board.
void TestProjectFlows::choosingAnotherProjectAsks()
{
    QFETCH(int, answer);
    QFETCH(bool, saved);

    Desk desk;
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    choose(window, QStringLiteral("A.kvd"));
    // This board exists on screen only, so finding it in A.kvd later means that A was saved.
    window.findChild<BoardSelector *>()->addBoard(QStringLiteral("Unsaved"));

    // The table keeps the button as an int, so it is turned back into the enum here.
    prompts.button(QMessageBox::StandardButton(answer));
    choose(window, QStringLiteral("B.kvd"));
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Question);
    QCOMPARE(prompts.last().title, QStringLiteral("Load Project"));
    QCOMPARE(prompts.last().text, QStringLiteral("Save current project before loading a new one?"));
    // There is no Cancel in the box: the operator cannot stop the change of project from here.
    QCOMPARE(prompts.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(prompts.last().defaultButton, QMessageBox::Yes);

    QCOMPARE(window.currentProjectName(), QStringLiteral("B.kvd"));
    QCOMPARE(boardNames(window), QStringList{QStringLiteral("B")});
    // True in the Yes row and false in the two others.
    QCOMPARE(readAll(desk.path(QStringLiteral("A.kvd"))).contains("<Board Name=\"Unsaved\""), saved);

    // The current project chosen again through a call is read again from disk without a question.
    window.findChild<BoardSelector *>()->addBoard(QStringLiteral("Scratch"));
    // The box already stands on B, so choose() would send no signal. The count stays at 1 and
    // Scratch disappears, which shows a load from disk without a question.
    window.loadPreset(QStringLiteral("B.kvd"));
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(boardNames(window), QStringList{QStringLiteral("B")});
}

// If the operator asks to save first and that save fails, the load is called off. Going on would
// throw away boards that are stored nowhere else, since A's file is gone here.
void TestProjectFlows::failedSaveBeforeLoadingKeepsTheCurrentProject()
{
    Desk desk;
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    choose(window, QStringLiteral("A.kvd"));
    QVERIFY(QFile::remove(desk.path(QStringLiteral("A.kvd"))));
    QVERIFY(QDir().mkpath(desk.path(QStringLiteral("A.kvd"))));

    prompts.button(QMessageBox::Yes);
    choose(window, QStringLiteral("B.kvd"));
    // The question comes first, then the warning. A load of B would show up in the two checks at
    // the end.
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Save Project"));
    // This message names the project by its file name, while a failed Save from the toolbar gives
    // the whole path.
    QCOMPARE(prompts.last().text, QStringLiteral("Unable to save current project:\nA.kvd"));
    QCOMPARE(window.currentProjectName(), QStringLiteral("A.kvd"));
    QCOMPARE(boardNames(window), QStringList{QStringLiteral("A")});
}

// The two rows differ in how far the reader gets before the XML breaks, and this decides which
// project is current afterwards.
void TestProjectFlows::unreadableProjectIsReported_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("boardsAfter");
    // An empty string means that no project is current after the failed load.
    QTest::addColumn<QString>("currentAfter");
    // The boards of A are still on screen: A stays current and Save writes A.
    QTest::newRow("broken before the project") << QByteArray("<Root><<Preset/>") << QStringList{QStringLiteral("A")}
                                               << QStringLiteral("A.kvd");
    // The reader already replaced A's boards with part of the broken file: no project is current, so
    // Save cannot overwrite A with them.
    QTest::newRow("broken inside a board") << QByteArray("<Preset><Board Name=\"Half\"><Button Row=")
                                           << QStringList{QStringLiteral("Half")} << QString();
}

// A broken file always brings a warning, but what Save does next depends on whether the reader had
// already replaced the boards. The last part presses Save to prove that A's file cannot receive
// half of another project.
void TestProjectFlows::unreadableProjectIsReported()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, boardsAfter);
    QFETCH(QString, currentAfter);
    Desk desk;
    desk.write(QStringLiteral("Broken.kvd"), content);
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    choose(window, QStringLiteral("A.kvd"));
    // Read before the failed load, as the reference for the row in which Save must leave A alone.
    const QByteArray projectA = readAll(desk.path(QStringLiteral("A.kvd")));
    // Answers the question about saving A. With No, A's file is untouched when the broken one is
    // opened.
    prompts.button(QMessageBox::No);
    choose(window, QStringLiteral("Broken.kvd"));
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Load Preset"));
    QCOMPARE(prompts.last().text,
             QStringLiteral("Unable to load preset:\n") + QDir(desk.sandbox.presetsFolder()).absoluteFilePath("Broken.kvd"));
    QCOMPARE(window.currentProjectName(), currentAfter);
    QCOMPARE(boardNames(window), boardsAfter); // what the reader left

    prompts.cancel(); // the save dialog, when Save asks for a name
    pressSave(window);
    // With no current project, Save falls back to the name dialog, which is cancelled, so A's
    // bytes must be the same as before.
    if (currentAfter.isEmpty()) {
        QCOMPARE(prompts.last().kind, Prompts::Kind::Dialog);
        QCOMPARE(readAll(desk.path(QStringLiteral("A.kvd"))), projectA);
    } else {
        // The window writes the file anew and may lay out the XML differently from projectWith(),
        // so this looks for the board and does not compare bytes.
        QVERIFY(readAll(desk.path(QStringLiteral("A.kvd"))).contains("<Board Name=\"A\""));
        QCOMPARE(prompts.last().text, QStringLiteral("Project recorded and updated!"));
    }
}

// The template can be loaded and becomes current like a project, but Save treats it as if no name
// had been chosen. Writing to it would change what new projects start from.
void TestProjectFlows::blankTemplateIsNeverOverwrittenBySave()
{
    Desk desk;
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    window.loadPreset(QStringLiteral("_BlankProject.kvd"));
    QCOMPARE(window.currentProjectName(), QStringLiteral("_BlankProject.kvd"));
    // With this board on screen, a save into the template would change its bytes and be noticed.
    window.findChild<BoardSelector *>()->addBoard(QStringLiteral("Mine"));

    prompts.cancel(); // the save dialog opens instead; cancelled, nothing is written
    pressSave(window);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Dialog);
    QCOMPARE(readAll(desk.path(QStringLiteral("_BlankProject.kvd"))), desk.blank);

    // The template is still current after the cancelled dialog, so Save asks once more and this
    // time gets a name.
    prompts.dialog(typeAndSave(QStringLiteral("Mine")));
    pressSave(window);
    QCOMPARE(readAll(desk.path(QStringLiteral("_BlankProject.kvd"))), desk.blank);
    QVERIFY(readAll(desk.path(QStringLiteral("Mine.kvd"))).contains("<Board Name=\"Mine\""));
    QCOMPARE(window.currentProjectName(), QStringLiteral("Mine.kvd"));
}

// A name with a path in it is refused in two places: by the save dialog, and by savePresetAs()
// when it is called without the dialog. Both must hold, since callers can reach the second
// directly.
void TestProjectFlows::namesOutsideTheFolderAreRefused()
{
    Desk desk;
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    prompts.dialog([&prompts](QDialog *dialog) {
        prompts.button(QMessageBox::Ok);
        typeAndSave(QStringLiteral("../Escaped"))(dialog);
    });
    pressSave(window);
    // The save dialog and the warning on top of it.
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().title, QStringLiteral("Save Preset"));
    QCOMPARE(prompts.last().text, projectNameLeavesFolderMessage());

    window.savePresetAs(QStringLiteral("../Escaped.kvd"));
    QCOMPARE(prompts.count(), 3);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Save Preset"));
    // From Kavadeck/presets the name ../Escaped.kvd would land one folder higher, so that is where
    // the test looks.
    QVERIFY(!QFileInfo::exists(QDir(desk.sandbox.dataFolder()).filePath(QStringLiteral("Escaped.kvd"))));
    // A refused name must not become the current project either.
    QVERIFY(window.currentProjectName().isEmpty());
}

void TestProjectFlows::projectAddedInTheManagerLoadsOnClose_data()
{
    QTest::addColumn<bool>("closeButton"); // false: closed by the title bar
    QTest::newRow("Close loads it") << true;
    QTest::newRow("title bar loads nothing") << false;
}

// A project made in the manager is loaded only if the manager is left with its Close button. Both
// ways leave the new file on disk and in the toolbar's box.
void TestProjectFlows::projectAddedInTheManagerLoadsOnClose()
{
    QFETCH(bool, closeButton);
    Desk desk;
    MainWindow window;
    kvdtest::PromptRecorder prompts;
    // This function runs while the manager is open. The add button opens the name input on top of
    // it, and that is finished before the manager is closed.
    prompts.dialog([closeButton](QDialog *manager) {
        manager->findChild<QPushButton *>(QStringLiteral("addProjectButton"))->click();
        if (closeButton)
            manager->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
        else
            manager->reject();
    });
    // Queued after the function for the manager, because the manager opens first and the name
    // input second.
    prompts.text(QStringLiteral("Tonight"));
    window.findChild<QToolButton *>(QStringLiteral("presetManagerButton"))->click();

    QCOMPARE(prompts.count(), 2); // the manager and its name input
    QCOMPARE(readAll(desk.path(QStringLiteral("Tonight.kvd"))), desk.blank);
    // The box is filled again even when the manager was dismissed, so the new project can be
    // chosen later.
    QVERIFY(projectSelector(window)->findText(QStringLiteral("Tonight.kvd")) >= 0);
    if (closeButton) {
        QCOMPARE(window.currentProjectName(), QStringLiteral("Tonight.kvd"));
        QCOMPARE(projectSelector(window)->currentText(), QStringLiteral("Tonight.kvd"));
        // The new file is a copy of the template, so the board that appears is the template's
        // Blank.
        QCOMPARE(boardNames(window), QStringList{QStringLiteral("Blank")});
    } else {
        QVERIFY(window.currentProjectName().isEmpty());
        QVERIFY(boardNames(window).isEmpty());
    }
}

// The class with Q_OBJECT is defined in this source file, so the generated moc code has to be
// included below it.
KAVADECK_TEST_MAIN(TestProjectFlows)
#include "tst_projectflows.moc"
