/*
 * Feeds fuzz bytes to pcxLoad as a file, then touches both halves of its double-size pixel block
 * before freeing it.
 */
#include "fuzz_input.h"
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile in;
  if (!fuzzFileFrom(data, size, 700, 500, &in)) return 0;
  Image565 im = {};
  pcxLoad(in.showPath, in.w, in.h, &im);
  int64_t n = in.w > 0 && in.h > 0 ? (int64_t)in.w * in.h : 0;
  volatile uint32_t sink = fuzzTouch(im.pixels, 2 * n);  // picture and spare room
  (void)sink;
  imageFree(&im);
  return 0;
}
