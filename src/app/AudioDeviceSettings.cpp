/*
 * Carries the choice of sound devices between QSettings and the audio engine. Loading and saving
 * must use the same two keys, and applying a choice doesn't store it.
 */
#include "app/AudioDeviceSettings.h"

#include <QSettings>

#include "audio/AudioEngine.h"

AudioDeviceSettings AudioDeviceSettings::load()
{
    QSettings settings;
    AudioDeviceSettings out;
    // A key never saved gives an empty id, which stands for the system default.
    out.output = settings.value(QStringLiteral("audio/output")).toString().toUtf8();
    out.prelisten = settings.value(QStringLiteral("audio/prelisten")).toString().toUtf8();
    return out;
}

void AudioDeviceSettings::save() const
{
    QSettings settings;
    settings.setValue(QStringLiteral("audio/output"), QString::fromUtf8(output));
    settings.setValue(QStringLiteral("audio/prelisten"), QString::fromUtf8(prelisten));
}

void AudioDeviceSettings::apply() const
{
    AudioEngine *engine = AudioEngine::instance();
    engine->setOutputDevice(output);
    engine->setPrelistenDevice(prelisten);
}
