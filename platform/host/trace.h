// The player's trace and the scene bookkeeping behind it. Scenes report where
// they are; the host writes one JSON line per swap and per scene start and end
// (see --trace), and the exporter shows the scene in its progress line.
#pragma once

#include <cstdint>

#include "host.h"

// The scenes' marks and traceSetMusic are in host.h.

// ---- Host side ----
// Opens the trace file (truncating it); false when it cannot be written.
bool traceOpen(const char* path);
// Flushes and closes it. Any failed write, the flush or the close prints one
// message naming the file and the reason, marks the run failed (the exit
// status is not 0) and requests a stop; false then.
bool traceClose(void);
// One line per buffer swap, written by the clock once the frame is shown.
void traceSwap(int64_t frame, double seconds, uint32_t interval);
// The digest each swap line carries: of the picture just shown (the device's
// glideFrameDigest). Without one the lines carry zero.
typedef uint64_t (*TraceDigestFn)(void);
void traceSetDigest(TraceDigestFn digest);
// Called at every scene start, before its line is written (--start-scene
// switches modes here).
typedef void (*TraceSceneHook)(void* user, int scene);
void traceSetSceneHook(TraceSceneHook hook, void* user);
