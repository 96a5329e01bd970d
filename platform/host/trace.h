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
// The line waits for its digest until the next swap begins (traceSettle), the
// next scene event or the close, so that the frame may still be drawing.
void traceSwap(int64_t frame, double seconds, uint32_t interval);
// Writes the swap line that waits, if any: the clock's picture shown must
// still be that swap's.
void traceSettle(void);
// The digest each swap line carries: of the picture shown (the device's
// glideFrameDigest of clockShownFrame). Without one the lines carry zero.
typedef uint64_t (*TraceDigestFn)(const uint16_t* frame);
void traceSetDigest(TraceDigestFn digest);
// Called at every scene start, before its line is written (--start-scene
// switches modes here).
typedef void (*TraceSceneHook)(void* user, int scene);
void traceSetSceneHook(TraceSceneHook hook, void* user);
