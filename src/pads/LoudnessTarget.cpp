#include "pads/LoudnessTarget.h"

#include "audio/AudioEngine.h"

#include <QCoreApplication>

#include <cmath>

LoudnessTarget *LoudnessTarget::instance()
{
    static LoudnessTarget *target = new LoudnessTarget; // lives as long as the process
    return target;
}

QList<double> LoudnessTarget::choices()
{
    return {-23.0, -18.0, -16.0, -14.0};
}

QString LoudnessTarget::toText(double lufs)
{
    return choices().contains(lufs) ? QString::number(int(lufs)) : QString();
}

double LoudnessTarget::fromText(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok && choices().contains(value) ? value : qQNaN();
}

bool LoudnessTarget::isOn() const
{
    return !std::isnan(m_lufs);
}

double LoudnessTarget::lufs() const
{
    return m_lufs;
}

void LoudnessTarget::setLufs(double lufs)
{
    if (!choices().contains(lufs))
        lufs = qQNaN();
    if (lufs == m_lufs || (std::isnan(lufs) && std::isnan(m_lufs)))
        return;
    m_lufs = lufs;
    // With a target the pads' gains depend on the loudness: measured in each file's load pass.
    AudioEngine::setLoudnessInLoadPass(isOn());
    emit changed();
}
