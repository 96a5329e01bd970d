#include "show.h"

int32_t gClipMinX = 0;    // left edge, inclusive
int32_t gClipMinY = 100;  // top of the letterbox band
int32_t gClipMaxX = 639;  // right edge
int32_t gClipMaxY = 379;  // bottom of the letterbox band

MIDASmodule gModule;               // handle from MIDASloadModule
MIDASmodulePlayHandle gPlayHandle;  // handle from MIDASplayModule
PlayStatus gMusicStatus;           // filled only by polling

static uint32_t gRandomState = 1;  // the generator's state; 1 at program start

int32_t showRandom(void) {
  gRandomState = gRandomState * 214013u + 2531011u;
  return (int32_t)((gRandomState >> 16) & 0x7FFF);
}

void showSeed(uint32_t seed) { gRandomState = seed; }
