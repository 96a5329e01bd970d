// The command stream and the workers that run it. With one thread nothing
// here runs: the calls draw at once. With N threads, drawing calls append a
// command (and, when the state changed, a copy of the state) and note it in
// the list of each tile of 16 rows it touches. A hand-over gives the tiles to
// N - 1 worker threads, which take them one at a time until none is left:
// each tile's commands are drawn in call order by one thread, whichever it
// is, and a thread held up elsewhere holds up no others. A swap hands its
// frame over and returns, so that the caller records the next frame while
// the workers draw this one (handing frames over in pieces while they are
// recorded was tried: the wake-ups cost more than the overlap gained);
// whatever reads pixels or replaces what the commands refer to flushes,
// drawing along with the workers until both streams are done. Streams run
// one after another, in call order.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#if defined(__linux__)
#include <sched.h>
#endif
#include <thread>
#include <vector>

#include "device.h"

const GlideRows kGlideAllRows = {0, 1};
FxU32 gGlideFlushCount;

namespace {

enum CmdKind { kCmdTriangle, kCmdLine, kCmdClear, kCmdLfb, kCmdLfbFill };

struct Cmd {
  Cmd() {}  // left unfilled: append's caller fills the member it needs
  int kind;
  int draw;  // index into its stream's draws of the state it is drawn under
  union {
    GlideTriangleCmd tri;
    GlideLineCmd line;
    GlideClearCmd clear;
    GlideLfbCmd lfb;
    GlideLfbFillCmd fill;
  };
};

// A stream this long is run before more is recorded, to bound its memory.
constexpr size_t kMaxCommands = 1 << 16;

// Tiles of the largest buffers; a flush runs those of the buffers in use.
// (Tiles below the buffers in use hold no commands.)
constexpr int kTiles = (GLIDE_HEIGHT * GLIDE_MAX_SCALE + (1 << kGlideTileShift) - 1) >> kGlideTileShift;

struct Stream {
  std::vector<Cmd> cmds;              // in call order
  std::vector<int> tileCmds[kTiles];  // per tile, the commands that touch it, in call order
  std::vector<GlideDraw> draws;       // the states they refer to
  int order[kTiles];                  // the tiles in the order they are taken: busiest first
  std::atomic<int> nextTile;          // the next of order a thread takes while it runs
};

// Two streams: while the workers draw one (a frame handed over at its swap),
// the caller records the next into the other.
Stream gStreams[2];
Stream* gRec = &gStreams[0];  // being recorded (caller only)
Stream* gOut;                 // handed to the workers and perhaps still drawing, or null (caller only)
FxU32 gDrawSerial;            // gGlide.stateSerial when the last of gRec->draws was copied

int gThreads = 1;  // threads drawing, the caller's included

// The workers and the hand-over: each stream handed over has a number; a
// worker joins it once it sees a new number, unless it is done already, and
// the last thread to leave a done stream reports back through gDone.
std::vector<std::thread> gWorkers;
std::mutex gLock;
std::condition_variable gWake, gDone;
unsigned long gRun;  // number of the stream handed over (under gLock)
std::atomic<unsigned long> gRunSeen;  // the same, read by spinning workers outside gLock
Stream* gRunning;    // that stream (under gLock)
bool gLive;          // that stream is not done: threads may still join it (under gLock)
std::atomic<int> gPending;  // threads drawing it (changed under gLock)
bool gQuit;          // workers end (under gLock)

// A copy of the front buffer asked for while its frame was still drawing
// (under gLock).
FxU16* gCopyDst;
const FxU16* gCopySrc;

// Takes tiles until none is left and draws their commands.
void runTiles(Stream* s) {
  for (;;) {
    const int k = s->nextTile.fetch_add(1, std::memory_order_relaxed);
    if (k >= kTiles) return;
    const int t = s->order[k];
    const GlideRows rows = {t, kTiles};  // this tile alone
    for (const int i : s->tileCmds[t]) {
      const Cmd& c = s->cmds[(size_t)i];
      const GlideDraw* d = &s->draws[(size_t)c.draw];
      switch (c.kind) {
        case kCmdTriangle: glideTriangleRun(d, &c.tri, &rows); break;
        case kCmdLine: glideLineRun(d, &c.line, &rows); break;
        case kCmdClear: glideClearRun(d, &c.clear, &rows); break;
        case kCmdLfb: glideLfbRun(d, &c.lfb, &rows); break;
        default: glideLfbFillRun(&c.fill, &rows); break;
      }
    }
  }
}

void clearStream(Stream* s) {
  s->cmds.clear();
  s->draws.clear();
  for (std::vector<int>& t : s->tileCmds) t.clear();
}

// Whoever finishes the last tile of a stream (under gLock) makes the copy
// that waited for it.
void finishLocked(void) {
  if (!gCopyDst) return;
  memcpy(gCopyDst, gCopySrc, sizeof(FxU16) * gGlide.width * gGlide.height);
  gCopyDst = nullptr;
}

// A thread that runs out of work spins this many pauses (some tens of
// microseconds) for the next stream before it sleeps: the frame's next
// hand-over often comes sooner than a sleeping thread takes to wake.
constexpr int kSpins = 4000;

inline void spinPause(void) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// seen: the number of the last stream handed over before the worker started,
// which it must not take for a new one.
void workerMain(unsigned long seen) {
  for (;;) {
    for (int i = 0; i < kSpins && gRunSeen.load(std::memory_order_acquire) == seen; i++) spinPause();
    Stream* s;
    {
      std::unique_lock<std::mutex> lk(gLock);
      gWake.wait(lk, [&] { return gQuit || gRun != seen; });
      if (gQuit) return;
      seen = gRun;
      if (!gLive) continue;  // drawn already by those that woke first
      s = gRunning;
      gPending++;
    }
    // One sleeper woken at a time, each waking the next while tiles are
    // left: the caller pays for one wake-up, not one per worker.
    if (s->nextTile.load(std::memory_order_relaxed) < kTiles) gWake.notify_one();
    runTiles(s);
    // Every tile is taken; the stream is done once no thread draws any.
    std::lock_guard<std::mutex> lk(gLock);
    if (--gPending == 0) {
      gLive = false;
      finishLocked();
      gDone.notify_one();
    }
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

// Draws along with the workers until the stream handed over is done.
void waitOut(void) {
  if (!gOut) return;
  bool help;
  {
    std::lock_guard<std::mutex> lk(gLock);
    help = gLive;
    if (help) gPending++;  // the caller joins in
  }
  if (help) {
    runTiles(gOut);
    // The last tiles are being drawn: wait for them awake.
    for (int i = 0; i < kSpins && gPending.load(std::memory_order_acquire) > 1; i++) spinPause();
    std::unique_lock<std::mutex> lk(gLock);
    if (--gPending == 0) {
      gLive = false;
      finishLocked();
    } else {
      gDone.wait(lk, [] { return !gLive; });
    }
  }
  clearStream(gOut);
  gOut = nullptr;
}

// Hands the recorded commands to the workers, once the stream before is done.
void handOver(void) {
  gGlideFlushCount++;
  waitOut();
  if (gRec->cmds.empty()) return;
  // The busiest tiles go first, so that the last ones taken are short and
  // no thread is left drawing long after the others have run out.
  Stream* s = gRec;
  for (int t = 0; t < kTiles; t++) s->order[t] = t;
  std::stable_sort(s->order, s->order + kTiles,
                   [s](int a, int b) { return s->tileCmds[a].size() > s->tileCmds[b].size(); });
  gRec->nextTile.store(0, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> lk(gLock);
    gLive = true;
    gRunning = gRec;
    gRun++;
    gRunSeen.store(gRun, std::memory_order_release);
  }
  gWake.notify_one();
  gOut = gRec;
  gRec = gRec == &gStreams[0] ? &gStreams[1] : &gStreams[0];
}

Cmd* append(int kind, int rowLo, int rowHi) {
  Stream* s = gRec;
  if (s->cmds.size() >= kMaxCommands) {
    glideFlush();
    s = gRec;
  }
  if (s->draws.empty() || gDrawSerial != gGlide.stateSerial) {
    s->draws.push_back(gGlide.d);
    gDrawSerial = gGlide.stateSerial;
  }
  s->cmds.emplace_back();
  Cmd* c = &s->cmds.back();
  c->kind = kind;
  c->draw = (int)s->draws.size() - 1;
  const int index = (int)s->cmds.size() - 1;
  for (int t = rowLo >> kGlideTileShift; t <= rowHi >> kGlideTileShift; t++) s->tileCmds[t].push_back(index);
  return c;
}

}  // namespace

bool glideRecording(void) { return gThreads > 1; }

GlideTriangleCmd* glideRecordTriangle(int rowLo, int rowHi) { return &append(kCmdTriangle, rowLo, rowHi)->tri; }
void glideRecordLine(const GlideLineCmd* l) { append(kCmdLine, l->rowLo, l->rowHi)->line = *l; }
void glideRecordClear(const GlideClearCmd* c) {
  append(kCmdClear, gGlide.d.clipY0, gGlide.d.clipY1 - 1)->clear = *c;
}
void glideRecordLfb(const GlideLfbCmd* l) {
  // Through the pipeline only the clip window's rows change.
  const bool clipped = l->pipeline;
  append(kCmdLfb, clipped ? gGlide.d.clipY0 : 0, clipped ? gGlide.d.clipY1 - 1 : gGlide.height - 1)->lfb = *l;
}

void glideRecordLfbFill(const GlideLfbFillCmd* f) { append(kCmdLfbFill, f->rowLo, f->rowHi)->fill = *f; }

void glideFlush(void) {
  // A stream of a command or two (a clear before a lock) is drawn here: the
  // workers would take longer to wake than to draw it.
  if (gRec->cmds.size() <= 2 && !gRec->cmds.empty()) {
    gGlideFlushCount++;
    waitOut();
    Stream* s = gRec;
    for (int t = 0; t < kTiles; t++) s->order[t] = t;
    s->nextTile.store(0, std::memory_order_relaxed);
    runTiles(s);
    clearStream(s);
    return;
  }
  handOver();
  waitOut();
}

void glideHandOver(void) { handOver(); }

void glideFrontCopy(FxU16* dst) {
  const FxU16* front = gGlide.colour[gGlide.front];
  if (gOut) {
    // Nothing recorded since the swap has run yet, and nothing will before
    // the stream handed over is done and this copy made.
    std::lock_guard<std::mutex> lk(gLock);
    if (gLive) {
      gCopyDst = dst;
      gCopySrc = front;
      return;
    }
  }
  memcpy(dst, front, sizeof(FxU16) * gGlide.width * gGlide.height);
}

void glideFrontCopyWait(void) {
  bool waits;
  {
    std::lock_guard<std::mutex> lk(gLock);
    waits = gCopyDst != nullptr;
  }
  if (waits) waitOut();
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
  unsigned n = std::thread::hardware_concurrency();
#if defined(__linux__)
  // The processors this process may run on (taskset, cgroups' cpusets): more
  // threads than those only take turns with the caller.
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) n = (unsigned)CPU_COUNT(&set);
#endif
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
  // Nothing is drawing now (flushed above): gRun stands still.
  for (int i = 1; i < n; i++) gWorkers.emplace_back(workerMain, gRun);
}

int glideThreads(void) { return gThreads; }
