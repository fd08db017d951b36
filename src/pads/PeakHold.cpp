/*
 * Both functions keep no state: they take the last state and a timer reading, and return the next
 * state with whether that timer must restart.
 */
#include "pads/PeakHold.h"

#include <algorithm>

namespace {
constexpr qint64 HoldMs = 1000;
constexpr float FallDbPerSecond = 20.0f;
constexpr qint64 LampMs = 500;
} // namespace

PeakHoldStep holdPeak(float heldDb, float incomingDb, float shownDb, qint64 elapsedMs)
{
    PeakHoldStep step;
    step.heldDb = heldDb;
    if (incomingDb >= step.heldDb) {
        step.heldDb = incomingDb;
        step.restartTimer = true;
        elapsedMs = 0;
    }
    if (elapsedMs > HoldMs) {
        const float bound = incomingDb + FallDbPerSecond * float(elapsedMs - HoldMs) / 1000.0f;
        if (step.heldDb > bound)
            step.heldDb = bound;
    }
    // Lifting the marker to the shown level leaves restartTimer as it was, so this alone starts no
    // new hold.
    step.heldDb = std::max(step.heldDb, shownDb);
    return step;
}

ClipLampStep clipLamp(bool lit, bool clipped, qint64 elapsedMs)
{
    ClipLampStep step;
    step.lit = lit;
    if (clipped) {
        step.lit = true;
        step.restartTimer = true;
        elapsedMs = 0;
    }
    // At exactly 500 ms the lamp stays lit, at 501 ms it goes out; -1 never puts it out.
    if (step.lit && elapsedMs > LampMs)
        step.lit = false;
    return step;
}
