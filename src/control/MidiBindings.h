#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// What a MIDI controller's key, pad or button is, as a binding text: "channel:note" ("1:60", channel
// 1 to 16, note 0 to 127) or "channel:ccN" for a controller ("10:cc64"). It also turns the bytes of
// incoming messages into presses and releases: note-on with a velocity above 0 presses, note-off and
// note-on with velocity 0 release (as MIDI says); a controller presses when its value leaves 0 and
// releases when it returns to 0, so a fader moved up fires once, not at every step.
class MidiBindings
{
public:
    struct Trigger {
        bool controlChange = false;
        int channel = 1; // 1-16
        int number = 0;  // note or controller, 0-127
        bool operator==(const Trigger &o) const
        {
            return controlChange == o.controlChange && channel == o.channel && number == o.number;
        }
    };
    struct Event {
        Trigger trigger;
        bool press = false; // false: a release
    };

    // The commands that belong to no pad, as the project file names them.
    static QString stopAll() { return QStringLiteral("StopAll"); }
    static QString nextBoard() { return QStringLiteral("NextBoard"); }
    static QString previousBoard() { return QStringLiteral("PreviousBoard"); }
    static QStringList commands() { return {stopAll(), nextBoard(), previousBoard()}; }

    static std::optional<Trigger> parse(const QString &text);
    static QString format(const Trigger &trigger);
    // A binding text in its one written form, or empty when it is none.
    static QString normalized(const QString &text);

    // The press or release in one complete MIDI message, if it is a note or a controller.
    std::optional<Event> decode(const QByteArray &message);

private:
    QHash<int, int> m_controllerValues; // channel * 128 + controller -> last value
};
