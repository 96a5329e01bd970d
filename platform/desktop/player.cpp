// The player: reads the command line, sets the platform up and runs the show.
// The program's main is only a call of playerMain; test drivers call it too,
// after installing what they observe (a tick observer, for instance).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "audio.h"
#include "export.h"
#include "cli.h"
#include "clock.h"
#include "files.h"
#include "glide.h"
#include "host.h"
#include "music.h"
#include "player.h"
#include "show.h"
#include "trace.h"
#include "window.h"

#ifndef RETRACE_DEFAULT_DATA_DIR
#define RETRACE_DEFAULT_DATA_DIR "data"
#endif

static HostOptions gOptions;  // the command line

static void mainSignal(int sig) { hostRequestStop(128 + sig); }

static void mainStopTrace(void*) { traceClose(); }
static void mainStopWindow(void*) { windowClose(); }
static void mainStopAudio(void*) { audioClose(); }
static void mainStopExport(void*) { exportClose(); }

// Export: every tick of the virtual clock while frames are shown becomes a
// video frame with its 800 audio frames. A failed write (a full disk) stops
// the show; the stop handlers then finish the file at the last whole frame.
static void mainExportTick(void*, int64_t tick, const uint16_t* frame, const int16_t* audio, int frames) {
  static bool sized;  // the song's length is known once the module is loaded
  if (!sized && musicSongSeconds() > 0) {
    double total = musicSongSeconds();
    if (gOptions.maxSeconds > 0 && gOptions.maxSeconds < total) total = gOptions.maxSeconds;
    exportSetExpectedSeconds(total);
    sized = true;
  }
  if (!exportTick(frame, audio, frames, traceScene(), (double)tick / EXPORT_FPS)) hostRequestStop(1);
}

static bool mainOpenExport(const HostOptions* o) {
  ExportOptions eo = {};
  eo.videoPath = o->recordPath;
  eo.framesDir = o->framesDir;
  eo.contactSheetPath = o->contactSheet;
  eo.scale = o->recordScale ? o->recordScale : 2;
  eo.lossless = o->lossless;
  eo.contactInterval = o->contactInterval > 0 ? o->contactInterval : 5.0;
  eo.progress = true;
  char err[512];
  if (!exportOpen(&eo, err, sizeof err)) {
    fprintf(stderr, "retrace: %s\n", err);
    return false;
  }
  clockSetTickObserver(mainExportTick, nullptr);
  hostAtStop(mainStopExport, nullptr);
  return true;
}

// --start-scene: the scenes before the chosen one ran unseen on the virtual
// clock; from its start on, time and pictures are the chosen mode's.
static void mainSceneStarts(void*, int scene) {
  if (scene != gOptions.startScene) return;
  clockSetShown(true);
  if (!gOptions.headless) clockSetMode(CLOCK_MODE_REALTIME);
}

static bool isDir(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int playerMain(int argc, char** argv) {
  char err[256];
  if (!cliParse(argc, argv, &gOptions, err, sizeof err)) {
    fprintf(stderr, "retrace: %s\nTry 'retrace --help'.\n", err);
    return 2;
  }
  const HostOptions* o = &gOptions;
  if (o->help) {
    cliPrintHelp(stdout);
    return 0;
  }
  if (o->version) {
    cliPrintVersion(stdout);
    return 0;
  }
  // Export runs on the virtual clock, with no window and no sound device.
  bool exporting = o->recordPath || o->framesDir || o->contactSheet;
  if (!exporting && (o->recordScale || o->lossless || o->contactInterval > 0)) {
    fprintf(stderr, "retrace: --record-scale, --lossless and --contact-interval go with --record, --frames or "
                    "--contact-sheet\n");
    return 2;
  }
  if (exporting) gOptions.headless = true;

  if (o->dataDir) {
    if (!isDir(o->dataDir)) {
      fprintf(stderr, "retrace: --data: '%s' is not a directory\n", o->dataDir);
      return 2;
    }
    hostSetDataDir(o->dataDir);
  } else {
    char found[4096];
    hostSetDataDir(".");
    if (!hostMapPath("TZL.xm", found, sizeof found, true)) hostSetDataDir(RETRACE_DEFAULT_DATA_DIR);
  }

  if (o->clockFixed) hostFixWallClock(o->clockSeconds);
  glideSetNoBoard(o->noAccelerator ? FXTRUE : FXFALSE);
  glideSetDither(o->noDither ? FXFALSE : FXTRUE);
  glideSetSwapHook(clockSwapHook, nullptr);

  struct sigaction sa = {};
  sa.sa_handler = mainSignal;  // no SA_RESTART: a blocked key wait wakes up
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);

  if (o->tracePath) {
    if (!traceOpen(o->tracePath)) {
      fprintf(stderr, "retrace: cannot write the trace file '%s'\n", o->tracePath);
      return 2;
    }
    hostAtStop(mainStopTrace, nullptr);
  }

  bool unseenFirst = o->startScene > 1;
  clockInit(o->headless || unseenFirst ? CLOCK_MODE_VIRTUAL : CLOCK_MODE_REALTIME);
  clockSetShown(!unseenFirst);
  clockSetSwap0Immediate(o->swap0Immediate);
  clockSetMaxSeconds(o->maxSeconds);
  audioSetExtraLatency(o->audioLatencyMs / 1000.0);
  traceSetSceneHook(mainSceneStarts, nullptr);

  // Paths are checked, and the files created, before the show starts.
  if (exporting && !mainOpenExport(o)) {
    hostRunStopHandlers();
    return 2;
  }

  if (!o->headless) {
    WindowOptions wo = {o->scale, o->fullscreen, o->linear};
    if (!windowOpen(&wo)) return 1;
    hostAtStop(mainStopWindow, nullptr);
  }
  hostAtStop(mainStopAudio, nullptr);

  int status = showMain();
  hostRunStopHandlers();
  // The closing text ends without a newline; give the shell prompt its own line.
  if (isatty(STDOUT_FILENO)) putchar('\n');
  fflush(stdout);
  return status;
}
