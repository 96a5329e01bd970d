// The program: playerMain, after one set-up of the C library that only a
// fresh start can make.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "player.h"

// A lossless export's video encoder keeps a worst-case packet buffer of some
// 190 MB at 1280x960, which the codec library zeroes at the first frame. In
// 4 kB pages that is about 47,000 page faults at the start and as many pages
// for the kernel to free at the exit, 25-30 ms of every stop; transparent
// huge pages (2 MB) make it about a hundred. The C library's allocator asks
// for them only when its tunable says so, and it reads its tunables only as
// the program starts: a lossless export starts once more with it set.
static void mainHugePagesForLossless(int argc, char** argv) {
  bool lossless = false;
  for (int i = 1; i < argc; i++)
    if (!strcmp(argv[i], "--lossless")) lossless = true;
  const char* had = getenv("GLIBC_TUNABLES");
  if (!lossless || (had && strstr(had, "glibc.malloc.hugetlb"))) return;  // set already (or by the user)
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
  mainHugePagesForLossless(argc, argv);
  return playerMain(argc, argv);
}
