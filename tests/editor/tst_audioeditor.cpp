/*
 * Drives the audio editor setting from three sides: the load, save and clear functions, the dialog
 * that edits the path, and the menu entry that opens it. Each test creates a Sandbox before it
 * touches the settings, because it counts on starting with no stored path. Tests that expect a
 * prompt queue its answer in a PromptRecorder, click a button found by object name, then compare
 * the widgets with what the settings hold. The order matters: click() runs its handler before it
 * returns, so the answer has to be waiting already.
 */
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "app/MainWindow.h"
#include "editor/AudioEditorDialog.h"
#include "editor/AudioEditorPath.h"

// The stored editor path and the dialog that shows and changes it.
class TestAudioEditor : public QObject
{
    Q_OBJECT
private slots:
    void storedPathRoundTrips();
    void dialogShowsStoredPath_data();
    void dialogShowsStoredPath();
    void setNewThenOkStores();
    void setNewThenCancelKeepsStoredValue();
    void cancelledFileChoiceChangesNothing();
    void resetThenCancelLeavesNoValue();
    void okWithEmptyPathStoresEmptyString();
    void settingsMenuEntryRunsTheDialog();
};

// Searches the dialog's whole child tree by object name. A missing button ends the program through
// qFatal, so callers can click the result without a null check; QVERIFY can't be used here because
// on failure it returns without a value.
static QPushButton *buttonOf(QDialog &dialog, const char *name)
{
    auto *button = dialog.findChild<QPushButton *>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    return button;
}

void TestAudioEditor::storedPathRoundTrips()
{
    kvdtest::Sandbox sandbox;
    QCOMPARE(loadAudioEditorPath(), QString());
    saveAudioEditorPath(QStringLiteral("/opt/editor/bin/wave edit"));
    // Read past the helper functions to pin the settings key itself. If save and load both moved
    // to another key, the round trip alone would still pass.
    QCOMPARE(QSettings().value(QStringLiteral("audio/editor")).toString(),
             QStringLiteral("/opt/editor/bin/wave edit"));
    QCOMPARE(loadAudioEditorPath(), QStringLiteral("/opt/editor/bin/wave edit"));
    clearAudioEditorPath();
    QVERIFY(!QSettings().contains(QStringLiteral("audio/editor")));
    QCOMPARE(loadAudioEditorPath(), QString());
}

void TestAudioEditor::dialogShowsStoredPath_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("status");
    QTest::newRow("none") << QString() << QStringLiteral("No editor configured") << QString();
    // The field shows the full path, the status label only what follows the last slash:
    // "/usr/bin/sound-edit" gives "sound-edit".
    QTest::newRow("a program") << QStringLiteral("/usr/bin/sound-edit") << QStringLiteral("/usr/bin/sound-edit")
                               << QStringLiteral("sound-edit");
}

void TestAudioEditor::dialogShowsStoredPath()
{
    QFETCH(QString, stored);
    QFETCH(QString, field);
    QFETCH(QString, status);
    kvdtest::Sandbox sandbox;
    if (!stored.isEmpty())
        saveAudioEditorPath(stored);
    AudioEditorDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("AudioEditorDialog"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Manage Audio Editor"));
    auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("editorPathEdit"));
    auto *label = dialog.findChild<QLabel *>(QStringLiteral("statusLabel"));
    QVERIFY(edit && label);
    QVERIFY(edit->isReadOnly());
    QCOMPARE(edit->text(), field);
    QCOMPARE(label->text(), status);
}

void TestAudioEditor::setNewThenOkStores()
{
    kvdtest::Sandbox sandbox;
    kvdtest::PromptRecorder prompts;
    prompts.text(QStringLiteral("/opt/tools/editor.exe"));
    AudioEditorDialog dialog;
    buttonOf(dialog, "setButton")->click();
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::OpenFile);
    QCOMPARE(prompts.last().title, QStringLiteral("Select Audio Editor"));
    QCOMPARE(prompts.last().filter, QString());
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), QStringLiteral("editor.exe"));
    // Nothing is stored before OK.
    QVERIFY(!QSettings().contains(QStringLiteral("audio/editor")));
    buttonOf(dialog, "okButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(loadAudioEditorPath(), QStringLiteral("/opt/tools/editor.exe"));
}

void TestAudioEditor::setNewThenCancelKeepsStoredValue()
{
    kvdtest::Sandbox sandbox;
    saveAudioEditorPath(QStringLiteral("/usr/bin/old-editor"));
    kvdtest::PromptRecorder prompts;
    prompts.text(QStringLiteral("/usr/bin/new-editor"));
    AudioEditorDialog dialog;
    buttonOf(dialog, "setButton")->click();
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("editorPathEdit"))->text(),
             QStringLiteral("/usr/bin/new-editor"));
    buttonOf(dialog, "cancelButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(loadAudioEditorPath(), QStringLiteral("/usr/bin/old-editor"));
}

void TestAudioEditor::cancelledFileChoiceChangesNothing()
{
    kvdtest::Sandbox sandbox;
    saveAudioEditorPath(QStringLiteral("/usr/bin/old-editor"));
    kvdtest::PromptRecorder prompts;
    prompts.cancel();
    AudioEditorDialog dialog;
    buttonOf(dialog, "setButton")->click();
    QCOMPARE(prompts.count(), 1);
    // After a dismissed file choice the dialog must still hold the old path, not an empty one, or
    // the OK below would overwrite the setting with nothing.
    QCOMPARE(dialog.editorPath(), QStringLiteral("/usr/bin/old-editor"));
    buttonOf(dialog, "okButton")->click();
    QCOMPARE(loadAudioEditorPath(), QStringLiteral("/usr/bin/old-editor"));
}

void TestAudioEditor::resetThenCancelLeavesNoValue()
{
    kvdtest::Sandbox sandbox;
    saveAudioEditorPath(QStringLiteral("/usr/bin/old-editor"));
    kvdtest::PromptRecorder prompts;
    prompts.button(QMessageBox::Ok);
    AudioEditorDialog dialog;
    buttonOf(dialog, "resetButton")->click();
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Information);
    QCOMPARE(prompts.last().title, QStringLiteral("Audio Editor"));
    QCOMPARE(prompts.last().text, QStringLiteral("Audio editor reset done!"));
    QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("editorPathEdit"))->text(),
             QStringLiteral("No editor configured"));
    // Cancel doesn't bring back a reset path, unlike a newly set one, which it discards: the key
    // is gone afterwards, not merely empty.
    buttonOf(dialog, "cancelButton")->click();
    QVERIFY(!QSettings().contains(QStringLiteral("audio/editor")));
}

// With no editor set the field reads "No editor configured", yet OK has to store an empty string
// and not that text. Only contains() tells this state from an absent key, since value() converted
// to a string is empty for both.
void TestAudioEditor::okWithEmptyPathStoresEmptyString()
{
    kvdtest::Sandbox sandbox;
    AudioEditorDialog dialog;
    buttonOf(dialog, "okButton")->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(QSettings().contains(QStringLiteral("audio/editor")));
    QCOMPARE(QSettings().value(QStringLiteral("audio/editor")).toString(), QString());
    QCOMPARE(loadAudioEditorPath(), QString());
}

void TestAudioEditor::settingsMenuEntryRunsTheDialog()
{
    kvdtest::Sandbox sandbox;
    saveAudioEditorPath(QStringLiteral("/usr/bin/old-editor"));
    kvdtest::PromptRecorder prompts;
    QString shownPath;
    // Receives the dialog the menu entry opens, copies the shown path out and rejects it. The
    // lambda writes to shownPath by reference, so that variable has to outlive the trigger()
    // below.
    prompts.dialog([&shownPath](QDialog *dialog) {
        shownPath = dialog->findChild<QLineEdit *>(QStringLiteral("editorPathEdit"))->text();
        dialog->reject();
    });
    MainWindow window;
    QAction *entry = nullptr;
    // Finds the entry by its exact text in whichever menu holds it, so moving it to another menu
    // of the window doesn't break the test, but changing its wording does.
    for (QMenu *menu : window.findChildren<QMenu *>()) {
        for (QAction *action : menu->actions()) {
            if (action->text() == QStringLiteral("Manage Audio Editor"))
                entry = action;
        }
    }
    QVERIFY(entry);
    // Counted from here, because only the prompt caused by trigger() matters and not one recorded
    // while the window was built.
    const int before = prompts.count();
    entry->trigger();
    QCOMPARE(prompts.count(), before + 1);
    QCOMPARE(prompts.last().kind, Prompts::Kind::Dialog);
    QCOMPARE(prompts.last().title, QStringLiteral("Manage Audio Editor"));
    QCOMPARE(prompts.last().parent, &window);
    QCOMPARE(shownPath, QStringLiteral("/usr/bin/old-editor"));
}

KAVADECK_TEST_MAIN(TestAudioEditor)
#include "tst_audioeditor.moc"
