/*
 * Converts between binding texts, triggers and raw MIDI bytes. A text passes through parse() to a
 * Trigger and back through format(); normalized() chains the two, so that different spellings of
 * one binding end as the same string. decode() alone depends on earlier calls: it remembers the
 * last value of each controller per channel to tell a press from a mere move.
 */
#include "control/MidiBindings.h"

namespace {
bool smallNumber(const QString &text, int low, int high, int *value)
{
    // Three digits cannot overflow toInt(). Leading zeros pass, so "007" gives 7.
    if (text.isEmpty() || text.size() > 3)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    *value = text.toInt();
    return *value >= low && *value <= high;
}
} // namespace

std::optional<MidiBindings::Trigger> MidiBindings::parse(const QString &text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    Trigger trigger;
    if (!smallNumber(text.left(colon), 1, 16, &trigger.channel))
        return std::nullopt;
    QString number = text.mid(colon + 1);
    if (number.startsWith(QLatin1String("cc"), Qt::CaseInsensitive)) {
        trigger.controlChange = true;
        number = number.mid(2);
    }
    if (!smallNumber(number, 0, 127, &trigger.number))
        return std::nullopt;
    return trigger;
}

QString MidiBindings::format(const Trigger &trigger)
{
    return QStringLiteral("%1:%2%3")
        .arg(trigger.channel)
        .arg(trigger.controlChange ? QStringLiteral("cc") : QString())
        .arg(trigger.number);
}

QString MidiBindings::normalized(const QString &text)
{
    const std::optional<Trigger> trigger = parse(text.trimmed());
    return trigger ? format(*trigger) : QString();
}

std::optional<MidiBindings::Event> MidiBindings::decode(const QByteArray &message)
{
    if (message.size() < 3)
        return std::nullopt;
    const int status = quint8(message.at(0));
    const int data1 = quint8(message.at(1));
    const int data2 = quint8(message.at(2));
    if (data1 > 127 || data2 > 127)
        return std::nullopt;
    Event event;
    event.trigger.channel = (status & 0x0f) + 1;
    event.trigger.number = data1;
    switch (status & 0xf0) {
    case 0x90:
        event.press = data2 > 0;
        return event;
    case 0x80:
        event.press = false;
        return event;
    case 0xb0: {
        event.trigger.controlChange = true;
        // Channel 10, controller 64 gives 10 * 128 + 64 = 1344. As data1 stays below 128, no two
        // pairs share a key.
        const int key = event.trigger.channel * 128 + data1;
        const int previous = m_controllerValues.value(key, 0);
        m_controllerValues.insert(key, data2);
        // Of the values 40, 90, 0, the first gets past this as a press and the last as a release.
        if ((previous == 0) == (data2 == 0))
            return std::nullopt; // moved without leaving or reaching 0
        event.press = data2 > 0;
        return event;
    }
    default:
        return std::nullopt;
    }
}
