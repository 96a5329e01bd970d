// The web page's side of the host seam (host.h): the canvas, WebAudio and the
// page's keys, reached through the JavaScript object Module.page (page.js).
//
// The show's loops block: they swap, poll the music and wait, and never
// return to the browser. Built with ASYNCIFY, the waits below unwind the wasm
// stack to the browser's event loop and come back to the same point, so the
// show's code runs unchanged and the tab stays live. A restructured main loop
// would have to turn every scene inside out; a worker with blocking waits
// would need shared memory, and with it cross-origin isolation.
#include <emscripten.h>
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

#include <cstring>
#include <vector>

#include "clock.h"
#include "host.h"
#include "webhost.h"

static const int kW = 640, kH = 480;

alignas(16) static uint8_t gRgba[kW * kH * 4];  // the frame as the canvas takes it
static bool gHeadless;              // ?headless: virtual clock, no sound
static double gLastYield;           // wall clock of the last return to the browser
static double gSlept;               // seconds handed to the browser, for the frame log
static HostSoundPull gPull;         // the music layer's output, while the sound is open
static void* gPullUser;
static int64_t gQueued;   // frames handed to the page's audio so far
static int64_t gHeard;    // keeps the heard count from going back

EM_JS(void, pageDraw, (const uint8_t* rgba), { Module.page.draw(rgba); });
EM_JS(void, pageBlank, (void), { Module.page.blank(); });
EM_JS(int, pageTakeStop, (void), { return Module.page.takeStop(); });
EM_JS(int, pageSoundOpen, (void), { return Module.page.soundOpen(); });
EM_JS(void, pageSoundClose, (void), { Module.page.soundClose(); });
EM_JS(double, pageSoundAhead, (void), { return Module.page.soundAhead(); });
EM_JS(void, pageSoundQueue, (const int16_t* samples, int frames), { Module.page.soundQueue(samples, frames); });
EM_JS(double, pageSoundHeard, (void), { return Module.page.soundHeard(); });
EM_JS(void, pageFrameLog, (int scene, const float* ms, int count), { Module.page.frameLog(scene, ms, count); });
EM_JS(void, pagePresentLog, (const float* ms, int count), { Module.page.presentLog(ms, count); });
EM_ASYNC_JS(void, pageYield, (double ms), { await Module.page.yield(ms); });
EM_ASYNC_JS(void, pageWaitKey, (void), { await Module.page.waitKey(); });

void webHostSetHeadless(bool headless) { gHeadless = headless; }

// The 16-bit picture widened to 8 bits a component with the top bits
// repeated, so that white stays 255; alpha 255. Eight pixels a step: each
// component's byte is made in its own 16-bit lane, R with G and B with alpha
// then interleave into the canvas's byte order R, G, B, A.
static void webToRgba(const uint16_t* frame) {
  int i = 0;
#if defined(__wasm_simd128__)
  const v128_t m8 = wasm_i16x8_splat(0xF8), m6 = wasm_i16x8_splat(0xFC), m3 = wasm_i16x8_splat(3),
               m7 = wasm_i16x8_splat(7), opaque = wasm_i16x8_splat((short)0xFF00);
  for (; i + 8 <= kW * kH; i += 8) {
    const v128_t p = wasm_v128_load(frame + i);
    const v128_t r = wasm_v128_or(wasm_v128_and(wasm_u16x8_shr(p, 8), m8), wasm_u16x8_shr(p, 13));
    const v128_t g = wasm_v128_or(wasm_v128_and(wasm_u16x8_shr(p, 3), m6), wasm_v128_and(wasm_u16x8_shr(p, 9), m3));
    const v128_t b = wasm_v128_or(wasm_v128_and(wasm_i16x8_shl(p, 3), m8), wasm_v128_and(wasm_u16x8_shr(p, 2), m7));
    const v128_t rg = wasm_v128_or(r, wasm_i16x8_shl(g, 8));
    const v128_t ba = wasm_v128_or(b, opaque);
    wasm_v128_store(gRgba + i * 4, wasm_i16x8_shuffle(rg, ba, 0, 8, 1, 9, 2, 10, 3, 11));
    wasm_v128_store(gRgba + i * 4 + 16, wasm_i16x8_shuffle(rg, ba, 4, 12, 5, 13, 6, 14, 7, 15));
  }
#endif
  for (; i < kW * kH; i++) {
    unsigned p = frame[i], r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
    uint8_t* o = gRgba + i * 4;
    o[0] = (uint8_t)((r5 << 3) | (r5 >> 2));
    o[1] = (uint8_t)((g6 << 2) | (g6 >> 4));
    o[2] = (uint8_t)((b5 << 3) | (b5 >> 2));
    o[3] = 255;
  }
}

static std::vector<float> gPresentMs;  // the time each present took

void hostPresent(const uint16_t* frame) {
  double t0 = clockWallSeconds();
  webToRgba(frame);
  pageDraw(gRgba);
  gPresentMs.push_back((float)((clockWallSeconds() - t0) * 1000.0));
}

// The music renders on this one thread, so it renders while the show waits
// for a retrace: each wait tops the queue up to kSoundAhead. A poll inside a
// frame renders only when the queue has fallen below kSoundLow, which is more
// than the longest stretch the show goes without a poll, swap or wait; so a
// frame that keeps to its retrace renders no music at all.
static const double kSoundAhead = 0.35, kSoundLow = 0.25;
static const int kSoundChunk = 1024;  // frames per buffer handed over

static void webSoundFeed(double ahead) {
  if (!gPull) return;
  static int16_t chunk[kSoundChunk * 2];
  for (int i = 0; i < 24 && pageSoundAhead() < ahead; i++) {
    gPull(gPullUser, chunk, kSoundChunk);
    pageSoundQueue(chunk, kSoundChunk);
    gQueued += kSoundChunk;
  }
}

static void webYield(double seconds) {
  double t0 = clockWallSeconds();
  pageYield(seconds * 1000.0);
  gLastYield = clockWallSeconds();
  gSlept += gLastYield - t0;
}

void hostPump(void) {
  webSoundFeed(kSoundLow);
  if (pageTakeStop()) hostRequestStop(0);
  // Headless, and in the unseen scenes, the show never waits: give the page
  // a moment now and then (and the picture so far) so that it stays live.
  double now = clockWallSeconds();
  if (now - gLastYield > 0.03) {
    if (clockMode() == CLOCK_MODE_VIRTUAL && clockShown()) hostPresent(clockShownFrame());
    webYield(0);
  }
}

// A browser's timer fires late by up to 4 ms once timers nest, as they do
// here: the last few milliseconds of a wait are given as bare turns of the
// event loop, which the caller repeats until its time has come.
static const double kTimerSlack = 0.004;

void hostSleep(double seconds) {
  const double t0 = clockWallSeconds();
  webSoundFeed(kSoundAhead);
  // what the music took comes off the time handed to the browser
  seconds -= clockWallSeconds() - t0;
  webYield(seconds > kTimerSlack ? seconds - kTimerSlack : 0);
}

bool hostSoundOpen(HostSoundPull pull, void* user) {
  if (gHeadless || !pageSoundOpen()) return false;
  gPull = pull;
  gPullUser = user;
  gQueued = gHeard = 0;
  webSoundFeed(kSoundAhead);
  return true;
}

void hostSoundClose(void) {
  if (!gPull) return;
  pageSoundClose();
  gPull = nullptr;
}

// The song frames heard, from the audio clock the page really plays (see
// page.js); never more than handed over, never going back.
int64_t hostSoundHeard(void) {
  if (!gPull) return gHeard;
  double h = pageSoundHeard();
  int64_t heard = h > 0 ? (int64_t)h : 0;
  if (heard > gQueued) heard = gQueued;
  if (heard < gHeard) heard = gHeard;
  gHeard = heard;
  return heard;
}

// One thread: the pull runs only when this thread feeds the page.
void hostSoundLock(void) {}
void hostSoundUnlock(void) {}

void hostKeyWait(void) {
  fflush(stdout);
  pageBlank();
  if (gHeadless) return;
  pageWaitKey();
  if (pageTakeStop()) hostRequestStop(0);
  hostHonourStop();
}

// ---- The frame log ----
// A frame's work is the wall time from the end of one swap to the start of
// the next, less the time the browser had in between. Stretches in which the
// show waited for the music on the virtual clock are no frames and are left
// out, and so is each scene's set-up before its first swap.

static std::vector<float> gFrameMs[9];  // per scene
static double gSwapEnd;                 // wall clock when the last swap returned
static int64_t gSwapEndSamples;         // show time then
static double gSleptAtSwap;
static int gSwapScene;                  // the scene of the last swap

void webHostSwapHook(void* user, uint32_t interval, const uint16_t* front) {
  double now = clockWallSeconds();
  bool plain = clockMode() != CLOCK_MODE_VIRTUAL || clockNowSamples() == gSwapEndSamples;
  int scene = traceScene();
  if (gSwapEnd > 0 && plain && scene == gSwapScene && scene >= 1 && scene <= 8)
    gFrameMs[scene].push_back((float)((now - gSwapEnd - (gSlept - gSleptAtSwap)) * 1000.0));
  clockSwapHook(user, interval, front);
  gSwapEnd = clockWallSeconds();
  gSwapEndSamples = clockNowSamples();
  gSleptAtSwap = gSlept;
  gSwapScene = scene;
}

void webHostReportFrames(void) {
  for (int s = 1; s <= 8; s++)
    if (!gFrameMs[s].empty()) pageFrameLog(s, gFrameMs[s].data(), (int)gFrameMs[s].size());
  if (!gPresentMs.empty()) pagePresentLog(gPresentMs.data(), (int)gPresentMs.size());
}
