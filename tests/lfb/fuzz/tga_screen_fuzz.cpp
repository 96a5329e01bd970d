#include "fuzz_input.h"
#include "glide.h"
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    glideReset();
    ready = true;
  }
  FuzzFile in;
  // Sizes past the 1024 x 480 layout on both axes.
  if (!fuzzFileFrom(data, size, 1100, 520, &in)) return 0;
  tgaLoadToScreen(in.showPath, in.w, in.h);
  return 0;
}
