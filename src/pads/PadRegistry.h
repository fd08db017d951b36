#pragma once

#include <QByteArray>
#include <QtGlobal>

class SoundButton;

// Names the live pads of this process by numbers, for the payload of a pad drag. A number is handed
// out once and never again, and it is looked up here, never turned back into a pointer: a number from
// another process, a forged one or one of a pad that has since been deleted names no pad.
class PadRegistry
{
public:
    // The pad's number (registered on first use); 0 for a null pad.
    static quint64 idOf(SoundButton *pad);
    // The live pad with that number, or null.
    static SoundButton *padFor(quint64 id);

    // The drag payload for a pad: its number in decimal ASCII digits.
    static QByteArray payloadFor(SoundButton *pad);
    // The pad a payload names: only plain decimal digits naming a live pad; anything else gives null.
    static SoundButton *padFromPayload(const QByteArray &payload);
};
