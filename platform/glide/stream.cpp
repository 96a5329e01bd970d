// The command stream and the workers that run it. With one thread nothing
// here runs: the calls draw at once. With N threads, drawing calls append a
// command (and, when the state changed, a copy of the state) and note it in
// the list of each tile of 16 rows (32 with two threads) it touches. A
// hand-over gives the tiles to N - 1 worker threads, which take them one at
// a time until none is left:
// each tile's commands are drawn in call order by one thread, whichever it
// is, and a thread held up elsewhere holds up no others. A swap hands its
// frame over and returns, so that the caller records the next frame while
// the workers draw this one (handing frames over in pieces while they are
// recorded was tried: the wake-ups cost more than the overlap gained);
// whatever reads pixels or replaces what the commands refer to flushes,
// drawing along with the workers until both streams are done. Streams run
// in call order tile by tile: a tile of a stream is drawn once the streams
// before have drawn theirs, so the next frame's tiles fill the time the last
// ones of a frame leave.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#if defined(__linux__)
#include <sched.h>
#endif
#include <thread>
#include <vector>

#include "device.h"

const GlideRows kGlideAllRows = {0, 1, kGlideTileShift};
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
  bool frameBuffer;                   // holds an LFB apply or fill: whole rows of work
  unsigned writes;                    // bufferBit of every buffer its commands may write
  // Set at the hand-over (caller) and read by the threads that draw it.
  unsigned long serial;  // the hand-over's number
  int tiles;             // tiles with commands
  int order[kTiles];     // those tiles in the order they are taken: busiest first
  unsigned long after[kTiles];  // per tile, the serial of the last stream before with commands there
  // Changed while it draws.
  std::atomic<bool> taken[kTiles];
  std::atomic<int> scan;     // order[0 .. scan) are all taken
  std::atomic<int> left;     // tiles not yet drawn
  std::atomic<int> users;    // threads that joined it and have not left
  std::atomic<bool> finished;  // every tile drawn and the copy that waited for it made
  // A copy of the front buffer asked for while it was still drawing (under gLock).
  FxU16* copyDst;
  const FxU16* copySrc;
};

// Two streams: while the workers draw one (a frame handed over at its swap),
// the caller records the next into the other. At the next hand-over the
// recorded one is handed over before the one before is done: a tile of it
// is taken once the streams before have drawn that tile, so that threads that
// run out of tiles of one frame go on with the next instead of waiting.
Stream gStreams[2];
Stream* gRec = &gStreams[0];  // being recorded (caller only)
Stream* gOut;                 // handed to the workers and perhaps still drawing, or null (caller only)
FxU32 gDrawSerial;            // gGlide.stateSerial when the last of gRec->draws was copied
unsigned long gTileLast[kTiles];  // per tile, the serial of the last stream handed over with commands there (caller only)
// Per tile, the serial of the last stream whose commands there are drawn.
std::atomic<unsigned long> gTileDone[kTiles];

int gThreads = 1;  // threads drawing, the caller's included
int gTileShift = kGlideTileShift;  // tiles of 1 << gTileShift rows; changes only while nothing is recorded

// The workers and the hand-over: each stream handed over has a number; a
// worker joins the streams not yet taken whole once it sees a new number,
// and the thread that draws a stream's last tile reports back through gDone.
std::vector<std::thread> gWorkers;
std::mutex gLock;
std::condition_variable gWake, gDone;
unsigned long gRun;  // number of the stream handed over last (under gLock)
std::atomic<unsigned long> gRunSeen;  // the same, read by spinning workers outside gLock
std::atomic<int> gSpinning;  // workers spinning for the next stream, before they sleep
Stream* gLive[2];    // the streams handed over and not finished, older first, or null (under gLock)
bool gQuit;          // workers end (under gLock)

void drawTile(const Stream* s, int t) {
  const GlideRows rows = {t, kTiles, gTileShift};  // this tile alone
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

inline void spinPause(void) {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// A tile of s whose earlier streams are drawn there, taken; -1 once every
// tile is taken. Spins while the tiles left wait for the stream before,
// unless told not to (-1 then also when none is ready).
int takeTile(Stream* s, bool spin = true) {
  for (;;) {
    int k = s->scan.load(std::memory_order_relaxed);
    bool waits = false;
    for (int j = k; j < s->tiles; j++) {
      const int t = s->order[j];
      if (s->taken[t].load(std::memory_order_relaxed)) {
        if (j == k) k++;
        continue;
      }
      if (gTileDone[t].load(std::memory_order_acquire) < s->after[t]) {
        waits = true;
        continue;
      }
      if (!s->taken[t].exchange(true, std::memory_order_acq_rel)) {
        if (j == k) k++;
        s->scan.store(k, std::memory_order_relaxed);  // a hint: a stale one only rescans
        return t;
      }
      if (j == k) k++;
    }
    s->scan.store(k, std::memory_order_relaxed);
    if (!waits || !spin) return -1;
    spinPause();
  }
}

// Whoever draws the last tile of a stream makes the copy that waited for it.
void finish(Stream* s) {
  std::lock_guard<std::mutex> lk(gLock);
  if (s->copyDst) {
    memcpy(s->copyDst, s->copySrc, sizeof(FxU16) * gGlide.width * gGlide.height);
    s->copyDst = nullptr;
  }
  if (gLive[0] == s) {
    gLive[0] = gLive[1];
    gLive[1] = nullptr;
  } else if (gLive[1] == s) {
    gLive[1] = nullptr;
  }
  s->finished.store(true, std::memory_order_release);
  gDone.notify_one();
}

// Draws taken tile t; true when it was the last of s to be drawn.
bool drawTaken(Stream* s, int t) {
  drawTile(s, t);
  gTileDone[t].store(s->serial, std::memory_order_release);
  return s->left.fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// Takes tiles of s until none is left and draws their commands, then leaves
// s (the users count the caller took). The thread that draws the last tile
// leaves before it reports the stream done: the caller, woken by that report,
// may take the reporter's processor, and would spin at the next hand-over
// for a user that cannot run to leave. (Nothing reuses s before the report.)
void runTiles(Stream* s) {
  for (int t; (t = takeTile(s)) >= 0;) {
    if (drawTaken(s, t)) {
      s->users.fetch_sub(1, std::memory_order_release);
      finish(s);
      return;
    }
  }
  s->users.fetch_sub(1, std::memory_order_release);
}

void clearStream(Stream* s) {
  s->frameBuffer = false;
  s->writes = 0;
  s->cmds.clear();
  s->draws.clear();
  for (std::vector<int>& t : s->tileCmds) t.clear();
}

// A worker that runs out of work spins for the next stream before it
// sleeps: the hand-over at a swap often comes soon after a lock's flush,
// sooner than a sleeping thread takes to wake (tens of microseconds, far
// more on a busy virtual machine, whose idle processors are parked). A
// short spin (about 30 us) costs little. When frames follow each other
// unpaced (headless runs, exports, benchmarks) the next stream comes within
// a frame's recording, and a worker whose last two waits were that short
// spins up to kLongSpin: waking late there left workers idle while the
// frame's tiles waited. Paced frames (a window at 60 Hz) leave waits longer
// than that, and the spin stays short. The caller waiting for the last
// tiles of a stream spins longer: it has nothing else to do.
constexpr int kSpins = 1000;
constexpr int kCallerSpins = 4000;
constexpr std::chrono::microseconds kLongSpin(2000);

// seen: the number of the last stream handed over before the worker started,
// which it must not take for a new one.
void workerMain(unsigned long seen) {
  int quickWaits = 0;  // of the last two waits, those that ended within kLongSpin
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    gSpinning.fetch_add(1, std::memory_order_seq_cst);
    for (int i = 0; gRunSeen.load(std::memory_order_acquire) == seen; i++) {
      if (i >= kSpins && (quickWaits < 2 || (i % 64 == 0 && std::chrono::steady_clock::now() - start > kLongSpin)))
        break;
      spinPause();
    }
    // Dropped before gLock is taken: a hand-over that still counts this
    // worker comes before its look at gRun below.
    gSpinning.fetch_sub(1, std::memory_order_seq_cst);
    Stream* mine[2];
    int n = 0;
    {
      std::unique_lock<std::mutex> lk(gLock);
      gWake.wait(lk, [&] { return gQuit || gRun != seen; });
      if (gQuit) return;
      seen = gRun;
      const bool quick = std::chrono::steady_clock::now() - start <= kLongSpin;
      quickWaits = quick ? (quickWaits < 2 ? quickWaits + 1 : 2) : 0;
      for (Stream* s : gLive) {
        if (!s || s->scan.load(std::memory_order_relaxed) >= s->tiles) continue;
        s->users.fetch_add(1, std::memory_order_relaxed);
        mine[n++] = s;
      }
    }
    if (n == 0) continue;  // taken whole by those that woke first
    // The first awake wakes every other sleeper while tiles are left: they
    // wake side by side, where a chain of wake-ups (each tens of
    // microseconds, more on a virtual machine's idle processors) left the
    // last workers waking after the frame was drawn.
    if (mine[n - 1]->scan.load(std::memory_order_relaxed) < mine[n - 1]->tiles) gWake.notify_all();
    for (int i = 0; i < n; i++) runTiles(mine[i]);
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

// Draws along with the workers until the stream handed over is done; while
// its last tiles are drawn, draws those of next (handed over after it) that
// are ready, if any.
void waitOut(Stream* next = nullptr) {
  Stream* s = gOut;
  if (!s) return;
  if (!s->finished.load(std::memory_order_acquire)) {
    bool help;
    {
      std::lock_guard<std::mutex> lk(gLock);
      help = !s->finished.load(std::memory_order_relaxed);
      if (help) s->users.fetch_add(1, std::memory_order_relaxed);  // the caller joins in
    }
    if (help) {
      runTiles(s);
      // The last tiles are being drawn: wait for them awake.
      for (int i = 0; i < kCallerSpins && !s->finished.load(std::memory_order_acquire); i++) {
        const int t = next ? takeTile(next, false) : -1;
        if (t < 0) spinPause();
        else if (drawTaken(next, t)) finish(next);
      }
      std::unique_lock<std::mutex> lk(gLock);
      gDone.wait(lk, [s] { return s->finished.load(std::memory_order_relaxed); });
    }
  }
  clearStream(s);
  gOut = nullptr;
}

// Hands the recorded commands to the workers, then waits for the stream
// handed over before.
void handOver(void) {
  gGlideFlushCount++;
  Stream* s = gRec;
  if (s->cmds.empty()) {
    waitOut();
    return;
  }
  // Threads that joined it when it was last drawn may not have left yet;
  // one held off its processor needs this one to give way.
  for (int i = 0; s->users.load(std::memory_order_acquire) != 0; i++) {
    if (i < kCallerSpins) spinPause();
    else std::this_thread::yield();
  }
  const unsigned long serial = gRun + 1;
  s->serial = serial;
  s->tiles = 0;
  for (int t = 0; t < kTiles; t++) {
    s->taken[t].store(false, std::memory_order_relaxed);
    if (s->tileCmds[t].empty()) continue;
    s->order[s->tiles++] = t;
    s->after[t] = gTileLast[t];
    gTileLast[t] = serial;
  }
  // The busiest tiles go first, so that the last ones taken are short and
  // no thread is left drawing long after the others have run out.
  std::stable_sort(s->order, s->order + s->tiles,
                   [s](int a, int b) { return s->tileCmds[a].size() > s->tileCmds[b].size(); });
  s->scan.store(0, std::memory_order_relaxed);
  s->left.store(s->tiles, std::memory_order_relaxed);
  s->copyDst = nullptr;
  s->finished.store(s->tiles == 0, std::memory_order_relaxed);
  bool spinner;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gRun = serial;
    if (s->tiles > 0) (gLive[0] ? gLive[1] : gLive[0]) = s;
    gRunSeen.store(gRun, std::memory_order_release);
    spinner = gSpinning.load(std::memory_order_seq_cst) > 0;
  }
  // A worker still spinning takes the stream and wakes the sleepers itself:
  // the caller's wake-up (a system call, and on a shared processor perhaps
  // its time slice) is spared. Else the caller wakes one, which wakes the
  // rest: waking them all here cost the show's thread a wake-up each.
  if (!spinner) gWake.notify_one();
  waitOut(s->tiles > 0 ? s : nullptr);
  gOut = s;
  gRec = s == &gStreams[0] ? &gStreams[1] : &gStreams[0];
}

// Bits 0 and 1 for the colour buffers, 2 for the depth buffer.
unsigned bufferBit(const FxU16* b) { return b == gGlide.colour[0] ? 1u : b == gGlide.colour[1] ? 2u : 4u; }

// The slots a few commands on were last read by the workers, on other
// processors: a store into one of those lines waits for the others' copies
// to be given up, and a slot's stores fill the store queue until then. Asked
// for ahead, for writing, the lines are owned by the time the slot is filled
// (a plain prefetch fetches them shared, and the stores still wait). About a
// kilobyte ahead: a few commands' worth of recording hides the wait.
constexpr size_t kPrefetchAhead = 8 * sizeof(Cmd);

inline void prefetchForWrite(uintptr_t p) {
#if defined(__x86_64__) || defined(__i386__)
  // Without the instruction (older Intel processors) its encoding does nothing.
  asm volatile("prefetchw (%0)" ::"r"(p));
#else
  __builtin_prefetch((const void*)p, 1);
#endif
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
  // The slot kPrefetchAhead on, touched at most 64 bytes apart up to the next
  // one's start, where the next call goes on: every line, once the calls run
  // in sequence. Past the vector's capacity it only fetches lines for nothing.
  static_assert(sizeof(Cmd) <= 192);
  const uintptr_t ahead = (uintptr_t)c + kPrefetchAhead;
  prefetchForWrite(ahead);
  prefetchForWrite(ahead + 64);
  prefetchForWrite(ahead + 128);
  c->kind = kind;
  c->draw = (int)s->draws.size() - 1;
  const int index = (int)s->cmds.size() - 1;
  for (int t = rowLo >> gTileShift; t <= rowHi >> gTileShift; t++) {
    std::vector<int>& list = s->tileCmds[t];
    list.push_back(index);
    // The tile's list was read by a worker too: its next line asked for the
    // same way (past its capacity, a line for nothing).
    prefetchForWrite((uintptr_t)(list.data() + list.size()) + 64);
  }
  return c;
}

}  // namespace

bool glideRecording(void) { return gThreads > 1; }

// Triangles and lines may write the target and the depth buffer.
GlideTriangleCmd* glideRecordTriangle(int rowLo, int rowHi) {
  GlideTriangleCmd* t = &append(kCmdTriangle, rowLo, rowHi)->tri;
  gRec->writes |= bufferBit(gGlide.d.colour) | 4u;
  return t;
}
void glideRecordLine(const GlideLineCmd* l) {
  append(kCmdLine, l->rowLo, l->rowHi)->line = *l;
  gRec->writes |= bufferBit(gGlide.d.colour) | 4u;
}
void glideRecordClear(const GlideClearCmd* c) {
  append(kCmdClear, gGlide.d.clipY0, gGlide.d.clipY1 - 1)->clear = *c;
  // Under the masks a clear leaves alone what they protect (a depth-only clear).
  gRec->writes |= (gGlide.d.st.colorMaskRgb ? bufferBit(gGlide.d.colour) : 0u) | (gGlide.d.st.depthMask ? 4u : 0u);
}
void glideRecordLfb(const GlideLfbCmd* l) {
  // Through the pipeline only the clip window's rows change.
  const bool clipped = l->pipeline;
  append(kCmdLfb, clipped ? gGlide.d.clipY0 : 0, clipped ? gGlide.d.clipY1 - 1 : gGlide.height - 1)->lfb = *l;
  gRec->frameBuffer = true;
  gRec->writes |= bufferBit(l->dst);
}

void glideRecordLfbFill(const GlideLfbFillCmd* f) {
  append(kCmdLfbFill, f->rowLo * f->scale, f->rowHi * f->scale)->fill = *f;
  gRec->frameBuffer = true;
}

void glideFlush(void) {
  // A stream of a command or two (a clear before a read) is drawn here: the
  // workers would take longer to wake than to draw it. Frame-buffer applies
  // and fills go to the workers, a share of the rows each, while one of them
  // is awake or the stream before is still drawing; with every worker asleep
  // and nothing else left (an unlock's apply and the next lock's fill, say)
  // the caller draws them: a 640 x 480 apply takes it about as long as one
  // wake-up, and a worker that woke late would hold it up for a tile.
  const bool alone = gRec->frameBuffer && gSpinning.load(std::memory_order_relaxed) == 0 &&
                     (!gOut || gOut->finished.load(std::memory_order_acquire));
  if (gRec->cmds.size() <= 2 && !gRec->cmds.empty() && (!gRec->frameBuffer || alone)) {
    gGlideFlushCount++;
    waitOut();
    Stream* s = gRec;
    for (int t = 0; t < kTiles; t++)
      if (!s->tileCmds[t].empty()) drawTile(s, t);
    clearStream(s);
    return;
  }
  handOver();
  waitOut();
}

void glideHandOver(void) { handOver(); }

bool glideBufferPending(const FxU16* b) {
  const unsigned bit = bufferBit(b);
  if (gRec->writes & bit) return true;
  // Once finished, every tile's stores are seen here (the release in finish).
  return gOut && (gOut->writes & bit) && !gOut->finished.load(std::memory_order_acquire);
}

void glideFrontCopy(FxU16* dst) {
  const FxU16* front = gGlide.colour[gGlide.front];
  if (Stream* s = gOut) {
    // Nothing recorded since the swap has run yet, and nothing will before
    // the stream handed over is done and this copy made.
    std::lock_guard<std::mutex> lk(gLock);
    if (!s->finished.load(std::memory_order_relaxed)) {
      s->copyDst = dst;
      s->copySrc = front;
      return;
    }
  }
  memcpy(dst, front, sizeof(FxU16) * gGlide.width * gGlide.height);
}

void glideFrontCopyWait(void) {
  Stream* s = gOut;
  if (!s) return;
  bool waits;
  {
    std::lock_guard<std::mutex> lk(gLock);
    waits = s->copyDst != nullptr;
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
  // Every stream is drawn (flushed above): the tiles may change their size.
  gTileShift = n <= 2 ? kGlideTileShift + 1 : kGlideTileShift;
  // Nothing is drawing now (flushed above): gRun stands still.
  for (int i = 1; i < n; i++) gWorkers.emplace_back(workerMain, gRun);
}

int glideThreads(void) { return gThreads; }
