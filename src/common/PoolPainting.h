#pragma once

#include <functional>

// Qt 6.4's raster engine splits every antialiased fill or blend of more than about a hundred spans
// over QThreadPool::globalInstance() and waits until the pieces are done; on a thread of that pool it
// does the work inline. A picture made of many small antialiased shapes (a pad's waveform: one fill
// per line) drawn on the GUI thread therefore costs a hand-over to the pool and back for every shape:
// each wakes other threads, which on a busy machine takes a millisecond or more (a pad tile with a
// waveform took 50-170 ms).
//
// Runs `paint` on a thread of that pool and returns when it is done: one hand-over for the whole
// picture, the same pixels. `paint` must only use what the caller leaves alone while it waits (an
// image and painter of its own, copies of what it draws) and must not draw text (not every platform
// renders fonts off the GUI thread). When the pool has no thread free, or the caller is one of its
// threads, `paint` runs at once on the calling thread.
void paintInOnePoolTask(const std::function<void()> &paint);
