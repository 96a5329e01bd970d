// The page's program: the query string, as arguments, chooses the clock and
// what is traced; then the show runs as in the desktop player.
//   ?headless         virtual clock, no sound, as fast as the page can; every
//                     trace line goes to the browser console
//   &start-scene=N    run scenes 1..N-1 unseen, show from scene N
//   &max-seconds=S    stop cleanly after S seconds of show time
//   &clock=S          the wall-clock seconds the show reads
//   &trace            trace lines to the console without headless too
//   &no-dither, &no-accelerator   as the player's options
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "files.h"
#include "digest.h"
#include "glide.h"
#include "host.h"
#include "music.h"
#include "number.h"
#include "scenestart.h"
#include "show.h"
#include "trace.h"
#include "webhost.h"

typedef struct {
  bool headless, trace, noDither, noAccelerator;
  bool clockFixed;
  uint32_t clockSeconds;
  int startScene;
  double maxSeconds;
} WebOptions;

static WebOptions gOptions;  // from the query

static bool webParse(int argc, char** argv, WebOptions* o) {
  memset(o, 0, sizeof *o);
  o->startScene = 1;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    double d;
    if (!strcmp(a, "--headless")) {
      o->headless = true;
    } else if (!strcmp(a, "--trace")) {
      o->trace = true;
    } else if (!strcmp(a, "--no-dither")) {
      o->noDither = true;
    } else if (!strcmp(a, "--no-accelerator")) {
      o->noAccelerator = true;
    } else if (!strcmp(a, "--start-scene") || !strcmp(a, "--max-seconds") || !strcmp(a, "--clock")) {
      i++;
      bool ok;
      if (!strcmp(a, "--start-scene")) {
        ok = numberParse(v, 1, 8, &d) && d == std::floor(d);
        o->startScene = (int)d;
      } else if (!strcmp(a, "--max-seconds")) {
        ok = numberParse(v, 0, 1e7, &d) && clockLimitSamples(d) >= 1;
        o->maxSeconds = d;
      } else {
        ok = numberParse(v, 0, 4294967295.0, &d) && d == std::floor(d);
        o->clockFixed = true;
        o->clockSeconds = (uint32_t)d;
      }
      if (!ok) {
        fprintf(stderr, "retrace: %s=%s is not %s\n", a + 2, v ? v : "",
                !strcmp(a, "--start-scene") ? "a scene from 1 to 8"
                : !strcmp(a, "--max-seconds") ? "at least one sample of show time (1/48000 s)"
                                             : "a whole number of seconds");
        return false;
      }
    } else {
      fprintf(stderr, "retrace: unknown option '%s' in the address\n", a);
      return false;
    }
  }
  return true;
}

// --start-scene: the scenes before the chosen one ran unseen on the virtual
// clock; from its start on, time and pictures are the chosen mode's, and the
// time limit counts. A limit that the chosen scene starts after would show
// nothing: refused, saying when the scene begins, as the player does.
static void webSceneStarts(void*, int scene) {
  if (scene != gOptions.startScene) return;
  const double now = clockNowSeconds();
  if (gOptions.maxSeconds > 0 && gOptions.startScene > 1) {
    if (now >= gOptions.maxSeconds) {
      fprintf(stderr,
              "retrace: scene %d begins at %.2f s of show time, after the end that max-seconds=%g asks for; "
              "give max-seconds more than %.2f\n",
              scene, now, gOptions.maxSeconds, now);
      hostStopNow(2);
    }
    clockSetMaxSeconds(gOptions.maxSeconds);
  }
  clockSetShown(true);
  if (!gOptions.headless) clockSetMode(CLOCK_MODE_REALTIME);
}

static void webStopTrace(void*) { traceClose(); }
static void webStopSound(void*) { hostSoundClose(); }
static void webStopFrames(void*) { webHostReportFrames(); }
// Headless, the canvas is drawn only now and then; it ends on the last frame.
static void webStopPicture(void*) {
  if (clockMode() == CLOCK_MODE_VIRTUAL && clockShown()) hostPresent(clockShownFrame());
}

int main(int argc, char** argv) {
  // The page shows console text as it comes, newline or not.
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  if (!webParse(argc, argv, &gOptions)) exit(2);
  const WebOptions* o = &gOptions;

  hostSetDataDir("/data");  // where the packed data lands in the page's file system
  // A limit before the chosen scene's earliest start is refused before
  // anything runs; one between that and its real start, at the scene's start.
  double earliest;
  if (o->maxSeconds > 0 && o->startScene > 1 && sceneEarliestStart(o->startScene, &earliest) &&
      o->maxSeconds <= earliest) {
    fprintf(stderr,
            "retrace: scene %d begins at about %.2f s of show time, after the end that max-seconds=%g asks for; "
            "give max-seconds more than that\n",
            o->startScene, earliest, o->maxSeconds);
    exit(2);
  }
  // As in the desktop player: a headless run reads a fixed time unless told
  // one, so that two runs, and a run here and one there, draw alike.
  if (o->clockFixed) hostFixWallClock(o->clockSeconds);
  else if (o->headless) hostFixWallClock(0);
  glideSetDither(o->noDither ? FXFALSE : FXTRUE);
  glideSetNoBoard(o->noAccelerator ? FXTRUE : FXFALSE);
  glideSetSwapHook(webHostSwapHook, nullptr);
  traceSetDigest(glideFrameDigest);
  webHostSetHeadless(o->headless);

  // page.js makes /dev/trace: each line it is sent goes to the browser console.
  if (o->headless || o->trace) {
    if (!traceOpen("/dev/trace")) {
      fprintf(stderr, "retrace: cannot open the page's trace\n");
      exit(1);
    }
    hostAtStop(webStopTrace, nullptr);
  }

  bool unseenFirst = o->startScene > 1;
  clockInit(o->headless || unseenFirst ? CLOCK_MODE_VIRTUAL : CLOCK_MODE_REALTIME);
  clockSetShown(!unseenFirst);
  // With start-scene the limit starts to count with the chosen scene.
  clockSetMaxSeconds(unseenFirst ? 0 : o->maxSeconds);
  musicSetUnheard(o->headless);  // no sound headless: the rows alone
  traceSetSceneHook(webSceneStarts, nullptr);
  hostAtStop(webStopFrames, nullptr);
  hostAtStop(webStopPicture, nullptr);
  hostAtStop(webStopSound, nullptr);

  int status = showMain();
  hostRunStopHandlers();
  // Once main has waited, returning from it ends nothing: the page learns of
  // the end from exit.
  exit(status);
}
