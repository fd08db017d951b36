/*
 * Checks which folders hold the projects and in what order their names appear, from the free
 * functions up to the combo box that shows them. The order is tested pair by pair, then on a
 * folder listing, then in the selector of a real MainWindow. Tests that need folders start with a
 * Sandbox, which must exist before files are written or the window is built, because the paths
 * follow APPDATA at the moment they are asked for. The window reads the folder while it is
 * constructed, so a file added later shows up after refreshProjectList().
 */
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>

#include "Sandbox.h"
#include "TestMain.h"
#include "app/MainWindow.h"
#include "project/ProjectStorage.h"

// The folders under the per-user folder and the order of project names.
class TestProjectStorage : public QObject
{
    Q_OBJECT
private slots:
    void nameOrder_data();
    void nameOrder();
    void sortedList();
    void foldersFollowAppData();
    void emptyAppDataFallsBackToThePlatformFolder();
    void listTakesProjectFilesOnly();
    void selectorWithoutProjectFolder();
    void selectorListsProjectsWithoutLoading();
};

void TestProjectStorage::nameOrder_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("less");

    // By raw character codes 'A' (0x41) comes before '_' (0x5F), so this row and its mirror below
    // fail if the leading underscore loses its priority over capitals.
    QTest::newRow("underscore before letters") << "_BlankProject.kvd" << "Alpha.kvd" << true;
    QTest::newRow("letters after underscore") << "Alpha.kvd" << "_BlankProject.kvd" << false;
    QTest::newRow("underscore before lower case") << "_z.kvd" << "a.kvd" << true;
    QTest::newRow("case ignored: delta before Zulu") << "delta.kvd" << "Zulu.kvd" << true;
    QTest::newRow("case ignored: Zulu after delta") << "Zulu.kvd" << "delta.kvd" << false;
    // Two leading underscores cancel out and the rest decides: 'a' before 'b' once case is folded,
    // while raw codes would put 'B' (0x42) before 'a' (0x61).
    QTest::newRow("among underscores by folded text") << "_archive.kvd" << "_BlankProject.kvd" << true;
    QTest::newRow("beta before Gamma") << "beta.kvd" << "Gamma.kvd" << true;
    QTest::newRow("equal names") << "Show.kvd" << "Show.kvd" << false;
    // Names that differ in case alone count as equivalent, so neither is less than the other. A
    // sort needs this strict order: true in both directions would be contradictory.
    QTest::newRow("names equal but for case") << "SHOW.kvd" << "show.kvd" << false;
    QTest::newRow("digits before letters") << "1st.kvd" << "a.kvd" << true;
    // The ending takes part in the comparison. At the fifth character '.' (0x2E) meets a space
    // (0x20), so "Show 2.kvd" comes before "Show.kvd".
    QTest::newRow("prefix first") << "Show.kvd" << "Show 2.kvd" << false;
    // Past the first character an underscore is compared by its code: '_' (0x5F) is below 'a'
    // (0x61). Folding to upper case instead would turn this row round, since 'A' is 0x41.
    QTest::newRow("underscore inside a name is not special") << "a_b.kvd" << "aa.kvd" << true;
}

void TestProjectStorage::nameOrder()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, less);
    QCOMPARE(projectNameLess(a, b), less);
}

void TestProjectStorage::sortedList()
{
    kvdtest::Sandbox sandbox;
    // Written in a mixed order, so that a listing in order of creation cannot pass by chance.
    for (const char *name : {"beta.kvd", "_BlankProject.kvd", "Gamma.kvd", "_archive.kvd", "Zulu.kvd", "delta.kvd"})
        sandbox.writeFile(QStringLiteral("Kavadeck/presets/") + QLatin1String(name), "<x/>");
    QCOMPARE(listProjectFiles(QDir(sandbox.presetsFolder())),
             QStringList({"_archive.kvd", "_BlankProject.kvd", "beta.kvd", "delta.kvd", "Gamma.kvd", "Zulu.kvd"}));
}

void TestProjectStorage::foldersFollowAppData()
{
    kvdtest::Sandbox sandbox;
    QCOMPARE(userAppDataPath(), sandbox.appData());
    // Compared as QDir rather than as text, so a difference in spelling such as a trailing slash
    // does not matter.
    QCOMPARE(QDir(dataFolderPath()), QDir(sandbox.dataFolder()));
    QCOMPARE(QDir(projectFolderPath()), QDir(sandbox.presetsFolder()));
}

void TestProjectStorage::emptyAppDataFallsBackToThePlatformFolder()
{
    kvdtest::Sandbox sandbox; // restores APPDATA afterwards
    qputenv("APPDATA", "");
    const QString platform = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QVERIFY(!platform.isEmpty());
    QCOMPARE(userAppDataPath(), platform);
    QCOMPARE(dataFolderPath(), QDir(platform).filePath(QStringLiteral("Kavadeck")));
    // A removed variable has to give the same folder as the value set above; both cases are
    // checked because the environment tells them apart on some platforms.
    qunsetenv("APPDATA");
    QCOMPARE(userAppDataPath(), platform);
}

void TestProjectStorage::listTakesProjectFilesOnly()
{
    kvdtest::Sandbox sandbox;
    QDir presets(sandbox.presetsFolder());
    QCOMPARE(listProjectFiles(presets), QStringList()); // missing folder
    // The ending is matched without regard to case, and the name is listed as it is spelled on
    // disk. The three files after it differ in ending or are hidden, so they must stay out.
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/Show.KVD"), "<x/>");
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/notes.txt"), "text");
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/Show.kvd.bak"), "<x/>");
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/.hidden.kvd"), "<x/>");
    // A directory whose name ends like a project; matching on the name alone would list it.
    QVERIFY(presets.mkpath(QStringLiteral("Old.kvd")));
    QCOMPARE(listProjectFiles(presets), QStringList({"Show.KVD"}));
}

// First start: the folders are made, the selector is empty.
void TestProjectStorage::selectorWithoutProjectFolder()
{
    kvdtest::Sandbox sandbox;
    // Makes sure the folder is not there beforehand, so that the check after the window is built
    // proves that the constructor made it.
    QVERIFY(!QFileInfo::exists(sandbox.dataFolder()));
    MainWindow window;
    QVERIFY(QFileInfo(sandbox.presetsFolder()).isDir());
    QCOMPARE(window.projectFolder(), QDir(sandbox.presetsFolder()));
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    QCOMPARE(selector->count(), 0);
    QVERIFY(selector->currentText().isEmpty());
    window.refreshProjectList();
    // The refresh sets the popup's height to the number of projects, here 0; the next test sees 4
    // for four files.
    QCOMPARE(selector->maxVisibleItems(), 0);
    QVERIFY(window.currentProjectName().isEmpty());
}

void TestProjectStorage::selectorListsProjectsWithoutLoading()
{
    kvdtest::Sandbox sandbox;
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/beta.kvd"), "<x/>");
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/Show.KVD"), "<x/>");
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/_BlankProject.kvd"), "<x/>");
    // A directory again, this time to show that the selector applies the same filter as
    // listProjectFiles().
    QVERIFY(QDir(sandbox.presetsFolder()).mkpath(QStringLiteral("Old.kvd")));

    MainWindow window;
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    // Reads the texts afresh at each call, so the same helper serves before and after the refresh.
    const auto items = [selector] {
        QStringList texts;
        for (int i = 0; i < selector->count(); ++i)
            texts << selector->itemText(i);
        return texts;
    };
    QCOMPARE(items(), QStringList({"_BlankProject.kvd", "beta.kvd", "Show.KVD"}));
    // Filling the box makes its first entry current, yet the window still reports no open project:
    // a name shown in the selector does not mean that it was loaded.
    QCOMPARE(selector->currentText(), QStringLiteral("_BlankProject.kvd"));
    QVERIFY(window.currentProjectName().isEmpty());

    // Refilling (after a save, after the project manager) announces nothing, so nothing loads.
    QSignalSpy changed(selector, &QComboBox::currentTextChanged);
    // Index 2 is "Show.KVD". The single signal proves that the spy is connected, without which the
    // unchanged count after the refresh would mean nothing.
    selector->setCurrentIndex(2);
    QCOMPARE(changed.count(), 1);
    sandbox.writeFile(QStringLiteral("Kavadeck/presets/_archive.kvd"), "<x/>");
    window.refreshProjectList();
    QCOMPARE(changed.count(), 1);
    // Signals left blocked would also keep the count at 1, but then the operator's next choice
    // would go unnoticed.
    QVERIFY(!selector->signalsBlocked());
    QCOMPARE(items(), QStringList({"_archive.kvd", "_BlankProject.kvd", "beta.kvd", "Show.KVD"}));
    // The refresh does not keep the earlier choice: the current text went from "Show.KVD" to the
    // new first entry, and still no change was announced.
    QCOMPARE(selector->currentText(), QStringLiteral("_archive.kvd"));
    QCOMPARE(selector->maxVisibleItems(), 4);
}

KAVADECK_TEST_MAIN(TestProjectStorage)
#include "tst_projectstorage.moc"
