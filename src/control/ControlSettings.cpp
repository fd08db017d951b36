/*
 * Reads and writes the "control" group of QSettings, repairing some values on the way in. A port
 * that is missing or out of range falls back to the default in the struct, while a PIN that fails
 * validPin() is replaced and saved at once, so load() may also write.
 */
#include "control/ControlSettings.h"

#include <QRandomGenerator>
#include <QSettings>

namespace {
int portOr(const QVariant &value, int fallback)
{
    // A missing key arrives as an invalid QVariant, whose toInt() clears `ok`, so it takes the
    // fallback just as 0 or 70000 does.
    bool ok = false;
    const int port = value.toInt(&ok);
    return ok && port >= 1 && port <= 65535 ? port : fallback;
}

bool validPin(const QString &pin)
{
    if (pin.size() < 4 || pin.size() > 12)
        return false;
    for (const QChar c : pin) {
        // Only ASCII digits pass; QChar::isDigit() would also accept the digits of other scripts.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
} // namespace

ControlSettings ControlSettings::load()
{
    QSettings settings;
    ControlSettings s;
    settings.beginGroup(QStringLiteral("control"));
    s.oscEnabled = settings.value(QStringLiteral("oscEnabled"), false).toBool();
    // The second argument still holds the struct's own default, as it is read before the
    // assignment.
    s.oscPort = portOr(settings.value(QStringLiteral("oscPort")), s.oscPort);
    s.oscNetwork = settings.value(QStringLiteral("oscNetwork"), false).toBool();
    s.oscAllowedSenders = settings.value(QStringLiteral("oscAllowedSenders")).toString();
    s.remoteEnabled = settings.value(QStringLiteral("remoteEnabled"), false).toBool();
    s.remotePort = portOr(settings.value(QStringLiteral("remotePort")), s.remotePort);
    s.remoteNetwork = settings.value(QStringLiteral("remoteNetwork"), false).toBool();
    s.remotePin = settings.value(QStringLiteral("remotePin")).toString();
    settings.endGroup();
    if (!validPin(s.remotePin)) {
        s.remotePin = newPin();
        // Without this save, each load would make up a different PIN.
        s.save();
    }
    return s;
}

void ControlSettings::save() const
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("control"));
    settings.setValue(QStringLiteral("oscEnabled"), oscEnabled);
    settings.setValue(QStringLiteral("oscPort"), oscPort);
    settings.setValue(QStringLiteral("oscNetwork"), oscNetwork);
    settings.setValue(QStringLiteral("oscAllowedSenders"), oscAllowedSenders);
    settings.setValue(QStringLiteral("remoteEnabled"), remoteEnabled);
    settings.setValue(QStringLiteral("remotePort"), remotePort);
    settings.setValue(QStringLiteral("remoteNetwork"), remoteNetwork);
    settings.setValue(QStringLiteral("remotePin"), remotePin);
    settings.endGroup();
}

QString ControlSettings::newPin()
{
    // bounded() gives 0 to 999999, and the padding keeps six digits: 42 becomes "000042", which
    // validPin() accepts.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}
