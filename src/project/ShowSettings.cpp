/*
 * Brings both values into range in a copy; the object it is called on stays unchanged.
 */
#include "project/ShowSettings.h"

#include <algorithm>

#include "pads/PadSettings.h"

ShowSettings ShowSettings::clamped() const
{
    ShowSettings s = *this;
    s.outputGainDb = PadSettings::clampGainDb(outputGainDb);
    s.stopAllFadeMs = std::clamp(stopAllFadeMs, 0, PadSettings::MaxFadeMs);
    return s;
}
