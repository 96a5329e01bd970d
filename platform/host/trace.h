// The player's trace and the scene bookkeeping behind it. Scenes report where
// they are; the host writes one JSON line per swap and per scene start and end
// (see --trace), and the exporter shows the scene in its progress line.
#pragma once

#include <cstdint>

void traceSceneStart(int scene);  // 1..8, at the top of each scene function; phase becomes 0
void traceSceneEnd(int scene);    // just before the scene function returns
void traceSetPhase(int phase);    // phases numbered from 1; 0 while a scene sets up
int traceScene(void);             // the scene running now, 0 before the first
int tracePhase(void);

// ---- Host side ----
// Opens the trace file (truncating it); false when it cannot be written.
bool traceOpen(const char* path);
// Flushes and closes it. Any failed write, the flush or the close prints one
// message naming the file and the reason, marks the run failed (the exit
// status is not 0) and requests a stop; false then.
bool traceClose(void);
// The music layer reports each polled status here; lines carry the last one.
void traceSetMusic(uint32_t pattern, uint32_t row);
// One line per buffer swap, written by the clock once the frame is shown.
void traceSwap(int64_t frame, double seconds, uint32_t interval);
// Called at every scene start, before its line is written (--start-scene
// switches modes here).
typedef void (*TraceSceneHook)(void* user, int scene);
void traceSetSceneHook(TraceSceneHook hook, void* user);
