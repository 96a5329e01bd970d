#include "host.h"

#include <signal.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

static int gFrameWidth = 640, gFrameHeight = 480;  // the device's pictures

void hostSetFrameSize(int width, int height) {
  gFrameWidth = width;
  gFrameHeight = height;
}
int hostFrameWidth(void) { return gFrameWidth; }
int hostFrameHeight(void) { return gFrameHeight; }

static bool gWallFixed;       // --clock given
static uint32_t gWallSeconds;  // its value

uint32_t hostWallClockSeconds(void) { return gWallFixed ? gWallSeconds : (uint32_t)time(nullptr); }

void hostFixWallClock(uint32_t seconds) {
  gWallFixed = true;
  gWallSeconds = seconds;
}

static volatile sig_atomic_t gStopRequested;  // set by Esc, close, signals, the time limit
static volatile sig_atomic_t gStopStatus;     // exit status of the requested stop

void hostRequestStop(int exitStatus) {
  if (gStopRequested) return;
  gStopStatus = exitStatus;
  gStopRequested = 1;
}

bool hostStopRequested(void) { return gStopRequested != 0; }

static volatile sig_atomic_t gUserStop;  // the stop was the user's: be quick

void hostRequestUserStop(int exitStatus) {
  if (gStopRequested) return;
  gUserStop = 1;
  hostRequestStop(exitStatus);
}

bool hostStopByUser(void) { return gUserStop != 0; }

static HostStopHandler gHandlers[16];  // run newest first at stop
static void* gHandlerUsers[16];
static int gHandlerCount;

void hostAtStop(HostStopHandler handler, void* user) {
  if (gHandlerCount < 16) {
    gHandlers[gHandlerCount] = handler;
    gHandlerUsers[gHandlerCount] = user;
    gHandlerCount++;
  }
}

void hostRunStopHandlers(void) {
  while (gHandlerCount > 0) {
    gHandlerCount--;
    gHandlers[gHandlerCount](gHandlerUsers[gHandlerCount]);
  }
}

static volatile sig_atomic_t gFailed;  // an output failed; the exit status must say so

void hostNoteFailure(void) { gFailed = 1; }
bool hostFailureNoted(void) { return gFailed != 0; }
int hostExitStatus(int status) { return status == 0 && gFailed ? 1 : status; }

void hostStopNow(int exitStatus) {
  fflush(stdout);
  hostRunStopHandlers();
  fflush(stdout);
  fflush(stderr);
  exit(hostExitStatus(exitStatus));
}

void hostHonourStop(void) {
  if (gStopRequested) hostStopNow(gStopStatus);
}
