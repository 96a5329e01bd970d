// Shared by the loader fuzz targets: the first four bytes of an input pick
// the caller's picture size (negative and zero included), the rest is the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files.h"

struct FuzzFile {
  int32_t w, h;
  const char* showPath;  // as the show would spell it
};

// Writes the file part into a scratch data tree made on first use.
inline bool fuzzFileFrom(const uint8_t* data, size_t size, int32_t maxW, int32_t maxH, FuzzFile* out) {
  static std::string dir;
  if (dir.empty()) {
    char tmpl[] = "/tmp/retrace-lfb-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) return false;
    dir = tmpl;
    hostSetDataDir(dir.c_str());
  }
  if (size < 4) return false;
  out->w = (int32_t)((data[0] | data[1] << 8) % (maxW + 3)) - 2;
  out->h = (int32_t)((data[2] | data[3] << 8) % (maxH + 3)) - 2;
  out->showPath = "PIC.BIN";
  std::string path = dir + "/pic.bin";
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  if (size > 4) fwrite(data + 4, 1, size - 4, f);
  fclose(f);
  return true;
}

// Reads every pixel the loader promised, so the sanitiser sees a short block.
inline uint32_t fuzzTouch(const uint16_t* p, int64_t count) {
  uint32_t sum = 0;
  for (int64_t i = 0; i < count; i++) sum += p[i];
  return sum;
}
