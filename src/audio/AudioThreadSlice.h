#pragma once

#include <QtGlobal>

// Asks the scheduler to give the calling thread long turns on its core (Linux 6.12 and later; a no-op
// elsewhere and before), at the nice value it has.
// Linux keeps a core with the thread that has it for that thread's time slice, whatever the nice
// values: a thread that wakes on that core waits, unless its own slice is shorter. The sound server's
// threads (default slice, about 3 ms here) wake every few milliseconds on whatever core they find,
// and with 10 ms of audio queued a wait of 3 ms behind one of our busy threads was an underrun.
// Threads of ours that run in long stretches (decoding visits, the GUI thread drawing many pads)
// therefore take a slice longer than theirs: a server thread waking on their core takes it at
// once, and their share of the machine stays what their nice value gives.
class AudioThreadSlice
{
public:
    static constexpr qint64 LongSliceNs = 20000000;

    // False where the system has no such request or refused it.
    static bool askForLongSlice();
};
