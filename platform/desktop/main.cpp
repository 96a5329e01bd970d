// The program: playerMain, after one set-up of the C library that only a
// fresh start can make.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player.h"

// A video export's encoders keep large buffers: FFV1's worst-case packet
// alone is some 190 MB at 1280x960, zeroed by the codec library at the first
// frame, and each H.264 lane holds its own frames and look-ahead. In 4 kB
// pages that is tens of thousands of page faults at the start and as many
// pages for the kernel to free at the exit (a lossless stop took 55 ms, 25-30
// of them freeing pages; an H.264 one about 30); in transparent huge pages
// (2 MB) it is a few hundred. The C library's allocator asks for them only
// when its tunable says so, and it reads its tunables only as the program
// starts: an export starts once more with it set.
static void mainHugePagesForExport(int argc, char** argv) {
  bool record = false;
  for (int i = 1; i < argc; i++)
    if (!strcmp(argv[i], "--record")) record = true;
  const char* had = getenv("GLIBC_TUNABLES");
  if (!record || (had && strstr(had, "glibc.malloc.hugetlb"))) return;  // set already (or by the user)
  char tunables[1024];
  int n = snprintf(tunables, sizeof tunables, "%s%sglibc.malloc.hugetlb=1", had ? had : "", had && *had ? ":" : "");
  if (n < 0 || (size_t)n >= sizeof tunables || setenv("GLIBC_TUNABLES", tunables, 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not started again: go on as before, with the small pages.
  if (had)
    setenv("GLIBC_TUNABLES", had, 1);
  else
    unsetenv("GLIBC_TUNABLES");
}

int main(int argc, char** argv) {
  mainHugePagesForExport(argc, argv);
  return playerMain(argc, argv);
}
