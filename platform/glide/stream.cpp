// The command stream and the workers that run it. With one thread nothing
// here runs: the calls draw at once. With N threads, drawing calls append a
// command (and, when the state changed, a copy of the state) and note it in
// the list of each tile of 16 rows it touches. A flush hands the tiles to
// N - 1 worker threads and the calling thread, which take them one at a time
// until none is left: each tile's commands are drawn in call order by one
// thread, whichever it is, and a thread held up elsewhere holds up no others.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "device.h"

const GlideRows kGlideAllRows = {0, 1};
FxU32 gGlideFlushCount;

namespace {

enum CmdKind { kCmdTriangle, kCmdLine, kCmdClear, kCmdLfb };

struct Cmd {
  Cmd() {}  // left unfilled: append's caller fills the member it needs
  int kind;
  int draw;  // index into gDraws of the state it is drawn under
  union {
    GlideTriangleCmd tri;
    GlideLineCmd line;
    GlideClearCmd clear;
    GlideLfbCmd lfb;
  };
};

// A stream this long is run before more is recorded, to bound its memory.
constexpr size_t kMaxCommands = 1 << 16;

// Tiles of the largest buffers; a flush runs those of the buffers in use.
constexpr int kTiles = (GLIDE_HEIGHT * GLIDE_MAX_SCALE + (1 << kGlideTileShift) - 1) >> kGlideTileShift;
inline int tilesInUse(void) { return (gGlide.height + (1 << kGlideTileShift) - 1) >> kGlideTileShift; }

std::vector<Cmd> gCmds;         // the commands recorded since the last flush
std::vector<int> gTileCmds[kTiles];  // per tile, the commands that touch it, in call order
std::atomic<int> gNextTile;     // the next tile a thread takes during a flush
std::vector<GlideDraw> gDraws;  // the states they refer to
FxU32 gDrawSerial;              // gGlide.stateSerial when the last of gDraws was copied

int gThreads = 1;  // threads drawing, the caller's included

// The workers and the hand-over: each run of the stream has a number; a
// worker draws it once it sees a new number and reports back through gDone.
std::vector<std::thread> gWorkers;
std::mutex gLock;
std::condition_variable gWake, gDone;
unsigned long gRun;  // number of the stream being run (under gLock)
int gPending;        // workers still drawing it (under gLock)
bool gQuit;          // workers end (under gLock)

// Takes tiles until none is left and draws their commands.
void runTiles(void) {
  for (;;) {
    const int t = gNextTile.fetch_add(1, std::memory_order_relaxed);
    if (t >= tilesInUse()) return;
    const GlideRows rows = {t, kTiles};  // this tile alone
    for (const int i : gTileCmds[t]) {
      const Cmd& c = gCmds[(size_t)i];
      const GlideDraw* d = &gDraws[(size_t)c.draw];
      switch (c.kind) {
        case kCmdTriangle: glideTriangleRun(d, &c.tri, &rows); break;
        case kCmdLine: glideLineRun(d, &c.line, &rows); break;
        case kCmdClear: glideClearRun(d, &c.clear, &rows); break;
        default: glideLfbRun(d, &c.lfb, &rows); break;
      }
    }
  }
}

// seen: the number of the last stream run before this worker started, so that
// it waits for the next one instead of running a stale round.
void workerMain(unsigned long seen) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(gLock);
      gWake.wait(lk, [&] { return gQuit || gRun != seen; });
      if (gQuit) return;
      seen = gRun;
    }
    runTiles();
    std::lock_guard<std::mutex> lk(gLock);
    if (--gPending == 0) gDone.notify_one();
  }
}

void stopWorkers(void) {
  {
    std::lock_guard<std::mutex> lk(gLock);
    gQuit = true;
  }
  gWake.notify_all();
  for (std::thread& t : gWorkers) t.join();
  gWorkers.clear();
  gQuit = false;
}

Cmd* append(int kind, int rowLo, int rowHi) {
  if (gCmds.size() >= kMaxCommands) glideFlush();
  if (gDraws.empty() || gDrawSerial != gGlide.stateSerial) {
    gDraws.push_back(gGlide.d);
    gDrawSerial = gGlide.stateSerial;
  }
  gCmds.emplace_back();
  Cmd* c = &gCmds.back();
  c->kind = kind;
  c->draw = (int)gDraws.size() - 1;
  const int index = (int)gCmds.size() - 1;
  for (int t = rowLo >> kGlideTileShift; t <= rowHi >> kGlideTileShift; t++) gTileCmds[t].push_back(index);
  return c;
}

}  // namespace

bool glideRecording(void) { return gThreads > 1; }

void glideRecordTriangle(const GlideTriangleCmd* t) { append(kCmdTriangle, t->rowLo, t->rowHi)->tri = *t; }
void glideRecordLine(const GlideLineCmd* l) { append(kCmdLine, l->rowLo, l->rowHi)->line = *l; }
void glideRecordClear(const GlideClearCmd* c) {
  append(kCmdClear, gGlide.d.clipY0, gGlide.d.clipY1 - 1)->clear = *c;
}
void glideRecordLfb(const GlideLfbCmd* l) {
  // Through the pipeline only the clip window's rows change.
  const bool clipped = l->pipeline;
  append(kCmdLfb, clipped ? gGlide.d.clipY0 : 0, clipped ? gGlide.d.clipY1 - 1 : gGlide.height - 1)->lfb = *l;
}

void glideFlush(void) {
  gGlideFlushCount++;
  if (gCmds.empty()) return;
  gNextTile.store(0, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lk(gLock);
    gPending = gThreads - 1;
    gRun++;
  }
  gWake.notify_all();
  runTiles();
  {
    std::unique_lock<std::mutex> lk(gLock);
    gDone.wait(lk, [] { return gPending == 0; });
  }
  gCmds.clear();
  gDraws.clear();
  for (std::vector<int>& t : gTileCmds) t.clear();
}

#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
// Built without threads (the browser build): the caller's thread alone.
constexpr int kThreadsBuilt = 1;
#else
constexpr int kThreadsBuilt = kGlideMaxThreads;
#endif

int glideDefaultThreads(void) {
  if (kThreadsBuilt == 1) return 1;
  // Past about eight threads the frame's serial parts (the show's own work,
  // recording, the swap) leave the rest waiting.
  const unsigned n = std::thread::hardware_concurrency();
  return n < 1 ? 1 : n > 8 ? 8 : (int)n;
}

void glideSetThreads(int n) {
  if (n < 1) n = glideDefaultThreads();
  if (n > kThreadsBuilt) n = kThreadsBuilt;
  glideFlush();
  if (n == gThreads) return;
  static bool atExit = false;
  if (!atExit) {
    atexit(stopWorkers);
    atExit = true;
  }
  stopWorkers();
  gThreads = n;
  for (int i = 1; i < n; i++) gWorkers.emplace_back(workerMain, gRun);
}

int glideThreads(void) { return gThreads; }
