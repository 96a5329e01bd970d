// The player's command line. The show itself takes no input; these options
// only choose how it is presented, timed and recorded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

typedef struct {
  const char* dataDir;     // --data; null: the default place
  bool headless;           // --headless
  const char* tracePath;   // --trace
  bool fullscreen;         // --fullscreen
  int scale;               // --scale N (>= 1), "fit" (-1), or 0 for the largest whole factor
  bool linear;             // --filter linear
  bool swap0Immediate;     // --swap0-immediate
  bool noDither;           // --no-dither
  bool noAccelerator;      // --no-accelerator
  bool clockFixed;         // --clock given
  uint32_t clockSeconds;   // its value
  int startScene;          // --start-scene (1..8; 1 by default)
  double maxSeconds;       // --max-seconds (0: none)
  double audioLatencyMs;   // --audio-latency
  const char* recordPath;  // --record (the exporter)
  const char* framesDir;   // --frames
  const char* contactSheet;  // --contact-sheet
  int recordScale;         // --record-scale (0: not given)
  bool lossless;           // --lossless: FFV1 and FLAC (also chosen by a .mkv name)
  int quality;             // --quality for WebM: 0 not given, 1 small, 2 sharp
  double contactInterval;  // --contact-interval (0: not given)
  int threads;             // --threads (0: the device's default)
  int renderScale;         // --render-scale (1..4; 0: not given, which is 1)
  bool thinLines;          // --thin-lines
  bool help;               // --help
  bool version;            // --version
} HostOptions;

// Fills options from argv. Returns false with a one-line reason in err.
bool cliParse(int argc, char** argv, HostOptions* options, char* err, size_t errSize);
void cliPrintHelp(FILE* out);
void cliPrintVersion(FILE* out);
