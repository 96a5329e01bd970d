// Our sound library: the calls of the 1990s library the show was written for,
// built on libopenmpt. The module plays once in the background; the play
// status reports the position being heard, not the one rendered ahead.
#pragma once

#include <cstdint>

typedef int32_t MIDASmodule;      // handle of a loaded module, 0 when none
typedef int32_t MIDASmodulePlayHandle;  // handle of a playing module, 0 when none

// The library's status record: five 32-bit fields in this order.
typedef struct {
  uint32_t position;       // order-list position
  uint32_t pattern;        // number of the pattern playing
  uint32_t row;            // row within that pattern
  int32_t syncInfo;
  uint32_t songLoopCount;
} MIDASplayStatus;
typedef MIDASplayStatus PlayStatus;

int MIDASstartup(void);
int MIDASinit(void);
int MIDASstartBackgroundPlay(uint32_t pollRate);
MIDASmodule MIDASloadModule(const char* fileName);  // a show path, looked up in the data tree
MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loopSong);
int MIDASgetPlayStatus(MIDASmodulePlayHandle playHandle, MIDASplayStatus* status);
int MIDASstopModule(MIDASmodulePlayHandle playHandle);
int MIDASfreeModule(MIDASmodule module);
int MIDASstopBackgroundPlay(void);
int MIDASclose(void);

// Test hook: when set, MIDASgetPlayStatus fills the status from this function
// instead of the player (a scripted clock for scene tests).
typedef void (*MidasStatusHook)(void* user, MIDASplayStatus* status);
void midasSetStatusHook(MidasStatusHook hook, void* user);
