/*
 * Feeds fuzz bytes to tgaLoad, then touches the pixels by the requested size, as im.width and
 * im.height follow the file's header.
 */
#include "fuzz_input.h"
#include "image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzFile in;
  if (!fuzzFileFrom(data, size, 700, 500, &in)) return 0;
  Image565 im = {};
  tgaLoad(in.showPath, in.w, in.h, &im);
  int64_t n = in.w > 0 && in.h > 0 ? (int64_t)in.w * in.h : 0;
  volatile uint32_t sink = fuzzTouch(im.pixels, n);
  (void)sink;
  imageFree(&im);
  return 0;
}
