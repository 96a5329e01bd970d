// The command stream and the workers that run it. With one thread nothing
// here runs: the calls draw at once. With N threads, drawing calls append a
// command and, when the state changed, a copy of the state; a flush hands
// the stream to N - 1 worker threads and the calling thread, each drawing
// every command into the rows it owns, and waits for all of them.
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

std::vector<Cmd> gCmds;         // the commands recorded since the last flush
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

void runStream(const GlideRows* rows) {
  for (const Cmd& c : gCmds) {
    const GlideDraw* d = &gDraws[c.draw];
    switch (c.kind) {
      case kCmdTriangle: glideTriangleRun(d, &c.tri, rows); break;
      case kCmdLine: glideLineRun(d, &c.line, rows); break;
      case kCmdClear: glideClearRun(d, &c.clear, rows); break;
      default: glideLfbRun(d, &c.lfb, rows); break;
    }
  }
}

void workerMain(int index) {
  unsigned long seen = 0;
  const GlideRows rows = {index, gThreads};
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(gLock);
      gWake.wait(lk, [&] { return gQuit || gRun != seen; });
      if (gQuit) return;
      seen = gRun;
    }
    runStream(&rows);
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

Cmd* append(int kind) {
  if (gCmds.size() >= kMaxCommands) glideFlush();
  if (gDraws.empty() || gDrawSerial != gGlide.stateSerial) {
    gDraws.push_back(gGlide.d);
    gDrawSerial = gGlide.stateSerial;
  }
  gCmds.emplace_back();
  Cmd* c = &gCmds.back();
  c->kind = kind;
  c->draw = (int)gDraws.size() - 1;
  return c;
}

}  // namespace

bool glideRecording(void) { return gThreads > 1; }

void glideRecordTriangle(const GlideTriangleCmd* t) { append(kCmdTriangle)->tri = *t; }
void glideRecordLine(const GlideLineCmd* l) { append(kCmdLine)->line = *l; }
void glideRecordClear(const GlideClearCmd* c) { append(kCmdClear)->clear = *c; }
void glideRecordLfb(const GlideLfbCmd* l) { append(kCmdLfb)->lfb = *l; }

void glideFlush(void) {
  gGlideFlushCount++;
  if (gCmds.empty()) return;
  {
    std::lock_guard<std::mutex> lk(gLock);
    gPending = gThreads - 1;
    gRun++;
  }
  gWake.notify_all();
  const GlideRows rows = {0, gThreads};
  runStream(&rows);
  {
    std::unique_lock<std::mutex> lk(gLock);
    gDone.wait(lk, [] { return gPending == 0; });
  }
  gCmds.clear();
  gDraws.clear();
}

int glideDefaultThreads(void) {
  // Past about eight threads the frame's serial parts (the show's own work,
  // recording, the swap) leave the rest waiting.
  const unsigned n = std::thread::hardware_concurrency();
  return n < 1 ? 1 : n > 8 ? 8 : (int)n;
}

void glideSetThreads(int n) {
  if (n < 1) n = glideDefaultThreads();
  if (n > kGlideMaxThreads) n = kGlideMaxThreads;
  glideFlush();
  if (n == gThreads) return;
  static bool atExit = false;
  if (!atExit) {
    atexit(stopWorkers);
    atExit = true;
  }
  stopWorkers();
  gThreads = n;
  for (int i = 1; i < n; i++) gWorkers.emplace_back(workerMain, i);
}

int glideThreads(void) { return gThreads; }
