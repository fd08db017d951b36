/*
 * Tests the audio settings dialog alone and through AudioMenu, comparing the combo boxes, the
 * stored settings and the engine. The two menu tests create a Sandbox before they touch any
 * settings, and register the callback that answers the dialog before they open it.
 */
#include <QComboBox>
#include <QDialog>
#include <QSettings>
#include <QWidget>

#include "PromptRecorder.h"
#include "Sandbox.h"
#include "TestMain.h"
#include "app/AudioMenu.h"
#include "app/AudioSettingsDialog.h"
#include "audio/AudioEngine.h"

// "Audio Settings...": what it offers, what it remembers and what it hands to the engine. (Where the
// sound then goes is checked on a real sound server in tst_audiodevices.)
class TestAudioSettingsDialog : public QObject
{
    Q_OBJECT
private slots:
    void offersDefaultAndNoneAndKeepsAMissingChoice();
    void acceptedChoiceIsRememberedAndApplied();
    void cancelChangesNothing();
};

void TestAudioSettingsDialog::offersDefaultAndNoneAndKeepsAMissingChoice()
{
    AudioDeviceSettings current;
    // An id with no matching device, like a remembered card that is unplugged.
    current.output = "usb-interface";
    AudioSettingsDialog dialog(current);
    QCOMPARE(dialog.objectName(), QStringLiteral("AudioSettingsDialog"));
    auto *output = dialog.findChild<QComboBox *>(QStringLiteral("outputDevice"));
    auto *prelisten = dialog.findChild<QComboBox *>(QStringLiteral("prelistenDevice"));
    QVERIFY(output && prelisten);
    // No sound server here: the choices are the fallbacks, and the remembered card stays chosen.
    QCOMPARE(output->itemText(0), QStringLiteral("System default"));
    // The first entries differ: the main output falls back to the system's device, prelisten to no
    // device.
    QCOMPARE(prelisten->itemText(0), QStringLiteral("None"));
    QCOMPARE(output->currentText(), QStringLiteral("usb-interface (not connected)"));
    QCOMPARE(prelisten->currentIndex(), 0);
    // The id has to come back without the "(not connected)" that the label carries.
    QCOMPARE(dialog.chosen().output, QByteArray("usb-interface"));
    QVERIFY(dialog.chosen().prelisten.isEmpty());
}

void TestAudioSettingsDialog::acceptedChoiceIsRememberedAndApplied()
{
    kvdtest::Sandbox sandbox;
    QWidget window;
    auto *menu = new AudioMenu(&window);
    kvdtest::PromptRecorder prompts;
    // Runs while openAudioSettings() has the dialog open, so it must be registered before that
    // call.
    prompts.dialog([](QDialog *dialog) {
        auto *output = dialog->findChild<QComboBox *>(QStringLiteral("outputDevice"));
        auto *prelisten = dialog->findChild<QComboBox *>(QStringLiteral("prelistenDevice"));
        output->setCurrentIndex(0); // the system default
        // Label and id differ on purpose: the checks below expect "phones", which proves that the
        // id is stored and not the visible text.
        prelisten->addItem(QStringLiteral("Headphones"), QByteArray("phones")); // as if listed
        prelisten->setCurrentIndex(prelisten->count() - 1);
        dialog->accept();
    });
    menu->openAudioSettings();
    QCOMPARE(prompts.count(), 1);
    QSettings settings;
    // An absent key also reads as an empty string, so this holds whether the default is stored as
    // empty or not stored.
    QCOMPARE(settings.value(QStringLiteral("audio/output")).toString(), QString());
    QCOMPARE(settings.value(QStringLiteral("audio/prelisten")).toString(), QStringLiteral("phones"));
    QCOMPARE(AudioEngine::instance()->prelistenDevice(), QByteArray("phones"));
    QVERIFY(AudioEngine::instance()->hasPrelistenDevice());
    QVERIFY(AudioEngine::instance()->outputDevice().isEmpty());
}

void TestAudioSettingsDialog::cancelChangesNothing()
{
    kvdtest::Sandbox sandbox;
    // Has to be stored before the menu is created, since the menu reads it then.
    QSettings().setValue(QStringLiteral("audio/prelisten"), QStringLiteral("phones"));
    QWidget window;
    auto *menu = new AudioMenu(&window); // applies what is remembered
    // Confirms the starting state; without it the same comparison at the end would prove little.
    QCOMPARE(AudioEngine::instance()->prelistenDevice(), QByteArray("phones"));
    kvdtest::PromptRecorder prompts;
    prompts.dialog([](QDialog *dialog) {
        // Makes a real change first, so that rejecting has something to discard.
        dialog->findChild<QComboBox *>(QStringLiteral("prelistenDevice"))->setCurrentIndex(0);
        dialog->reject();
    });
    menu->openAudioSettings();
    QCOMPARE(QSettings().value(QStringLiteral("audio/prelisten")).toString(), QStringLiteral("phones"));
    QCOMPARE(AudioEngine::instance()->prelistenDevice(), QByteArray("phones"));
}

// The .moc include that follows is needed because the Q_OBJECT class is declared in a source file
// and not in a header.
KAVADECK_TEST_MAIN(TestAudioSettingsDialog)
#include "tst_audiosettingsdialog.moc"
