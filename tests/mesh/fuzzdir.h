// A private data tree for the fuzz targets and their replay.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "files.h"
#include "glide.h"
#include "trig.h"

inline std::string& fuzzDir() {
  static std::string dir;
  return dir;
}

inline void fuzzDirRemove() {
  std::string cmd = "rm -rf '" + fuzzDir() + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", fuzzDir().c_str());
}

inline bool fuzzDirSetUp() {
  char tmpl[] = "/tmp/retrace-fuzz-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  fuzzDir() = tmpl;
  std::string sub = fuzzDir() + "/3dObjects";
  if (mkdir(sub.c_str(), 0700) != 0) abort();
  atexit(fuzzDirRemove);
  hostSetDataDir(fuzzDir().c_str());
  glideReset();
  trigTablesBuild();
  // The messages of broken files would drown the fuzzer's own output.
  if (!freopen("/dev/null", "w", stdout)) abort();
  return true;
}

inline bool fuzzDirWrite(const char* rel, const uint8_t* data, size_t size) {
  std::string path = fuzzDir() + "/" + rel;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  return true;
}
