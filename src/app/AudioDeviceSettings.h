#pragma once

#include <QByteArray>

// The program's choice of sound devices, by id, in its settings: `audio/output` (the program output,
// empty for the system default) and `audio/prelisten` (empty for none).
struct AudioDeviceSettings
{
    QByteArray output;
    QByteArray prelisten;

    static AudioDeviceSettings load();
    void save() const;
    // Hands the choice to the audio engine.
    void apply() const;
};
