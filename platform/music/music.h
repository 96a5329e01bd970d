// The music layer's own calls, below the MIDAS ones: for the host, the
// exporter and the tests.
//
// The player renders the module in slices of at most MUSIC_SLICE frames and,
// after each slice, logs the position libopenmpt reports: the row of the tick
// that the slice's last frame belongs to. MIDASgetPlayStatus looks that log up
// at the frame being heard now:
// - virtual clock: the frame at show time, and the music is rendered exactly
//   up to it, so every poll sees the row playing at that moment;
// - real time: the host's count of what is being heard (hostSoundHeard).
// Once the song has ended, or if it ever jumped back to an earlier order, the
// position stays at the last one heard, so no waiting scene mistakes a restart
// for a new pattern.
#pragma once

#include <cstdint>

#include "midas.h"

#define MUSIC_RATE 48000
#define MUSIC_SLICE 128  // frames per render slice: 2.7 ms at 48 kHz

typedef void (*MusicPull)(void* user, int16_t* out, int frames);

// The real-time output. The default is the host's sound output; tests
// pass their own to drive the heard position by hand.
typedef struct {
  bool (*open)(void* user, MusicPull pull, void* pullUser);  // false: no sound, run on the wall clock
  void (*close)(void* user);
  int64_t (*heard)(void* user);  // frames heard since open
  void (*lock)(void* user);      // keeps the pull (another thread) out
  void (*unlock)(void* user);
  void* user;
} MusicDevice;
void musicSetDevice(const MusicDevice* device);  // null: the host's device

// Frames rendered since MIDASplayModule, and the log lookup itself: the status
// heard at frame `frame` (counted from the start of the song).
int64_t musicRenderedFrames(void);
void musicStatusAt(int64_t frame, PlayStatus* status);
// What a virtual-clock poll does at `frame`: renders through it, then looks it
// up, which is exact to the frame. Frames must not go back between calls.
void musicHeardAt(int64_t frame, PlayStatus* status);
// A run whose output no one hears (headless, nothing exported) plays the
// module muted: the same rows at the same frames, silence for samples.
void musicSetUnheard(bool unheard);
bool musicEnded(void);  // the song has played to its end
double musicSongSeconds(void);  // length of the loaded song, 0 when none
