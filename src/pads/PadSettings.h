#pragma once

#include <QtGlobal>

// How a pad plays its file, apart from the file itself: its gain, its fades and the part of the file
// that plays. Values are kept within their ranges by clamped().
struct PadSettings
{
    static constexpr double MinGainDb = -60.0;
    static constexpr double MaxGainDb = 12.0;
    static constexpr int MaxFadeMs = 10000;
    static constexpr qint64 MaxTrimMs = 24LL * 3600 * 1000;

    double gainDb = 0.0;
    int fadeInMs = 0;
    int fadeOutMs = 0;
    qint64 startMs = 0; // where playing begins
    qint64 endMs = 0;   // where it ends; 0 for the file's end

    // Within range: gain -60..+12 dB (a value that is no number counts as 0), fades 0..10 s, trim
    // points 0..24 h, and an end at or before the start means the file's end.
    PadSettings clamped() const;
    static double clampGainDb(double gainDb);
    bool hasTrim() const { return startMs > 0 || endMs > 0; }

    bool operator==(const PadSettings &o) const;
    bool operator!=(const PadSettings &o) const { return !(*this == o); }
};
