/*
 * Turns measured loudness figures into a readable line and into the gain that normalises a file.
 */
#include "audio/AudioLoudness.h"

#include <algorithm>

QString AudioLoudness::describe() const
{
    if (!measured)
        return QString();
    const QString peak = std::isfinite(truePeakDbtp) ? QString::number(truePeakDbtp, 'f', 1) : QStringLiteral("-inf");
    if (isSilent())
        return QStringLiteral("silent, true peak %1 dBTP").arg(peak);
    return QStringLiteral("%1 LUFS, range %2 LU, true peak %3 dBTP")
        .arg(QString::number(integratedLufs, 'f', 1), QString::number(rangeLu, 'f', 1), peak);
}

double normalizationGainDb(const AudioLoudness &loudness, double targetLufs, double ceilingDbtp)
{
    if (!loudness.measured || loudness.isSilent() || !std::isfinite(targetLufs))
        return 0.0;
    const double gain = targetLufs - loudness.integratedLufs;
    if (gain <= 0.0 || !std::isfinite(loudness.truePeakDbtp))
        return gain;
    // With target -14, loudness -20 and true peak -4, the wanted 6 dB is cut to -1 - (-4) = 3 dB;
    // a peak of 0 would give -1, clamped to 0.
    return std::clamp(ceilingDbtp - loudness.truePeakDbtp, 0.0, gain);
}
