#pragma once

// glibc gives every thread that finds the existing heaps busy a heap (an arena) of its own, up to eight
// per core, and keeps what is freed in each for that arena's next use. The decoding threads (one per
// core) free their buffers in bursts while a project opens, so on a machine of many cores the process
// held hundreds of MB it no longer used until the loads were over. Bounding the arenas keeps the
// decoders' freed memory where the next load takes it. Call first thing in main(), before any thread
// exists (arenas already made stay); a no-op where the C library is not glibc.
void boundMallocArenas();
