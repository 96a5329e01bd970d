/*
 * Turns the command line into a HostOptions and prints the version and help texts. cliParse walks
 * argv once, left to right, and stops at the first argument it can't accept, leaving a one-line
 * message in err. Numbers pass through parseInt when whole, or numberParse when fractions are
 * allowed, and are stored only once their range is checked. Options are judged one at a time, so
 * combinations such as --lossless with a .webm name are not examined here.
 */
#include "cli.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "clock.h"
#include "number.h"

#ifndef RETRACE_VERSION
// Fallback for builds that don't define the version on the compiler's command line.
#define RETRACE_VERSION "0"
#endif

void cliPrintVersion(FILE* out) { fprintf(out, "retrace %s\n", RETRACE_VERSION); }

// The defaults and ranges in this text are written by hand, so a limit changed in cliParse has to
// be changed here too, such as the 1 to 4 of --render-scale. The upper limits of --scale,
// --record-scale and --threads appear only in cliParse's messages.
void cliPrintHelp(FILE* out) {
  fputs(
      "Usage: retrace [OPTION]...\n"
      "Plays the show: eight scenes drawn by a software 3D board, in step with its music.\n"
      "\n"
      "  --data DIR           the data tree (TZL.xm, Graphics, 3dObjects, textures); default:\n"
      "                       the working directory if it holds TZL.xm, else the installed\n"
      "                       data, else the build's\n"
      "  --headless           no window and no sound; time runs on a virtual clock\n"
      "  --trace FILE         one JSON line per buffer swap and per scene start and end\n"
      "  --fullscreen         start in full screen (Alt+Enter or F11 toggles it)\n"
      "  --scale N|fit        window at a whole factor N, or scaled to fit at any size\n"
      "  --filter nearest|linear  how the picture is scaled (default nearest)\n"
      "  --swap0-immediate    unpaced swaps return at once instead of at the next retrace\n"
      "  --no-dither          write 16-bit colour without the board's ordered dither\n"
      "  --render-scale N     draw the 3D at N times the resolution, 1 to 4 (default 1): a\n"
      "                       1280x960 frame at 2; frame-buffer pictures keep their pixels\n"
      "  --thin-lines         lines one device pixel wide at any render scale (by default N\n"
      "                       pixels, as wide as at scale 1)\n"
      "  --no-accelerator     act as if no 3D board were present\n"
      "  --clock SECONDS      the wall-clock time, in seconds, that the show reads (default:\n"
      "                       the real one in the window, 0 headless and in exports)\n"
      "  --start-scene N      run scenes 1..N-1 unseen and silent, then show from scene N\n"
      "  --max-seconds S      stop cleanly after S seconds of show time\n"
      "  --audio-latency MS   extra delay of the sound system, for the music sync\n"
      "  --record FILE        export the show as a video file on the virtual clock: H.264 and\n"
      "                       AAC in FILE.mp4 or FILE.mkv (exact), or AV1 (else VP9) and Opus\n"
      "                       in FILE.webm (small)\n"
      "  --lossless           FFV1 and FLAC instead (FILE.mkv only)\n"
      "  --quality small|sharp  WebM: sized for posting (default), or every frame close\n"
      "                       to the show's at about ten times the size\n"
      "  --record-scale N     whole picture scale of the video, nearest neighbour (default 2\n"
      "                       at render scale 1, else 1: the frame at its own size)\n"
      "  --frames DIR         write every 1/60 s frame as DIR/frame-NNNNNN.png\n"
      "  --contact-sheet FILE one PNG of thumbnails with time and scene\n"
      "  --contact-interval S seconds of show time between thumbnails (default 5)\n"
      "  --threads N          threads that draw (default: the processor's, up to 8; half that\n"
      "                       for an H.264 --record, beside its encoders); 1 draws\n"
      "                       on the show's own thread alone\n"
      "  --help, --version\n"
      "\n"
      "In the window: Esc or closing it ends the program, F12 saves the frame as a PNG.\n",
      out);
}

// Reads a whole decimal number from lo to hi, both included. On failure *out keeps its old value.
static bool parseInt(const char* s, long lo, long hi, long* out) {
  // An empty string has to be caught here: strtol would stop at once on its terminator, and the
  // resulting 0 could pass where lo is 0, as for --clock.
  if (!s || !*s) return false;
  char* end;
  // strtol sets errno on overflow but doesn't clear it on success, so an older error would
  // otherwise reject a good number.
  errno = 0;
  long v = strtol(s, &end, 10);
  // *end is non-zero when anything follows the digits, so "12x" and "1.5" fail, as does text with
  // no digits at all.
  if (errno || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// The path options keep pointers into argv rather than copies, so argv must outlive o. When this
// returns false, o may already hold the options read before the bad one.
bool cliParse(int argc, char** argv, HostOptions* o, char* err, size_t errSize) {
  memset(o, 0, sizeof *o);
  // Scenes count from 1, so the zeroed value would name none. The other number fields stay 0 when
  // their option is absent.
  o->startScene = 1;
  if (errSize) err[0] = 0;
  for (int i = 1; i < argc; i++) {
    const char* a = argv[i];
    // Null when a is the last argument; needs turns that into an error before a value is used.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long n;
    double d;
    // Claims the next argument as this option's value, and the i++ keeps the loop from reading it
    // again as an option. Whatever follows is taken, even if it starts with dashes.
    auto needs = [&](const char* what) {
      if (!v) {
        snprintf(err, errSize, "%s needs %s", a, what);
        return false;
      }
      i++;
      return true;
    };
    // Prints v, so it may be called only after needs has succeeded. It returns false so that a
    // branch can report and leave in one statement.
    auto bad = [&](const char* what) {
      snprintf(err, errSize, "%s: '%s' is not %s", a, v, what);
      return false;
    };
    // Parsing goes on after --help and --version, so a wrong option later on the line still makes
    // the call fail.
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      o->help = true;
    } else if (!strcmp(a, "--version")) {
      o->version = true;
    } else if (!strcmp(a, "--headless")) {
      o->headless = true;
    } else if (!strcmp(a, "--fullscreen")) {
      o->fullscreen = true;
    } else if (!strcmp(a, "--swap0-immediate")) {
      o->swap0Immediate = true;
    } else if (!strcmp(a, "--no-dither")) {
      o->noDither = true;
    } else if (!strcmp(a, "--no-accelerator")) {
      o->noAccelerator = true;
    } else if (!strcmp(a, "--data")) {
      if (!needs("a directory")) return false;
      o->dataDir = v;
    } else if (!strcmp(a, "--trace")) {
      if (!needs("a file name")) return false;
      o->tracePath = v;
    } else if (!strcmp(a, "--scale")) {
      if (!needs("a whole factor or 'fit'")) return false;
      // Fit is stored as -1, which can't collide with a factor from 1 to 16 or with the 0 of an
      // absent option.
      if (!strcmp(v, "fit"))
        o->scale = -1;
      else if (parseInt(v, 1, 16, &n))
        o->scale = (int)n;
      else
        return bad("a whole factor from 1 to 16 or 'fit'");
    } else if (!strcmp(a, "--filter")) {
      if (!needs("'nearest' or 'linear'")) return false;
      // Nearest is what the zeroed field already means, so that word is only checked and nothing
      // is stored.
      if (!strcmp(v, "linear"))
        o->linear = true;
      else if (strcmp(v, "nearest"))
        return bad("'nearest' or 'linear'");
    } else if (!strcmp(a, "--clock")) {
      if (!needs("a number of seconds")) return false;
      if (!parseInt(v, 0, 4294967295L, &n)) return bad("a whole number of seconds");
      // A separate flag is needed because 0 is a valid time and can't also mean that no clock was
      // given.
      o->clockFixed = true;
      o->clockSeconds = (uint32_t)n;
    } else if (!strcmp(a, "--start-scene")) {
      if (!needs("a scene number")) return false;
      if (!parseInt(v, 1, 8, &n)) return bad("a scene from 1 to 8");
      o->startScene = (int)n;
    } else if (!strcmp(a, "--max-seconds")) {
      if (!needs("a number of seconds")) return false;
      // The range passed in starts at 0, so the second test is what turns away zero itself.
      if (!numberParse(v, 0, 1e7, &d) || d <= 0) return bad("a positive number of seconds");
      // A time above zero can still be shorter than one sample: 0.00001 s is 0.48 of a sample at
      // 48000 a second.
      if (clockLimitSamples(d) < 1) return bad("at least one sample of show time (1/48000 s)");
      o->maxSeconds = d;
    } else if (!strcmp(a, "--audio-latency")) {
      if (!needs("milliseconds")) return false;
      if (!numberParse(v, 0, 2000, &d)) return bad("milliseconds from 0 to 2000");
      // Kept in milliseconds, while audioSetExtraLatency takes seconds: 150 here corresponds to
      // 0.15 there.
      o->audioLatencyMs = d;
    } else if (!strcmp(a, "--record")) {
      if (!needs("a file name")) return false;
      o->recordPath = v;
    } else if (!strcmp(a, "--frames")) {
      if (!needs("a directory")) return false;
      o->framesDir = v;
    } else if (!strcmp(a, "--contact-sheet")) {
      if (!needs("a file name")) return false;
      o->contactSheet = v;
    } else if (!strcmp(a, "--record-scale")) {
      if (!needs("a whole factor")) return false;
      if (!parseInt(v, 1, 8, &n)) return bad("a whole factor from 1 to 8");
      // The default depends on the render scale, which may come later on the line, so none is
      // filled in here and 0 stands for not given.
      o->recordScale = (int)n;
    } else if (!strcmp(a, "--quality")) {
      if (!needs("'small' or 'sharp'")) return false;
      // Numbered from 1 so that an explicit small differs from the 0 of an absent option.
      if (!strcmp(v, "small"))
        o->quality = 1;
      else if (!strcmp(v, "sharp"))
        o->quality = 2;
      else
        return bad("'small' or 'sharp'");
    } else if (!strcmp(a, "--lossless")) {
      o->lossless = true;
    } else if (!strcmp(a, "--contact-interval")) {
      if (!needs("a number of seconds")) return false;
      if (!numberParse(v, 0, 3600, &d) || d <= 0) return bad("a positive number of seconds");
      o->contactInterval = d;
    } else if (!strcmp(a, "--render-scale")) {
      if (!needs("a whole factor")) return false;
      if (!parseInt(v, 1, 4, &n)) return bad("a whole factor from 1 to 4");
      o->renderScale = (int)n;
    } else if (!strcmp(a, "--thin-lines")) {
      o->thinLines = true;
    } else if (!strcmp(a, "--threads")) {
      if (!needs("a number of threads")) return false;
      if (!parseInt(v, 1, 64, &n)) return bad("a number of threads from 1 to 64");
      o->threads = (int)n;
    } else {
      // Names are compared whole, so a joined form such as --scale=2 ends up here, as does a stray
      // file name.
      snprintf(err, errSize, "unknown option '%s'", a);
      return false;
    }
  }
  return true;
}
