/*
 * Presses the buttons of the project manager over a temporary folder and checks the files, the
 * list, the messages and the project the dialog reports as selected. A test fills a Folder before
 * it creates the dialog, then queues answers in a recorder in the order in which the prompts will
 * open. The dialog is created but not shown or run; a click carries out the whole action before it
 * returns. Two things must be kept apart: the current row, which says what an action works on, and
 * selectedProject(), which names the project that was last added, renamed, duplicated or imported
 * with success.
 */
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "project/ProjectFileName.h"
#include "project/ProjectManagerDialog.h"

namespace {

// A new project is an exact copy of these bytes, including the name inside the Preset element,
// which still says _BlankProject after the copy.
const QByteArray blankContent = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"_BlankProject\" "
                                "SoundBoards=\"1\">\n    <Board Name=\"Board 1\"/>\n</Preset>\n";

// Gives an empty array for a file that cannot be opened, so comparing with a text that is not
// empty also proves that the file exists.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the rows from top to bottom, so comparisons check the order the operator sees.
QStringList listed(ProjectManagerDialog &dialog)
{
    QStringList names;
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("projectList"));
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// A list without a current row has a null item, which is turned into an empty string here so that
// tests can compare without a check of their own.
QString currentItem(ProjectManagerDialog &dialog)
{
    const QListWidgetItem *item = dialog.findChild<QListWidget *>(QStringLiteral("projectList"))->currentItem();
    return item ? item->text() : QString();
}

// Makes a row current, as a click on it would. This does not change selectedProject(): the tests
// expect that to stay empty until an action has succeeded.
void select(ProjectManagerDialog &dialog, const QString &name)
{
    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("projectList"));
    const auto items = list->findItems(name, Qt::MatchExactly);
    // A missing row ends this helper only; the test that called it goes on after the failure is
    // recorded.
    QVERIFY2(!items.isEmpty(), qPrintable(name));
    list->setCurrentItem(items.first());
}

// The name is the object name of the button. Qt ignores click() on a disabled button, so a test
// that expects nothing to happen passes whether the button is disabled or its slot returns early.
void click(ProjectManagerDialog &dialog, const char *button)
{
    dialog.findChild<QPushButton *>(QString::fromLatin1(button))->click();
}

// A project folder holding the blank template and two projects.
struct Folder {
    // The first member, so that the constructor body can write into it.
    kvdtest::Sandbox sandbox;
    QString path(const QString &name) const { return QDir(sandbox.presetsFolder()).filePath(name); }
    // Must run before the dialog is created, because the tests read the list without asking for a
    // refresh. Pass false to leave out the template, for the test of what Add does without it.
    Folder(bool withTemplate = true)
    {
        if (withTemplate)
            sandbox.writeFile(QStringLiteral("Kavadeck/presets/_BlankProject.kvd"), blankContent);
        sandbox.writeFile(QStringLiteral("Kavadeck/presets/show.kvd"), "show");
        // One name starts with a capital and one does not, which makes an order that ignores case
        // differ from one that follows character codes. The short contents tell the files apart
        // after a copy or rename.
        sandbox.writeFile(QStringLiteral("Kavadeck/presets/Gig.kvd"), "gig");
    }
    // Sorted by character code: G is 71, _ is 95 and s is 115, hence Gig.kvd, _BlankProject.kvd,
    // show.kvd. Expected lists for this method need that order, which is not the order of the
    // dialog. Folders are left out.
    QStringList files() const { return QDir(sandbox.presetsFolder()).entryList(QDir::Files, QDir::Name); }
};

} // namespace

// The project manager's six actions on the project folder, their warnings, their silent failures and
// what the dialog hands back in selectedProject.
class TestProjectManagerDialog : public QObject
{
    Q_OBJECT
private slots:
    void listsTheFolderInProjectOrder();
    // The function with the _data suffix supplies the rows for the test of the same name, so the
    // two have to be renamed together.
    void addTypedNames_data();
    void addTypedNames();
    void addWithoutTemplate();
    void rename_data();
    void rename();
    void duplicateTwice();
    void deleteAsks();
    void exportReplacesAfterTheDialogAsked();
    void failuresAreReported_data();
    void failuresAreReported();
    void import();
    void actionsWithoutCurrentItemDoNothing();
    void closeAcceptsAndKeepsTheSelection();
};

// Only files with the project ending belong in the list, and opening the dialog must not pick one
// of them for the operator.
void TestProjectManagerDialog::listsTheFolderInProjectOrder()
{
    Folder folder;
    // A folder with the right ending and a file with the wrong one: neither may appear.
    QDir(folder.sandbox.presetsFolder()).mkdir(QStringLiteral("Old.kvd"));
    folder.sandbox.writeFile(QStringLiteral("Kavadeck/presets/notes.txt"), "x");
    ProjectManagerDialog dialog;
    // This order ignores case: with letters lowered, _ is 95, g is 103 and s is 115. Sorted by
    // plain character code, Gig.kvd would come first.
    QCOMPARE(listed(dialog), (QStringList{"_BlankProject.kvd", "Gig.kvd", "show.kvd"}));
    QVERIFY(currentItem(dialog).isEmpty());
    QCOMPARE(dialog.selectedProject(), QString());
}

// The rows cover the ways a typed name can end: accepted, cancelled, empty once trimmed, already
// taken, or leading out of the folder.
void TestProjectManagerDialog::addTypedNames_data()
{
    QTest::addColumn<QString>("typed");    // null: the input is cancelled
    QTest::addColumn<QString>("created");  // empty: nothing is created
    QTest::addColumn<QString>("warning");  // empty: no message

    QTest::newRow("plain name") << "Show 2" << "Show 2.kvd" << "";
    // The ending is recognised in capitals too. The trimmed name stays Gala.KVD and does not
    // become Gala.KVD.kvd.
    QTest::newRow("blanks trimmed, ending kept") << "  Gala.KVD " << "Gala.KVD" << "";
    // QString() is null, whereas the row of blanks below is a string that has content. The test
    // uses this to choose between cancelling the input and typing.
    QTest::newRow("cancelled") << QString() << "" << "";
    QTest::newRow("only blanks") << "   " << "" << "";
    // The ending is added before the name is compared, so Gig meets Gig.kvd.
    QTest::newRow("existing name") << "Gig" << "" << "This project already exists.";
    QTest::newRow("the template's name") << "_BlankProject.kvd" << "" << "This project already exists.";
    QTest::newRow("slash leaves the folder") << "../Escaped" << "" << projectNameLeavesFolderMessage();
    // Refused on systems where a backslash is an ordinary character in a file name as well.
    QTest::newRow("backslash") << "sub\\Escaped" << "" << projectNameLeavesFolderMessage();
    // Holds no separator at all, and is dot dot only after trimming, so a search for slashes alone
    // would let it through.
    QTest::newRow("dot dot") << " .. " << "" << projectNameLeavesFolderMessage();
}

// One body serves all the rows. An empty warning means a single prompt, the name input, and an
// empty created means that the folder and the selection stay as they were.
void TestProjectManagerDialog::addTypedNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, created);
    QFETCH(QString, warning);

    Folder folder;
    // Taken before the click, so that rows which create nothing can compare the whole folder and
    // not just one name.
    const QStringList before = folder.files();
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    if (typed.isNull())
        prompts.cancel();
    else
        prompts.text(typed);
    click(dialog, "addProjectButton");

    // Uses the first request because a refused name adds a warning after it, and last() would then
    // be the warning.
    QCOMPARE(prompts.requests().first().kind, Prompts::Kind::Text);
    QCOMPARE(prompts.requests().first().title, QStringLiteral("Add Project"));
    QCOMPARE(prompts.requests().first().text, QStringLiteral("Project name:"));
    if (warning.isEmpty()) {
        QCOMPARE(prompts.count(), 1);
    } else {
        QCOMPARE(prompts.count(), 2);
        QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
        QCOMPARE(prompts.last().title, QStringLiteral("Add Project"));
        QCOMPARE(prompts.last().text, warning);
    }
    // Covers both the silent rows and the refused ones.
    if (created.isEmpty()) {
        QCOMPARE(folder.files(), before);
        QCOMPARE(dialog.selectedProject(), QString());
        // From the presets folder, ../Escaped would end up one level higher, outside what files()
        // lists.
        QVERIFY(!QFileInfo::exists(QDir(folder.sandbox.dataFolder()).filePath(QStringLiteral("Escaped.kvd"))));
    } else {
        QCOMPARE(readAll(folder.path(created)), blankContent);
        // The new project becomes the selection, the current row and an entry of the list in one
        // step, so the next action works on it.
        QCOMPARE(dialog.selectedProject(), created);
        QCOMPARE(currentItem(dialog), created);
        QVERIFY(listed(dialog).contains(created));
    }
}

// The template is needed for the copy, so without it Add cannot create a project. The operator
// gets an error with the full path of the file that is expected.
void TestProjectManagerDialog::addWithoutTemplate()
{
    Folder folder(false);
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    prompts.text(QStringLiteral("Show 2"));
    click(dialog, "addProjectButton");
    // The name is asked for first and the missing template reported second, which makes two
    // prompts.
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Critical);
    QCOMPARE(prompts.last().title, QStringLiteral("Add Project"));
    QCOMPARE(prompts.last().text, QStringLiteral("The blank project template is missing:\n\n")
                                      + QDir(folder.sandbox.presetsFolder()).absoluteFilePath("_BlankProject.kvd"));
    // No empty or partial Show 2.kvd is left behind.
    QCOMPARE(folder.files(), (QStringList{"Gig.kvd", "show.kvd"}));
    QCOMPARE(dialog.selectedProject(), QString());
}

// The file lists follow the order of files(), by character code. An empty selected goes with the
// rows in which nothing was renamed, although show.kvd is the current row in them.
void TestProjectManagerDialog::rename_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("files");    // the folder afterwards
    QTest::addColumn<QString>("selected");     // selectedProject afterwards
    QTest::addColumn<QString>("warning");

    // The ending is added as it is for a new project, so Concert becomes Concert.kvd and takes the
    // place of show.kvd.
    QTest::newRow("new name") << "Concert" << QStringList{"Concert.kvd", "Gig.kvd", "_BlankProject.kvd"}
                              << "Concert.kvd" << "";
    // A rename must not replace another project, and there is no question that would allow it.
    QTest::newRow("onto another project is refused")
        << "Gig.kvd" << QStringList{"Gig.kvd", "_BlankProject.kvd", "show.kvd"} << "" << "This project already exists.";
    QTest::newRow("blank does nothing") << "  " << QStringList{"Gig.kvd", "_BlankProject.kvd", "show.kvd"} << ""
                                        << "";
    QTest::newRow("slash refused") << "../show" << QStringList{"Gig.kvd", "_BlankProject.kvd", "show.kvd"} << ""
                                   << projectNameLeavesFolderMessage();
}

// Renames show.kvd by way of the input and checks the whole folder afterwards, so that a lost or
// an extra file is noticed as well as a wrong name.
void TestProjectManagerDialog::rename()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, files);
    QFETCH(QString, selected);
    QFETCH(QString, warning);

    Folder folder;
    ProjectManagerDialog dialog;
    select(dialog, QStringLiteral("show.kvd"));
    kvdtest::PromptRecorder prompts;
    prompts.text(typed);
    click(dialog, "renameProjectButton");

    QCOMPARE(prompts.requests().first().title, QStringLiteral("Rename Project"));
    QCOMPARE(prompts.requests().first().text, QStringLiteral("New name:"));
    // The input opens with the present file name, ending included, so the operator edits it and
    // does not start from nothing.
    QCOMPARE(prompts.requests().first().value, QStringLiteral("show.kvd"));
    // The input is the first prompt. A refusal adds a warning, whereas success and a blank name
    // say nothing.
    QCOMPARE(prompts.count(), warning.isEmpty() ? 1 : 2);
    if (!warning.isEmpty()) {
        QCOMPARE(prompts.last().title, QStringLiteral("Rename Project"));
        QCOMPARE(prompts.last().text, warning);
    }
    QCOMPARE(folder.files(), files);
    QCOMPARE(dialog.selectedProject(), selected);
    QCOMPARE(readAll(folder.path(QStringLiteral("Gig.kvd"))), QByteArray("gig")); // never replaced
    // The name ../show would have moved the file into this folder, which holds no files of its
    // own.
    QCOMPARE(QDir(folder.sandbox.dataFolder()).entryList(QDir::Files), QStringList());
}

// A copy is named by putting Copy_ in front of the file name. If that name is taken, the action
// stops with a warning and picks no other name.
void TestProjectManagerDialog::duplicateTwice()
{
    Folder folder;
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    select(dialog, QStringLiteral("Gig.kvd"));
    click(dialog, "duplicateProjectButton");
    QCOMPARE(readAll(folder.path(QStringLiteral("Copy_Gig.kvd"))), QByteArray("gig"));
    QCOMPARE(dialog.selectedProject(), QStringLiteral("Copy_Gig.kvd"));

    folder.sandbox.writeFile(QStringLiteral("Kavadeck/presets/show.kvd"), "changed");
    select(dialog, QStringLiteral("show.kvd"));
    click(dialog, "duplicateProjectButton");
    QCOMPARE(dialog.selectedProject(), QStringLiteral("Copy_show.kvd"));
    // Both copies went through without a message: success shows only in the list and the
    // selection.
    QCOMPARE(prompts.count(), 0);

    // The copy exists: said so, nothing replaced, no numbering.
    folder.sandbox.writeFile(QStringLiteral("Kavadeck/presets/Copy_Gig.kvd"), "edited copy");
    // The copy was given other content above, so overwriting it with "gig" would be visible.
    prompts.button(QMessageBox::Ok);
    select(dialog, QStringLiteral("Gig.kvd"));
    click(dialog, "duplicateProjectButton");
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Duplicate Project"));
    QCOMPARE(prompts.last().text, QStringLiteral("This project already exists."));
    QCOMPARE(readAll(folder.path(QStringLiteral("Copy_Gig.kvd"))), QByteArray("edited copy"));
    // A refused copy keeps the result of the last action that worked, here Copy_show.kvd.
    QCOMPARE(dialog.selectedProject(), QStringLiteral("Copy_show.kvd"));
    QCOMPARE(folder.files(), (QStringList{"Copy_Gig.kvd", "Copy_show.kvd", "Gig.kvd", "_BlankProject.kvd", "show.kvd"}));

    // A copy can be copied in turn; the prefix is simply added again.
    select(dialog, QStringLiteral("Copy_Gig.kvd"));
    click(dialog, "duplicateProjectButton");
    QCOMPARE(dialog.selectedProject(), QStringLiteral("Copy_Copy_Gig.kvd"));
    QCOMPARE(prompts.count(), 1);
}

// Deleting takes a Yes. After it the file and its row are gone and no project is reported as
// selected.
void TestProjectManagerDialog::deleteAsks()
{
    Folder folder;
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    // Answers are used in the order given: the first click gets No, the second Yes.
    prompts.button(QMessageBox::No).button(QMessageBox::Yes);
    select(dialog, QStringLiteral("show.kvd"));
    click(dialog, "deleteProjectButton");
    QVERIFY(QFileInfo::exists(folder.path(QStringLiteral("show.kvd"))));
    QCOMPARE(prompts.last().kind, Prompts::Kind::Question);
    QCOMPARE(prompts.last().title, QStringLiteral("Delete Project"));
    QCOMPARE(prompts.last().text, QStringLiteral("Delete selected project?"));
    QCOMPARE(prompts.last().buttons, QMessageBox::Yes | QMessageBox::No);

    // The row is not selected again, so this also shows that No left show.kvd current.
    click(dialog, "deleteProjectButton");
    QCOMPARE(prompts.count(), 2);
    // The same two projects in two orders: by character code for the folder, ignoring case for the
    // list.
    QCOMPARE(folder.files(), (QStringList{"Gig.kvd", "_BlankProject.kvd"}));
    QCOMPARE(listed(dialog), (QStringList{"_BlankProject.kvd", "Gig.kvd"}));
    QCOMPARE(dialog.selectedProject(), QString());
}

// Export copies the current project to a place picked in the save dialog and changes neither the
// folder nor the selection. It replaces an existing file, unlike rename, duplicate and import,
// which refuse.
void TestProjectManagerDialog::exportReplacesAfterTheDialogAsked()
{
    Folder folder;
    // Written only to bring the usb folder into being and to learn its path.
    const QString target = folder.sandbox.writeFile(QStringLiteral("usb/placeholder"), "");
    // A name in that folder that does not exist yet, as against the old file on the next line.
    const QString fresh = QFileInfo(target).dir().filePath(QStringLiteral("Gig.kvd"));
    const QString stale = folder.sandbox.writeFile(QStringLiteral("usb/old.kvd"), "stale");
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    // One path for each of the first two exports.
    prompts.text(fresh).text(stale);
    select(dialog, QStringLiteral("Gig.kvd"));
    click(dialog, "exportProjectButton");
    QCOMPARE(prompts.last().kind, Prompts::Kind::SaveFile);
    QCOMPARE(prompts.last().title, QStringLiteral("Export Project"));
    // The save dialog suggests the project's own file name.
    QCOMPARE(prompts.last().value, QStringLiteral("Gig.kvd"));
    QCOMPARE(prompts.last().filter, QStringLiteral("KVD Project (*.kvd)"));
    QCOMPARE(readAll(fresh), QByteArray("gig"));

    // The save dialog has asked whether to replace the file: the export replaces it.
    click(dialog, "exportProjectButton");
    QCOMPARE(readAll(stale), QByteArray("gig"));
    QCOMPARE(prompts.count(), 2);
    // Exporting is no reason to load a project when the manager closes, so nothing is reported as
    // selected.
    QCOMPARE(dialog.selectedProject(), QString());
    QCOMPARE(listed(dialog).size(), 3);

    // A target that cannot be written is reported and left alone.
    const QString folderTarget = QFileInfo(target).dir().filePath(QStringLiteral("folder.kvd"));
    // A folder at the target cannot be replaced by a file, which makes the copy fail.
    QVERIFY(QDir().mkpath(folderTarget));
    // The path answers the save dialog and Ok the error after it, which takes the count from 2 to
    // 4.
    prompts.text(folderTarget).button(QMessageBox::Ok);
    click(dialog, "exportProjectButton");
    QCOMPARE(prompts.count(), 4);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Critical);
    QCOMPARE(prompts.last().title, QStringLiteral("Export Project"));
    QCOMPARE(prompts.last().text, QStringLiteral("Unable to export the project:\n\n") + folderTarget);
    QVERIFY(QFileInfo(folderTarget).isDir());
}

// Each row names a button, the title of the error and the start of its text. The test adds the
// path, because that is known only once the folder exists.
void TestProjectManagerDialog::failuresAreReported_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text"); // followed by the path named

    QTest::newRow("import of a FIFO") << QByteArray("importProjectButton") << "Import Project"
                                      << "Unable to import the project:\n\n";
    QTest::newRow("rename of a project gone meanwhile") << QByteArray("renameProjectButton") << "Rename Project"
                                                        << "Unable to rename the project:\n\n";
    QTest::newRow("duplicate of a project gone meanwhile")
        << QByteArray("duplicateProjectButton") << "Duplicate Project" << "Unable to duplicate the project:\n\n";
}

// Failures that come from the file system, and not from the name, must end in an error box and
// leave the selection empty. On other systems the whole test is skipped, as the import row needs a
// FIFO.
void TestProjectManagerDialog::failuresAreReported()
{
#ifndef Q_OS_UNIX
    QSKIP("makes a FIFO, a POSIX call");
#else
    QFETCH(QByteArray, button);
    QFETCH(QString, title);
    QFETCH(QString, text);

    Folder folder;
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    // The path the message has to end with: the source for an import, but the new file for a
    // rename or a duplicate.
    QString named;
    if (button == "importProjectButton") {
        // A FIFO with no writer would block the copy for good.
        named = QDir(folder.sandbox.appData()).filePath(QStringLiteral("Pipe.kvd"));
        // The name goes through encodeName() because mkfifo() takes the bytes of a path. It
        // returns 0 on success.
        QCOMPARE(mkfifo(QFile::encodeName(named).constData(), 0600), 0);
        prompts.text(named);
    } else {
        // Another program removed the file while the dialog listed it.
        select(dialog, QStringLiteral("show.kvd"));
        // Removed after it was made current, so the dialog still has the row and starts the
        // action.
        QVERIFY(QFile::remove(folder.path(QStringLiteral("show.kvd"))));
        if (button == "renameProjectButton") {
            named = folder.path(QStringLiteral("Concert.kvd"));
            prompts.text(QStringLiteral("Concert"));
        } else {
            named = folder.path(QStringLiteral("Copy_show.kvd"));
        }
    }
    // Comes after the typed name or path in the queue, since the error box is the last prompt to
    // open.
    prompts.button(QMessageBox::Ok);
    click(dialog, button.constData());
    QCOMPARE(prompts.last().kind, Prompts::Kind::Critical);
    QCOMPARE(prompts.last().title, title);
    QCOMPARE(prompts.last().text, text + named);
    QCOMPARE(dialog.selectedProject(), QString());
    // The import row still has show.kvd, which the other rows removed. None of them may have
    // gained a file, such as a half-made copy. Appending show.kvd keeps the order, as it sorts
    // last.
    QCOMPARE(folder.files(), (QStringList{"Gig.kvd", "_BlankProject.kvd"}) + (button == "importProjectButton" ? QStringList{"show.kvd"} : QStringList{}));
#endif
}

// Import copies a file from elsewhere into the project folder under its own name. A name already
// in use is refused, and the project inside the folder keeps its content.
void TestProjectManagerDialog::import()
{
    Folder folder;
    const QString outside = folder.sandbox.writeFile(QStringLiteral("usb/Tour.kvd"), "tour");
    // Shares its name with a project but not its content, so a replacement would be seen.
    const QString sameName = folder.sandbox.writeFile(QStringLiteral("usb/Gig.kvd"), "other gig");
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    // Answers for three clicks: the first uses the path and the Ok, the second the other path, the
    // third is cancelled. The prompt count goes 2, 3, 4.
    prompts.text(sameName).button(QMessageBox::Ok).text(outside).cancel();

    click(dialog, "importProjectButton");
    QCOMPARE(prompts.count(), 2);
    QCOMPARE(prompts.requests().first().kind, Prompts::Kind::OpenFile);
    QCOMPARE(prompts.requests().first().title, QStringLiteral("Import Project"));
    QCOMPARE(prompts.requests().first().filter, QStringLiteral("KVD Project (*.kvd)"));
    QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
    QCOMPARE(prompts.last().title, QStringLiteral("Import Project"));
    QCOMPARE(prompts.last().text, QStringLiteral("This project already exists."));
    QCOMPARE(readAll(folder.path(QStringLiteral("Gig.kvd"))), QByteArray("gig"));

    click(dialog, "importProjectButton");
    QCOMPARE(readAll(folder.path(QStringLiteral("Tour.kvd"))), QByteArray("tour"));
    // The imported project becomes the selection, just like one that was added.
    QCOMPARE(dialog.selectedProject(), QStringLiteral("Tour.kvd"));
    // show.kvd comes before Tour.kvd because case is ignored. By character code T (84) would
    // precede s (115).
    QCOMPARE(listed(dialog), (QStringList{"_BlankProject.kvd", "Gig.kvd", "show.kvd", "Tour.kvd"}));

    click(dialog, "importProjectButton"); // cancelled
    QCOMPARE(prompts.count(), 4);
    // A cancelled import keeps the earlier selection and does not clear it.
    QCOMPARE(dialog.selectedProject(), QStringLiteral("Tour.kvd"));
}

// The dialog opens with no current row, and these four actions need one. They must neither ask,
// warn nor touch a file. Add and Import are not in the loop, because they work without a row.
void TestProjectManagerDialog::actionsWithoutCurrentItemDoNothing()
{
    Folder folder;
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    for (const char *button : {"renameProjectButton", "duplicateProjectButton", "deleteProjectButton",
                               "exportProjectButton"})
        click(dialog, button);
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(folder.files(), (QStringList{"Gig.kvd", "_BlankProject.kvd", "show.kvd"}));
}

// Close ends the dialog as accepted, and the selection can still be read afterwards. The code that
// opened the manager depends on both to decide whether to load a project and which one.
void TestProjectManagerDialog::closeAcceptsAndKeepsTheSelection()
{
    Folder folder;
    ProjectManagerDialog dialog;
    kvdtest::PromptRecorder prompts;
    prompts.text(QStringLiteral("Tonight"));
    click(dialog, "addProjectButton");
    // Created after the project was added, so it counts only what the close button sends.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    click(dialog, "closeButton");
    QCOMPARE(accepted.count(), 1);
    // Accepted is what sets the button apart from dismissing the dialog, which ends in Rejected.
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.selectedProject(), QStringLiteral("Tonight.kvd"));
}

// The test class is defined in this source file, so its moc code is included at the end, where the
// class is known.
KAVADECK_TEST_MAIN(TestProjectManagerDialog)
#include "tst_projectmanagerdialog.moc"
