#pragma once

#include <QtGlobal>

// How much audio the output keeps queued ahead of what is heard: as little as the machine allows.
// Every underrun grows it by a step, up to a ceiling; each spell without an underrun earns a step
// back, so a passing load (a build, a backup) does not cost the start latency for good. The stream
// can only be resized by restarting it, so the output asks `shrinkTo` when a restart would not be
// heard (nothing sounding) and applies what it returns. Time comes in as milliseconds on any steady
// clock. With a `burstMs`, one underrun alone grows nothing: only one that follows another within that
// time does. A machine that is not overloaded still runs dry once in a long while (a virtual machine
// whose host is busy, a page fault at the wrong moment), and a buffer grown for that costs every start
// the latency of the step for the next calm spell, while the load it answers has already gone.
class AudioBufferPolicy
{
public:
    AudioBufferPolicy(int minMs, int maxMs, int stepMs, int calmMs, int burstMs = 0);

    int bufferMs() const { return m_bufferMs; }

    // An underrun at `now`: the calm starts again and, with `grow` (and the one before it within the
    // burst time, when there is one), the buffer takes a step up; true when it grew.
    bool noteUnderrun(qint64 now, bool grow = true);
    // The size earned back by `now`: one step for each calm spell since the last underrun or the last
    // change, never below the floor. The current size when nothing was earned.
    int shrinkTo(qint64 now) const;
    // The buffer was set to `ms` at `now` (after a restart).
    void setBufferMs(int ms, qint64 now);

private:
    const int m_minMs;
    const int m_maxMs;
    const int m_stepMs;
    const int m_calmMs;
    const int m_burstMs;
    int m_bufferMs;
    qint64 m_lastUnderrun = -1; // -1: none yet
    qint64 m_calmSince = 0; // the last underrun or change of size
};
