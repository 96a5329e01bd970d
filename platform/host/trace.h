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
void traceClose(void);
// One line per buffer swap, written by the clock once the frame is shown.
void traceSwap(int64_t frame, double seconds, uint32_t interval);
// Called at every scene start, before its line is written (--start-scene
// switches modes here).
typedef void (*TraceSceneHook)(void* user, int scene);
void traceSetSceneHook(TraceSceneHook hook, void* user);
