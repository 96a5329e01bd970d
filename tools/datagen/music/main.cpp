// retrace-musicgen <path/TZL.xm>: writes the show's module and prints where
// each scene falls on it.
#include <chrono>
#include <cstdio>

#include "song.h"
#include "timeline.h"
#include "xm_write.h"

// Builds the module in memory, writes its bytes to the given path, then times the scenes from that
// same module rather than from the file. Exit status is 2 for wrong usage and 1 for a failed write
// or an unreached scene.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: retrace-musicgen <path/TZL.xm>\n");
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  XmModule module;
  songBuild(&module);
  std::vector<uint8_t> bytes = xmWrite(&module);
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) {
    std::fprintf(stderr, "retrace-musicgen: cannot write %s\n", argv[1]);
    return 1;
  }
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose flushes buffered bytes and can fail itself, so it stands left of && to run even after a
  // short write.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "retrace-musicgen: write failed: %s\n", argv[1]);
    return 1;
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();

  Timeline t = timelineFromModule(&module, 48000);
  SceneTimes s = timelineScenes(&t);
  std::printf("TZL.xm: %zu bytes, %zu orders, %zu patterns, %zu instruments, song %.2f s, made in %.0f ms\n",
              bytes.size(), module.order.size(), module.patterns.size(), module.instruments.size(), s.songEnd, ms);
  // The file is already on disk here; only the exit status reports the failure.
  if (!s.ok) {
    std::fprintf(stderr, "retrace-musicgen: the show never reaches %s\n", s.problem);
    return 1;
  }
  // Scenes count from 1, so index 8 is the last.
  for (int i = 1; i <= 8; i++) {
    std::printf("  scene %d: %7.2f .. %7.2f s  (%5.2f s)\n", i, s.start[i], s.end[i], s.end[i] - s.start[i]);
  }
  std::printf("  show: %.2f s\n", s.end[8]);
  return 0;
}
