// The show's driver: display set-up, the clip rectangle, the music globals and
// the one pseudo-random generator.
#pragma once

#include <cstdint>

#include "midas.h"

// Clip rectangle, inclusive edges; the letterbox band (0, 100)-(639, 379) at start.
extern int32_t gClipMinX;
extern int32_t gClipMinY;
extern int32_t gClipMaxX;
extern int32_t gClipMaxY;

extern MIDASmodule gModule;               // the loaded module
extern MIDASmodulePlayHandle gPlayHandle;  // its playback
extern PlayStatus gMusicStatus;           // last polled status; zero at start

bool displayOpen(void);
void displaySetVertexLayout(void);
void displayClose(void);

// state = state * 214013 + 2531011; returns (state >> 16) & 0x7FFF. State 1 at start.
int32_t showRandom(void);
void showSeed(uint32_t seed);

// The show's entry point, called by the host once it has set the platform up.
// Returns the exit status: 0 after a whole show, non-zero when it could not run.
int showMain(void);
