#pragma once

#include <QtGlobal>

// The level meter's held peak marker and clip lamp, one side at a time. Time comes in as the
// milliseconds a caller's timer has run (-1 while that timer was never started), so the rules can
// be fed plain numbers.

struct PeakHoldStep {
    float heldDb = -70.0f;
    bool restartTimer = false; // the held peak was raised: its timer starts again
};

// A new peak report p (already limited to -70..0): a peak at or above the held one is held afresh;
// after a 1 s hold the marker may drop to p + 20 dB per second past that second; it never sits below
// the shown level.
PeakHoldStep holdPeak(float heldDb, float incomingDb, float shownDb, qint64 elapsedMs);

struct ClipLampStep {
    bool lit = false;
    bool restartTimer = false; // a clip was reported: the lamp's timer starts again
};

// A clip report: a clip lights the lamp; a lit lamp whose last clip is more than 500 ms old goes out.
// Lamps only change inside such a call.
ClipLampStep clipLamp(bool lit, bool clipped, qint64 elapsedMs);
