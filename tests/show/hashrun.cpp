// The player with a tick observer that writes one line per shown 1/60 s tick:
// its number, a hash of the picture and a hash of the sound. Usage:
//   retrace-hashrun HASHFILE [player options]
#include <cstdio>
#include <cstring>

#include "clock.h"
#include "player.h"

static FILE* gOut;  // the hash file

static uint64_t fnv(const void* p, size_t n, uint64_t h = 1469598103934665603ull) {
  const unsigned char* b = (const unsigned char*)p;
  for (size_t i = 0; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

static void hashTick(void*, int64_t tick, const uint16_t* frame, const int16_t* audio, int frames) {
  fprintf(gOut, "%lld %016llx %016llx\n", (long long)tick, (unsigned long long)fnv(frame, 640 * 480 * 2),
          (unsigned long long)fnv(audio, (size_t)frames * 4));
}

int main(int argc, char** argv) {
  if (argc < 2 || !(gOut = fopen(argv[1], "w"))) {
    fprintf(stderr, "usage: retrace-hashrun HASHFILE [player options]\n");
    return 2;
  }
  clockSetTickObserver(hashTick, nullptr);
  argv[1] = argv[0];
  return playerMain(argc - 1, argv + 1);
}
