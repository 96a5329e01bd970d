// The player: reads the command line, sets the platform up and runs the show.
// The program's main is only a call of playerMain; test drivers call it too,
// after installing what they observe (a tick observer, for instance).
#include <errno.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "audio.h"
#include "export.h"
#include "cli.h"
#include "clock.h"
#include "files.h"
#include "digest.h"
#include "glide.h"
#include "host.h"
#include "music.h"
#include "player.h"
#include "scenestart.h"
#include "show.h"
#include "trace.h"
#include "window.h"

#ifndef RETRACE_DEFAULT_DATA_DIR
#define RETRACE_DEFAULT_DATA_DIR "data"
#endif
#ifndef RETRACE_INSTALLED_DATA_DIR
#define RETRACE_INSTALLED_DATA_DIR "../share/retrace/data"
#endif

static HostOptions gOptions;  // the command line

static void mainSignal(int sig) { hostRequestUserStop(128 + sig); }

static void mainStopTrace(void*) { traceClose(); }  // a failure is told and noted there
// The user asked to leave: the process exits straight after, and the display
// takes the window down with it (closing it here takes tens of ms).
static void mainStopWindow(void*) {
  if (!hostStopByUser()) windowClose();
}
// A stop leaves the process straight after: the sound goes silent at once
// instead of draining (the show's own end has closed the device already).
static void mainStopAudio(void*) { audioSilenceForExit(); }
// The user's stop ends the file at once with what is encoded; any other
// (the time limit, a failure) drains the encoders into it first.
static void mainStopExport(void*) {
  if (hostStopByUser())
    exportCloseNow();
  else
    exportClose();
}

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
  // At scale 1 the video doubles the frame, so that chroma subsampling never
  // smears a pixel; a larger frame is recorded at its own size.
  eo.scale = o->recordScale ? o->recordScale : o->renderScale > 1 ? 1 : 2;
  eo.lossless = o->lossless;
  eo.quality = o->quality == 2;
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
// clock; from its start on, time and pictures are the chosen mode's, and the
// time limit counts. A limit that the chosen scene starts after would show
// and record nothing: refused, saying when the scene begins.
static void mainSceneStarts(void*, int scene) {
  if (scene != gOptions.startScene) return;
  double now = clockNowSeconds();
  if (gOptions.maxSeconds > 0 && gOptions.startScene > 1) {
    if (now >= gOptions.maxSeconds) {
      fprintf(stderr,
              "retrace: scene %d begins at %.2f s of show time, after the end that --max-seconds %g asks for; "
              "give --max-seconds more than %.2f\n",
              scene, now, gOptions.maxSeconds, now);
      if (gOptions.recordPath) unlink(gOptions.recordPath);  // ours, made before the show, and empty
      hostStopNow(2);
    }
    clockSetMaxSeconds(gOptions.maxSeconds);
  }
  clockSetShown(true);
  if (!gOptions.headless) clockSetMode(CLOCK_MODE_REALTIME);
}

// Headless and exported runs read this wall-clock time (as --clock 0 would),
// so that two of them are the same bit for bit; the window reads the real one.
static const uint32_t kFixedWallClock = 0;

static bool isDir(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The data an installed program finds beside it (RETRACE_INSTALLED_DATA_DIR is
// relative to the program's directory, so a moved install still works) when
// it holds the song; else the build's own data tree.
static const char* mainDefaultData(void) {
  static char path[4096];  // the chosen directory
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n < 0) n = 0;
  path[n] = 0;
  char* slash = strrchr(path, '/');
  if (slash && (size_t)(slash - path) + sizeof "/" RETRACE_INSTALLED_DATA_DIR < sizeof path) {
    strcpy(slash + 1, RETRACE_INSTALLED_DATA_DIR);
    char found[4096];
    hostSetDataDir(path);
    if (hostMapPath("TZL.xm", found, sizeof found, true)) return path;
  }
  return RETRACE_DEFAULT_DATA_DIR;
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
  size_t n = o->recordPath ? strlen(o->recordPath) : 0;
  if (o->quality && (n < 5 || strcasecmp(o->recordPath + n - 5, ".webm"))) {
    fprintf(stderr, "retrace: --quality goes with --record FILE.webm\n");
    return 2;
  }

  if (o->dataDir) {
    if (!isDir(o->dataDir)) {
      fprintf(stderr, "retrace: --data: '%s' is not a directory\n", o->dataDir);
      return 2;
    }
    hostSetDataDir(o->dataDir);
  } else {
    char found[4096];
    hostSetDataDir(".");
    if (!hostMapPath("TZL.xm", found, sizeof found, true)) hostSetDataDir(mainDefaultData());
  }

  // A limit before the chosen scene's earliest start is refused before
  // anything runs; one between that and its real start, at the scene's start.
  double earliest;
  if (o->maxSeconds > 0 && o->startScene > 1 && sceneEarliestStart(o->startScene, &earliest) &&
      o->maxSeconds <= earliest) {
    fprintf(stderr,
            "retrace: scene %d begins at about %.2f s of show time, after the end that --max-seconds %g asks for; "
            "give --max-seconds more than that\n",
            o->startScene, earliest, o->maxSeconds);
    return 2;
  }

  if (o->clockFixed)
    hostFixWallClock(o->clockSeconds);
  else if (o->headless)
    hostFixWallClock(kFixedWallClock);
  glideSetNoBoard(o->noAccelerator ? FXTRUE : FXFALSE);
  glideSetDither(o->noDither ? FXFALSE : FXTRUE);
  // H.264's encoders run eight threads of their own (two lanes of four):
  // drawing on every processor beside them leaves both taking turns, and
  // half the drawing threads export the show faster (13.4 s against 10.9 s
  // on 15 processors). FFV1 encodes slower than the show draws and takes no
  // processors from it: there the default stands.
  int threads = o->threads;
  if (threads == 0 && o->recordPath && !o->lossless && (n < 5 || strcasecmp(o->recordPath + n - 5, ".webm"))) {
    threads = glideDefaultThreads() / 2;
    if (threads < 1) threads = 1;
  }
  glideSetThreads(threads);
  glideSetRenderScale(o->renderScale > 0 ? o->renderScale : 1);
  glideSetThinLines(o->thinLines ? FXTRUE : FXFALSE);
  hostSetFrameSize(glideFrameWidth(), glideFrameHeight());
  traceSetDigest(glideFrameDigest);
  // The clock reads the frame only where it needs it, so that the show
  // records its next frame while the drawing threads finish this one.
  clockSetFrameCopy([](uint16_t* dst, const uint16_t*) { glideFrontCopy(dst); }, glideFrontCopyWait);
  glideSetSwapHookEarly(clockSwapHook, nullptr);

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
  // Only a video takes the music; a headless run, frames and sheets go unheard.
  musicSetUnheard(o->headless && !o->recordPath);
  // With --start-scene the limit starts to count with the chosen scene.
  clockSetMaxSeconds(unseenFirst ? 0 : o->maxSeconds);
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
  status = hostExitStatus(status);
  // The closing text ends without a newline; give the shell prompt its own line.
  if (isatty(STDOUT_FILENO)) putchar('\n');
  // The closing text is output too: a full disk or a closed pipe must show.
  errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "retrace: cannot write the closing text to standard output: %s\n",
            errno ? strerror(errno) : "write error");
    if (status == 0) status = 1;
  }
  return status;
}
