#include "clock.h"

#include <time.h>

#include <cstring>
#include <vector>

#include "host.h"
#include "trace.h"

static ClockMode gMode = CLOCK_MODE_VIRTUAL;  // who drives show time now
static int64_t gSamples;                 // virtual show time, in samples
static double gOriginWall;               // real time: wall clock at show time 0
static int64_t gFrames;                  // swaps so far
static int64_t gNextTick;                // first tick not yet handed to the observer
static bool gSwapSincePoll;              // a swap came after the last poll
static bool gSwap0Immediate;             // grBufferSwap(0) does not wait for a retrace
static int64_t gMaxSamples;              // stop here (0: never)
static bool gShown = true;               // frames reach the window and the observer
static double gLastPump;                 // wall clock of the last event pump
static std::vector<uint16_t> gShownFrame;  // the front buffer as last shown, at the host's frame size
static ClockTickObserver gObserver;      // the exporter, if any
static void* gObserverUser;
static ClockAudioSource gSource;  // the music layer's output
static void* gSourceUser;
static ClockFrameCopy gFrameCopy;        // takes the front at a swap, or null: memcpy
static ClockFrameWait gFrameWait;        // until gShownFrame holds it, or null
static ClockModeListener gModeListener;  // the music layer, to start its device
static void* gModeListenerUser;

static void clockFrameReady(void);

double clockWallSeconds(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void clockInit(ClockMode mode) {
  gMode = mode;
  gSamples = 0;
  gOriginWall = clockWallSeconds();
  gFrames = 0;
  gNextTick = 0;
  gSwapSincePoll = false;
  gLastPump = 0;
  clockFrameReady();  // no copy may still be on its way into the old frame
  gShownFrame.assign((size_t)hostFrameWidth() * hostFrameHeight(), 0);
}

// The kept frame at the host's frame size (all zero when that changed).
static uint16_t* clockFrame(void) {
  const size_t n = (size_t)hostFrameWidth() * hostFrameHeight();
  if (gShownFrame.size() != n) {
    clockFrameReady();
    gShownFrame.assign(n, 0);
  }
  return gShownFrame.data();
}

ClockMode clockMode(void) { return gMode; }

int64_t clockNowSamples(void) {
  if (gMode == CLOCK_MODE_VIRTUAL) return gSamples;
  double t = clockWallSeconds() - gOriginWall;
  return t > 0 ? (int64_t)(t * CLOCK_RATE) : 0;
}

double clockNowSeconds(void) { return (double)clockNowSamples() / CLOCK_RATE; }

void clockSetMode(ClockMode mode) {
  if (mode == gMode) return;
  if (mode == CLOCK_MODE_REALTIME) {
    gOriginWall = clockWallSeconds() - (double)gSamples / CLOCK_RATE;
  } else {
    gSamples = clockNowSamples();
    gNextTick = gSamples / CLOCK_TICK_SAMPLES;
  }
  gMode = mode;
  if (gModeListener) gModeListener(gModeListenerUser, mode);
}

void clockSetModeListener(ClockModeListener listener, void* user) {
  gModeListener = listener;
  gModeListenerUser = user;
}

void clockStart(void) {
  gSamples = 0;
  gNextTick = 0;
  gOriginWall = clockWallSeconds();
}

int64_t clockFrameCount(void) { return gFrames; }
void clockSetSwap0Immediate(bool immediate) { gSwap0Immediate = immediate; }

int64_t clockLimitSamples(double seconds) { return seconds > 0 ? (int64_t)(seconds * CLOCK_RATE + 0.5) : 0; }

void clockSetMaxSeconds(double seconds) { gMaxSamples = clockLimitSamples(seconds); }

void clockSetShown(bool shown) { gShown = shown; }
bool clockShown(void) { return gShown; }
static void clockTakeFrame(const uint16_t* front) {
  uint16_t* dst = clockFrame();
  if (gFrameCopy)
    gFrameCopy(dst, front);
  else
    memcpy(dst, front, gShownFrame.size() * sizeof(uint16_t));
}

static void clockFrameReady(void) {
  if (gFrameWait) gFrameWait();
}

void clockSetFrameCopy(ClockFrameCopy copy, ClockFrameWait wait) {
  gFrameCopy = copy;
  gFrameWait = wait;
}

const uint16_t* clockShownFrame(void) {
  clockFrameReady();
  return clockFrame();
}

void clockSetTickObserver(ClockTickObserver observer, void* user) {
  gObserver = observer;
  gObserverUser = user;
}

void clockSetAudioSource(ClockAudioSource source, void* user) {
  gSource = source;
  gSourceUser = user;
}

// Moves virtual time forward, handing every tick that time leaves to the
// observer together with its 800 frames of music.
static void clockAdvanceTo(int64_t target) {
  static int16_t audio[CLOCK_TICK_SAMPLES * 2];
  while ((gNextTick + 1) * CLOCK_TICK_SAMPLES <= target) {
    // Time must already stand at the tick's end when the music renders it, so
    // that the poll after this sees the row playing at that moment.
    gSamples = (gNextTick + 1) * CLOCK_TICK_SAMPLES;
    if (gSource)
      gSource(gSourceUser, audio, CLOCK_TICK_SAMPLES);
    else
      memset(audio, 0, sizeof audio);
    if (gObserver && gShown) {
      clockFrameReady();
      gObserver(gObserverUser, gNextTick, clockFrame(), audio, CLOCK_TICK_SAMPLES);
    }
    gNextTick++;
  }
  gSamples = target;
}

static void clockCheckLimit(void) {
  if (gMaxSamples > 0 && clockNowSamples() >= gMaxSamples) hostRequestStop(0);
}

static void clockPump(double wall) {
  hostPump();
  gLastPump = wall;
}

// The unseen scenes before --start-scene run on the virtual clock with the
// window already open: keep it answering (Esc) without slowing them down.
static void clockPumpVirtual(void) {
  double now = clockWallSeconds();
  if (now - gLastPump > 0.01) clockPump(now);
}

// Waits on the wall clock for the next 60 Hz retrace, keeping the window alive.
static void clockWaitRetrace(void) {
  double now = clockWallSeconds();
  double since = now - gOriginWall;
  double next = gOriginWall + ((int64_t)(since * 60.0) + 1) / 60.0;
  for (;;) {
    now = clockWallSeconds();
    double left = next - now;
    if (left <= 0) break;
    if (now - gLastPump > 0.004) clockPump(now);
    hostHonourStop();
    if (left > 0.0015) {
      hostSleep(left - 0.001);
    }
  }
}

void clockSwapHook(void* user, uint32_t interval, const uint16_t* front) {
  (void)user;
  traceSettle();  // the last swap's line, while the picture shown is still its
  hostHonourStop();
  double shownAt;
  if (gMode == CLOCK_MODE_VIRTUAL) {
    clockAdvanceTo((gSamples / CLOCK_TICK_SAMPLES + 1) * CLOCK_TICK_SAMPLES);
    clockTakeFrame(front);
    shownAt = (double)gSamples / CLOCK_RATE;
    clockPumpVirtual();
  } else {
    if (interval > 0 || !gSwap0Immediate) clockWaitRetrace();
    shownAt = clockNowSeconds();
    clockTakeFrame(front);
    clockFrameReady();
    if (gShown) hostPresent(gShownFrame.data());
    double now = clockWallSeconds();
    if (now - gLastPump > 0.004) clockPump(now);
  }
  gFrames++;
  gSwapSincePoll = true;
  traceSwap(gFrames, shownAt, interval);
  clockCheckLimit();
  hostHonourStop();
}

void clockOnPoll(void) {
  hostHonourStop();
  if (gMode == CLOCK_MODE_VIRTUAL) {
    if (!gSwapSincePoll) clockAdvanceTo(gSamples + CLOCK_MS_SAMPLES);
    clockPumpVirtual();
  } else {
    double now = clockWallSeconds();
    if (now - gLastPump > 0.004) clockPump(now);
    // A poll straight after another is a busy wait for the music: give the
    // core a breath, far below the length of a row.
    if (!gSwapSincePoll) hostSleep(0.0002);
  }
  gSwapSincePoll = false;
  clockCheckLimit();
  hostHonourStop();
}
