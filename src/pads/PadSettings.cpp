/*
 * Brings settings into their ranges field by field, then settles the order of the trim points.
 */
#include "pads/PadSettings.h"

#include <algorithm>
#include <cmath>

double PadSettings::clampGainDb(double gainDb)
{
    // NaN would pass through std::clamp, as its comparisons are false; infinities also give 0
    // rather than a limit.
    return std::isfinite(gainDb) ? std::clamp(gainDb, MinGainDb, MaxGainDb) : 0.0;
}

PadSettings PadSettings::clamped() const
{
    PadSettings s = *this;
    s.gainDb = clampGainDb(gainDb);
    s.fadeInMs = std::clamp(fadeInMs, 0, MaxFadeMs);
    s.fadeOutMs = std::clamp(fadeOutMs, 0, MaxFadeMs);
    s.startMs = std::clamp<qint64>(startMs, 0, MaxTrimMs);
    s.endMs = std::clamp<qint64>(endMs, 0, MaxTrimMs);
    // Start 5000 with end 3000 becomes end 0.
    if (s.endMs <= s.startMs)
        s.endMs = 0;
    return s;
}

bool PadSettings::operator==(const PadSettings &o) const
{
    return gainDb == o.gainDb && fadeInMs == o.fadeInMs && fadeOutMs == o.fadeOutMs && startMs == o.startMs
        && endMs == o.endMs;
}
