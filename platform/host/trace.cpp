#include "trace.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "clock.h"
#include "host.h"

static int gScene;                 // scene running now (0 before the first)
static int gPhase;                 // its phase; 0 during set-up
static FILE* gTrace;               // --trace file, or null
static std::string gTracePath;     // its name, for messages
static uint32_t gPattern, gRow;    // last polled music status
static TraceSceneHook gSceneHook;  // --start-scene's mode switch
static void* gSceneHookUser;
static TraceDigestFn gDigest;      // the digest of the picture shown, or null
static char gSwapLine[256];        // the last swap's line up to its digest, while it waits
static bool gSwapWaits;            // gSwapLine is not written yet

bool traceOpen(const char* path) {
  traceClose();
  gTrace = fopen(path, "w");
  gTracePath = path ? path : "";
  return gTrace != nullptr;
}

// A write, the flush or the close failed: one message, the trace is dropped,
// and the show stops with a status that says so.
static void traceFailed(const char* what, int error) {
  fprintf(stderr, "\nretrace: %s the trace file %s failed: %s\n", what, gTracePath.c_str(),
          error ? strerror(error) : "unknown error");
  hostNoteFailure();
  hostRequestStop(1);
}

bool traceClose(void) {
  traceSettle();
  if (!gTrace) return true;
  FILE* f = gTrace;
  gTrace = nullptr;
  errno = 0;
  bool flushed = fflush(f) == 0 && !ferror(f);
  int error = errno;
  bool closed = fclose(f) == 0;
  if (!closed && !error) error = errno;
  if (!flushed || !closed) {
    traceFailed(flushed ? "closing" : "writing", error);
    return false;
  }
  return true;
}

// After each line: a failed write shows in the stream's error flag.
static void traceCheck(void) {
  if (!gTrace || !ferror(gTrace)) return;
  int error = errno;
  fclose(gTrace);
  gTrace = nullptr;
  traceFailed("writing", error);
}

void traceSetMusic(uint32_t pattern, uint32_t row) {
  gPattern = pattern;
  gRow = row;
}

void traceSetDigest(TraceDigestFn digest) { gDigest = digest; }

void traceSetSceneHook(TraceSceneHook hook, void* user) {
  gSceneHook = hook;
  gSceneHookUser = user;
}

static void traceEvent(const char* what, int scene) {
  traceSettle();
  if (!gTrace) return;
  fprintf(gTrace, "{\"event\":\"%s\",\"scene\":%d,\"t\":%.6f,\"frame\":%lld,\"pattern\":%u,\"row\":%u}\n", what,
          scene, clockNowSeconds(), (long long)clockFrameCount(), gPattern, gRow);
  traceCheck();
}

void traceSceneStart(int scene) {
  if (gSceneHook) gSceneHook(gSceneHookUser, scene);
  gScene = scene;
  gPhase = 0;
  traceEvent("scene-start", scene);
}

void traceSceneEnd(int scene) { traceEvent("scene-end", scene); }

void traceSetPhase(int phase) { gPhase = phase; }
int traceScene(void) { return gScene; }
int tracePhase(void) { return gPhase; }

void traceSwap(int64_t frame, double seconds, uint32_t interval) {
  traceSettle();
  if (!gTrace) return;
  snprintf(gSwapLine, sizeof gSwapLine,
           "{\"frame\":%lld,\"t\":%.6f,\"scene\":%d,\"phase\":%d,\"swap\":%u,\"pattern\":%u,\"row\":%u,",
           (long long)frame, seconds, gScene, gPhase, interval, gPattern, gRow);
  gSwapWaits = true;
}

void traceSettle(void) {
  if (!gSwapWaits) return;
  gSwapWaits = false;
  if (!gTrace) return;
  fprintf(gTrace, "%s\"digest\":\"%016" PRIx64 "\"}\n", gSwapLine,
          gDigest ? gDigest(clockShownFrame()) : (uint64_t)0);
  traceCheck();
}
