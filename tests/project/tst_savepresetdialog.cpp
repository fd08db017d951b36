/*
 * Drives the save dialog through its real line edit and buttons and checks what comes out: the
 * savePresetAs signal, the dialog's result and the recorded prompts. One data-driven test covers
 * the Save button, where a row expects either a saved name or a warning, and a second test covers
 * Cancel. The dialog is never shown or executed; clicking its buttons from code is enough.
 */
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "PromptRecorder.h"
#include "TestMain.h"
#include "project/ProjectFileName.h"
#include "project/SavePresetDialog.h"

// The save dialog's name check: what an accepted name becomes, and which names are refused with which
// warning while the dialog stays open.
class TestSavePresetDialog : public QObject
{
    Q_OBJECT
private slots:
    void namesTypedByTheOperator_data();
    void namesTypedByTheOperator();
    void cancelSavesNothing();
};

void TestSavePresetDialog::namesTypedByTheOperator_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");   // empty: refused
    QTest::addColumn<QString>("warning"); // empty: accepted

    const QString exists = QStringLiteral("This project already exists.");
    // Taken from the shared function instead of being spelled out, so a change of wording there
    // does not break these rows.
    const QString outside = projectNameLeavesFolderMessage();
    QTest::newRow("blanks around are trimmed") << " Show " << "Show.kvd" << "";
    QTest::newRow("ending kept in its case") << "Gig.KVD" << "Gig.KVD" << "";
    // A foreign ending is treated as part of the name, so .kvd is added after it and does not
    // replace it.
    QTest::newRow("other ending gets .kvd") << "Show.xml" << "Show.xml.kvd" << "";
    // Two leading dots are harmless as long as more text follows and there is no separator; the
    // bare "." and ".." are refused further down.
    QTest::newRow("dots inside a name are fine") << "..Show" << "..Show.kvd" << "";
    QTest::newRow("empty") << "" << "" << "Please enter a preset name.";
    QTest::newRow("only blanks") << "   \t" << "" << "Please enter a preset name.";
    // The dialog in the test is given "Live.kvd". "live" matches it only after .kvd is added and
    // case is ignored.
    QTest::newRow("listed in another case") << "live" << "" << exists;
    QTest::newRow("listed with the ending") << " LIVE.kvd" << "" << exists;
    QTest::newRow("slash") << "../Show" << "" << outside;
    QTest::newRow("absolute path") << "/tmp/Show.kvd" << "" << outside;
    QTest::newRow("backslash") << "..\\Show" << "" << outside;
    // The blanks matter: the name must be trimmed before it is compared with ".", or this one
    // would slip through.
    QTest::newRow("dot") << " . " << "" << outside;
    QTest::newRow("dot dot") << ".." << "" << outside;
}

void TestSavePresetDialog::namesTypedByTheOperator()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(QString, warning);

    // Exists before the click, so that a warning raised during it is counted.
    kvdtest::PromptRecorder prompts;
    SavePresetDialog dialog(nullptr, {QStringLiteral("_BlankProject.kvd"), QStringLiteral("Live.kvd")});
    QSignalSpy spy(&dialog, &SavePresetDialog::savePresetAs);
    dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(typed);
    // click() runs the connected slots before it returns, so the results can be read straight away
    // without an event loop.
    dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save)->click();

    if (warning.isEmpty()) {
        QCOMPARE(prompts.count(), 0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), saved);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    } else {
        QCOMPARE(prompts.count(), 1);
        QCOMPARE(prompts.last().kind, Prompts::Kind::Warning);
        QCOMPARE(prompts.last().title, QStringLiteral("Save Preset"));
        QCOMPARE(prompts.last().text, warning);
        // The warning belongs to the dialog itself, not to the window behind it.
        QCOMPARE(prompts.last().parent, &dialog);
        QCOMPARE(spy.count(), 0);
        // A new QDialog already has the result 0, which is Rejected, so this shows that accept()
        // was not called.
        QCOMPARE(dialog.result(), int(QDialog::Rejected)); // still open, not accepted
    }
}

void TestSavePresetDialog::cancelSavesNothing()
{
    kvdtest::PromptRecorder prompts;
    SavePresetDialog dialog(nullptr, {});
    QSignalSpy spy(&dialog, &SavePresetDialog::savePresetAs);
    QSignalSpy finished(&dialog, &QDialog::finished);
    // A name that would be accepted, so the missing signal is due to Cancel and not to a refused
    // name.
    dialog.findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(QStringLiteral("Show"));
    dialog.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
    // Needed beside the result, which is Rejected from the start: the finished signal is what
    // proves that Cancel closed the dialog.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(prompts.count(), 0);
}

KAVADECK_TEST_MAIN(TestSavePresetDialog)
#include "tst_savepresetdialog.moc"
