// Feeds the exporter show pictures read from PNG frames (a --frames run) as
// fast as it takes them, and prints how fast that is against the show's 60
// frames a second, and how long the caller waited for room. The pictures run
// forward, then backward, and so on, for as many ticks as asked; the sound is
// a quiet tone. Drawing costs nothing here, so this is the exporter's own
// limit: a whole export runs at the lower of this and the drawing's speed.
//
//   export_feed FRAMES_DIR OUT_FILE TICKS [--lossless] [--record-scale N]
#include <dirent.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "decode.h"
#include "export.h"

static double nowSeconds(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: export_feed FRAMES_DIR OUT_FILE TICKS [--lossless] [--record-scale N]\n");
    return 2;
  }
  std::string dir = argv[1];
  const char* out = argv[2];
  long ticks = atol(argv[3]);
  ExportOptions o = {};
  o.videoPath = out;
  o.scale = 2;
  for (int i = 4; i < argc; i++) {
    if (!strcmp(argv[i], "--lossless")) o.lossless = true;
    if (!strcmp(argv[i], "--record-scale") && i + 1 < argc) o.scale = atoi(argv[++i]);
  }

  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (strstr(e->d_name, ".png")) names.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  std::vector<std::vector<uint16_t>> pictures;
  for (const std::string& n : names) {
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    if (!readPngRgb(n, &rgb, &w, &h) || w != 640 || h != 480) continue;
    std::vector<uint16_t> p(640 * 480);
    for (int i = 0; i < 640 * 480; i++)  // the frames are widened 565: the top bits are the pixel
      p[i] = (uint16_t)((rgb[3 * i] >> 3) << 11 | (rgb[3 * i + 1] >> 2) << 5 | rgb[3 * i + 2] >> 3);
    pictures.push_back(std::move(p));
  }
  if (pictures.empty()) {
    fprintf(stderr, "export_feed: no 640x480 PNG frames in %s\n", dir.c_str());
    return 2;
  }

  char err[512];
  if (!exportOpen(&o, err, sizeof err)) {
    fprintf(stderr, "export_feed: %s\n", err);
    return 1;
  }
  std::vector<int16_t> tone(EXPORT_SAMPLES_PER_TICK * 2);
  double start = nowSeconds(), waited = 0;
  int n = (int)pictures.size();
  for (long t = 0; t < ticks; t++) {
    for (int i = 0; i < EXPORT_SAMPLES_PER_TICK; i++)
      tone[2 * i] = tone[2 * i + 1] = (int16_t)(3000 * sin((t * EXPORT_SAMPLES_PER_TICK + i) * 0.0575));
    long k = t % (2 * n);
    const uint16_t* p = pictures[k < n ? k : 2 * n - 1 - k].data();
    double before = nowSeconds();
    if (!exportTick(p, tone.data(), EXPORT_SAMPLES_PER_TICK, 1, (double)t / EXPORT_FPS)) {
      fprintf(stderr, "export_feed: the export failed at tick %ld\n", t);
      break;
    }
    waited += nowSeconds() - before;
  }
  double fed = nowSeconds() - start;
  bool ok = exportClose();
  double all = nowSeconds() - start;
  printf("%s%s scale %d: %ld frames (%d pictures) in %.2f s: %.0f frames/s, %.2fx real time; "
         "the caller waited %.0f%% of the time\n",
         o.lossless ? "lossless " : "", out, o.scale, ticks, n, all, ticks / all, ticks / all / EXPORT_FPS,
         100 * waited / fed);
  return ok ? 0 : 1;
}
