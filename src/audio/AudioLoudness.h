#pragma once

#include <QMetaType>
#include <QString>

#include <cmath>

// A file's loudness after EBU R128 / ITU-R BS.1770, as measured in its load pass.
struct AudioLoudness
{
    bool measured = false;
    double integratedLufs = -HUGE_VAL; // -inf for a file that is silent (below the absolute gate)
    double rangeLu = 0.0;
    double truePeakDbtp = -HUGE_VAL;

    bool isSilent() const { return !std::isfinite(integratedLufs); }
    // "-23.0 LUFS, range 4.2 LU, true peak -1.3 dBTP"; empty when not measured.
    QString describe() const;
};
Q_DECLARE_METATYPE(AudioLoudness)

// The highest true peak a normalised pad may reach.
constexpr double NormalizationCeilingDbtp = -1.0;

// The gain in dB that brings a file to `targetLufs`, limited so that a raised file's true peak stays at
// or below `ceilingDbtp`. A louder file is brought down all the way; a quieter one is raised at most
// to the ceiling and never lowered (when its peaks already reach the ceiling it is left alone). 0 for a
// file not measured or silent.
double normalizationGainDb(const AudioLoudness &loudness, double targetLufs,
                           double ceilingDbtp = NormalizationCeilingDbtp);
