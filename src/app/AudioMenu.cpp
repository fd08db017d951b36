/*
 * Connects the audio menu entries to the stored device choice, the audio engine and the shared
 * loudness target. Construction applies the saved devices and logs when one goes missing or comes
 * back. The settings dialog works on a freshly loaded copy, which is saved and applied only if
 * accepted. Loudness entries write to the shared target, whose change signal brings the check
 * marks up to date.
 */
#include "app/AudioMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <cmath>

#include "app/AudioDeviceSettings.h"
#include "app/AudioSettingsDialog.h"
#include "audio/AudioEngine.h"
#include "common/Prompts.h"
#include "log/EventLog.h"
#include "pads/LoudnessTarget.h"

AudioMenu::AudioMenu(QWidget *parent)
    : QObject(parent)
{
    connect(LoudnessTarget::instance(), &LoudnessTarget::changed, this, &AudioMenu::showTarget);
    AudioEngine *engine = AudioEngine::instance();
    connect(engine, &AudioEngine::outputDeviceMissing, this, [](bool prelisten, const QByteArray &id) {
        if (prelisten)
            logWarning(QStringLiteral("Pre-listen device \"%1\" not found: pre-listen is silent until it returns")
                           .arg(QString::fromUtf8(id)));
        else
            logWarning(QStringLiteral("Audio output \"%1\" not found: playing on the system default")
                           .arg(QString::fromUtf8(id)));
    });
    connect(engine, &AudioEngine::outputDeviceBack, this,
            [](bool prelisten, const QByteArray &, const QString &description) {
                logInfo(QStringLiteral("%1 \"%2\" is back: playing on it")
                            .arg(prelisten ? QStringLiteral("Pre-listen device") : QStringLiteral("Audio output"),
                                 description));
            });
    // Comes after the connections, so a device reported missing while the choice is applied still
    // reaches the log.
    AudioDeviceSettings::load().apply();
}

void AudioMenu::openAudioSettings()
{
    AudioSettingsDialog dialog(AudioDeviceSettings::load(), qobject_cast<QWidget *>(parent()));
    // Any other way of closing the dialog leaves both the settings and the engine as they were.
    if (Prompts::exec(&dialog) != QDialog::Accepted)
        return;
    const AudioDeviceSettings chosen = dialog.chosen();
    chosen.save();
    chosen.apply();
}

void AudioMenu::addMenuEntries(QMenu *menu)
{
    QAction *settings = menu->addAction(tr("Audio Settings..."));
    settings->setObjectName(QStringLiteral("audioSettingsAction"));
    connect(settings, &QAction::triggered, this, &AudioMenu::openAudioSettings);
    QMenu *normalize = menu->addMenu(tr("Normalize loudness"));
    normalize->setObjectName(QStringLiteral("normalizeLoudnessMenu"));
    m_targets = new QActionGroup(normalize);
    m_targets->setExclusive(true);
    const auto add = [this, normalize](const QString &text, double lufs) {
        QAction *action = normalize->addAction(text);
        action->setCheckable(true);
        action->setData(lufs);
        m_targets->addAction(action);
        connect(action, &QAction::triggered, this, [lufs] { LoudnessTarget::instance()->setLufs(lufs); });
    };
    // NaN is the value that marks the "Off" entry.
    add(tr("Off"), qQNaN());
    for (double lufs : LoudnessTarget::choices())
        add(tr("%1 LUFS").arg(lufs), lufs);
    showTarget();
}

void AudioMenu::showTarget()
{
    // The target may change before addMenuEntries() has created the group.
    if (!m_targets)
        return;
    const LoudnessTarget *target = LoudnessTarget::instance();
    for (QAction *action : m_targets->actions()) {
        const double lufs = action->data().toDouble();
        // NaN never equals anything, itself included, so "Off" needs isnan() rather than a
        // comparison. setChecked() doesn't emit triggered, so updating the marks doesn't set the
        // target again.
        action->setChecked(target->isOn() ? lufs == target->lufs() : std::isnan(lufs));
    }
}
