#pragma once

// What a project sets for the whole show, beside its boards: the output level (dB, -60..+12) and the
// fade time of Stop All (ms, 0..10000).
struct ShowSettings
{
    static constexpr int DefaultStopAllFadeMs = 1000;

    double outputGainDb = 0.0;
    int stopAllFadeMs = DefaultStopAllFadeMs;

    ShowSettings clamped() const;
};
