#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "midas.h"
#include "music.h"

// ---- The player and its row log ----

typedef struct {
  int64_t frame;  // song frame from which on the position holds: the last frame of the slice that showed it
  uint32_t order, pattern, row;
} MusicMark;

#define MUSIC_MARKS 8192          // position changes kept; a row lasts ~0.1 s, the device lags < 0.5 s
#define MUSIC_FIFO_FRAMES 16384  // rendered but not yet handed to a device or a tick

static openmpt_module_ext* gExt;      // the loaded module with its extended calls, or null
static openmpt_module* gMod;          // its plain calls
static bool gUnheard;                 // no one will hear the output: play muted
static MIDASmodule gModuleId;         // its handle
static MIDASmodulePlayHandle gPlayId;  // handle while it plays, else 0
static bool gEnded;                   // the player has reached the end of the song
static int64_t gRendered;             // frames rendered since play start
static int16_t gFifo[MUSIC_FIFO_FRAMES * 2];  // ring of rendered frames
static int gFifoHead, gFifoCount;
static MusicMark gMarks[MUSIC_MARKS];  // ring of position changes
static int gMarkHead, gMarkCount;      // gMarkHead: index of the newest
static int64_t gHeardFrame;            // last frame looked up; the heard position never goes back

static MidasStatusHook gStatusHook;  // scripted status for scene tests
static void* gStatusHookUser;

static MusicDevice gDevice;  // real-time output
static bool gDeviceSet;      // a device other than the host's was given
static bool gDeviceOpen, gDeviceFailed;
static int64_t gDeviceBase;  // song frame of the device's first frame

static void musicMark(int64_t frame, uint32_t order, uint32_t pattern, uint32_t row) {
  if (gMarkCount > 0) {
    const MusicMark* last = &gMarks[gMarkHead];
    if (last->order == order && last->pattern == pattern && last->row == row) return;
  }
  gMarkHead = (gMarkHead + 1) % MUSIC_MARKS;
  gMarks[gMarkHead] = {frame, order, pattern, row};
  if (gMarkCount < MUSIC_MARKS) gMarkCount++;
}

static void musicFifoPush(const int16_t* s, int frames) {
  for (int i = 0; i < frames; i++) {
    if (gFifoCount == MUSIC_FIFO_FRAMES) {  // nobody listens (real time without sound): drop the oldest
      gFifoHead = (gFifoHead + 1) % MUSIC_FIFO_FRAMES;
      gFifoCount--;
    }
    int at = (gFifoHead + gFifoCount) % MUSIC_FIFO_FRAMES;
    gFifo[at * 2] = s[i * 2];
    gFifo[at * 2 + 1] = s[i * 2 + 1];
    gFifoCount++;
  }
}

// A show that draws slower than its music can miss the point a scene waits
// for; once the song is over nothing can come, so the player ends the show
// this long after the song's end instead of waiting for ever.
#define MUSIC_STALL_FRAMES (10 * MUSIC_RATE)
static int64_t gEndFrame;  // output frame at which the song ended

static void musicRenderSlice(int frames) {
  int16_t buf[MUSIC_SLICE * 2];
  size_t got = 0;
  if (gMod && gPlayId && !gEnded) {
    got = openmpt_module_read_interleaved_stereo(gMod, MUSIC_RATE, (size_t)frames, buf);
    if (got > 0) {
      uint32_t order = (uint32_t)openmpt_module_get_current_order(gMod);
      // An order before the last one heard is the song starting over: end it there.
      if (gMarkCount > 0 && order < gMarks[gMarkHead].order) {
        gEnded = true;
        got = 0;
      } else {
        // The reported position is that of the tick holding the slice's last frame.
        musicMark(gRendered + (int64_t)got - 1, order, (uint32_t)openmpt_module_get_current_pattern(gMod),
                  (uint32_t)openmpt_module_get_current_row(gMod));
      }
    }
    if (got < (size_t)frames) gEnded = true;
    if (gEnded) gEndFrame = gRendered + (int64_t)got;
  }
  memset(buf + got * 2, 0, ((size_t)frames - got) * 4);
  musicFifoPush(buf, frames);
  gRendered += frames;
}

static void musicRenderTo(int64_t frame) {
  while (gRendered < frame) {
    int64_t n = frame - gRendered;
    musicRenderSlice(n > MUSIC_SLICE ? MUSIC_SLICE : (int)n);
  }
}

// Hands out the next frames of the output in order, rendering as needed.
static void musicPull(void* user, int16_t* out, int frames) {
  (void)user;
  if (gPlayId && gFifoCount < frames) musicRenderTo(gRendered + (frames - gFifoCount));
  int i = 0;
  for (; i < frames && gFifoCount > 0; i++) {
    out[i * 2] = gFifo[gFifoHead * 2];
    out[i * 2 + 1] = gFifo[gFifoHead * 2 + 1];
    gFifoHead = (gFifoHead + 1) % MUSIC_FIFO_FRAMES;
    gFifoCount--;
  }
  memset(out + i * 2, 0, (size_t)(frames - i) * 4);
}

static void musicTickSource(void* user, int16_t* out, int frames) { musicPull(user, out, frames); }

void musicStatusAt(int64_t frame, PlayStatus* status) {
  memset(status, 0, sizeof *status);
  for (int i = 0; i < gMarkCount; i++) {
    const MusicMark* m = &gMarks[(gMarkHead - i + MUSIC_MARKS) % MUSIC_MARKS];
    if (m->frame <= frame || i == gMarkCount - 1) {
      status->position = m->order;
      status->pattern = m->pattern;
      status->row = m->row;
      return;
    }
  }
}

void musicHeardAt(int64_t frame, PlayStatus* status) {
  musicRenderTo(frame + 1);
  musicStatusAt(frame, status);
}

int64_t musicRenderedFrames(void) { return gRendered; }
bool musicEnded(void) { return gEnded; }

// ---- Real-time output ----

static bool hostDeviceOpen(void* user, MusicPull pull, void* pullUser) { return hostSoundOpen(pull, pullUser); }
static void hostDeviceClose(void* user) { hostSoundClose(); }
static int64_t hostDeviceHeard(void* user) { return hostSoundHeard(); }
static void hostDeviceLock(void* user) { hostSoundLock(); }
static void hostDeviceUnlock(void* user) { hostSoundUnlock(); }

void musicSetDevice(const MusicDevice* device) {
  if (device) {
    gDevice = *device;
    gDeviceSet = true;
  } else {
    gDevice = {hostDeviceOpen, hostDeviceClose, hostDeviceHeard, hostDeviceLock, hostDeviceUnlock, nullptr};
    gDeviceSet = false;
  }
}

static void musicDeviceStart(void) {
  if (gDeviceOpen || gDeviceFailed) return;
  if (!gDevice.open) musicSetDevice(nullptr);
  // The device starts with what the virtual clock left rendered ahead.
  gDeviceBase = gRendered - gFifoCount;
  gDeviceOpen = gDevice.open(gDevice.user, musicPull, nullptr);
  gDeviceFailed = !gDeviceOpen;
  if (gDeviceFailed) fprintf(stderr, "retrace: playing on without sound, timed by the wall clock\n");
}

static void musicDeviceStop(void) {
  if (gDeviceOpen) gDevice.close(gDevice.user);
  gDeviceOpen = false;
  gDeviceFailed = false;
}

// The song frame being heard now.
static int64_t musicHeardFrame(void) {
  int64_t h;
  if (clockMode() == CLOCK_MODE_REALTIME) musicDeviceStart();
  if (clockMode() == CLOCK_MODE_REALTIME && gDeviceOpen) {
    h = gDeviceBase + gDevice.heard(gDevice.user);
  } else {
    // The frame playing at show time; rendering through it makes the log exact there.
    h = clockNowSamples();
    musicRenderTo(h + 1);
  }
  if (h < gHeardFrame) h = gHeardFrame;
  gHeardFrame = h;
  return h;
}

// ---- The MIDAS calls ----

int MIDASstartup(void) { return 1; }
int MIDASinit(void) { return 1; }

static void musicClockTurns(void* user, ClockMode mode) {
  if (mode == CLOCK_MODE_REALTIME && gPlayId) musicDeviceStart();
}

int MIDASstartBackgroundPlay(uint32_t pollRate) {
  (void)pollRate;
  clockSetAudioSource(musicTickSource, nullptr);
  clockSetModeListener(musicClockTurns, nullptr);
  return 1;
}

static void musicFreeModule(void) {
  if (gExt) openmpt_module_ext_destroy(gExt);
  gExt = nullptr;
  gMod = nullptr;
  gModuleId = 0;
}

MIDASmodule MIDASloadModule(const char* fileName) {
  musicFreeModule();
  FILE* f = hostFileOpen(fileName, "rb");
  if (!f) {
    if (hostFileProblem())
      fprintf(stderr, "retrace: the music module \"%s\" in the data directory \"%s\" cannot be used: %s\n", fileName,
              hostDataDir(), hostFileProblem());
    else
      fprintf(stderr, "retrace: cannot find the music module \"%s\" in the data directory \"%s\"\n", fileName,
              hostDataDir());
    return 0;
  }
  // The opener has checked the size; the read checks it again.
  size_t size = 0;
  const char* problem = nullptr;
  char* data = hostFileReadAll(f, hostFileSizeLimit(fileName), &size, &problem);
  if (!data) {
    fprintf(stderr, "retrace: the music module \"%s\" in the data directory \"%s\" cannot be used: %s\n", fileName,
            hostDataDir(), problem);
    return 0;
  }
  // No dither: its noise comes from a random seed, and two runs must give the same samples.
  const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {"dither", "0"}, {nullptr, nullptr}};
  int error = 0;
  gExt = openmpt_module_ext_create_from_memory(data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                               nullptr, &error, nullptr, ctls);
  gMod = gExt ? openmpt_module_ext_get_module(gExt) : nullptr;
  free(data);
  if (!gMod) {
    fprintf(stderr, "retrace: the music module \"%s\" in \"%s\" cannot be played (not a module libopenmpt reads)\n",
            fileName, hostDataDir());
    return 0;
  }
  openmpt_module_set_repeat_count(gMod, 0);  // once through, no loop
  static MIDASmodule next = 0;  // handles count up, so a stale one never matches
  gModuleId = ++next;
  return gModuleId;
}

double musicSongSeconds(void) { return gMod ? openmpt_module_get_duration_seconds(gMod) : 0.0; }

// Muted channels are not mixed but keep their timing, so a run that no one
// hears reports the very same rows for a fraction of the rendering.
static void musicApplyMute(void) {
  if (!gExt) return;
  openmpt_module_ext_interface_interactive in = {};
  if (!openmpt_module_ext_get_interface(gExt, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &in, sizeof in) ||
      !in.set_channel_mute_status)
    return;
  int32_t channels = openmpt_module_get_num_channels(gMod);
  for (int32_t c = 0; c < channels; c++) in.set_channel_mute_status(gExt, c, gUnheard ? 1 : 0);
}

void musicSetUnheard(bool unheard) {
  gUnheard = unheard;
  if (gMod) musicApplyMute();
}

MIDASmodulePlayHandle MIDASplayModule(MIDASmodule module, int loopSong) {
  (void)loopSong;  // the song always plays once
  clockStart();
  if (!gMod || module != gModuleId) return 0;
  openmpt_module_set_position_order_row(gMod, 0, 0);
  musicApplyMute();
  static MIDASmodulePlayHandle next = 0;
  gPlayId = ++next;
  gEnded = false;
  gRendered = 0;
  gFifoHead = gFifoCount = 0;
  gMarkHead = gMarkCount = 0;
  gHeardFrame = 0;
  musicMark(-1, 0, (uint32_t)openmpt_module_get_order_pattern(gMod, 0), 0);
  if (clockMode() == CLOCK_MODE_REALTIME) musicDeviceStart();
  return gPlayId;
}

int MIDASgetPlayStatus(MIDASmodulePlayHandle playHandle, MIDASplayStatus* status) {
  clockOnPoll();
  if (gStatusHook) {
    gStatusHook(gStatusHookUser, status);
  } else {
    if (!gPlayId || playHandle != gPlayId) return 0;
    int64_t h = musicHeardFrame();
    bool locked = gDeviceOpen;
    if (locked) gDevice.lock(gDevice.user);
    musicStatusAt(h, status);
    if (locked) gDevice.unlock(gDevice.user);
    if (gEnded && h > gEndFrame + MUSIC_STALL_FRAMES && !hostStopRequested()) {
      fprintf(stderr, "retrace: the music ended %d s ago and the show is still waiting for it (it drew too slowly "
                      "to keep up with the music); stopping\n", MUSIC_STALL_FRAMES / MUSIC_RATE);
      hostRequestStop(1);
    }
  }
  traceSetMusic(status->pattern, status->row);
  return 1;
}

int MIDASstopModule(MIDASmodulePlayHandle playHandle) {
  if (!gPlayId || playHandle != gPlayId) return 0;
  musicDeviceStop();
  gPlayId = 0;
  return 1;
}

int MIDASfreeModule(MIDASmodule module) {
  if (!gMod || module != gModuleId) return 0;
  if (gPlayId) MIDASstopModule(gPlayId);
  musicFreeModule();
  return 1;
}

int MIDASstopBackgroundPlay(void) {
  clockSetAudioSource(nullptr, nullptr);
  clockSetModeListener(nullptr, nullptr);
  return 1;
}

int MIDASclose(void) { return 1; }

void midasSetStatusHook(MidasStatusHook hook, void* user) {
  gStatusHook = hook;
  gStatusHookUser = user;
}
