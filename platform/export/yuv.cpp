#include "yuv.h"

#include <cstring>
#include <vector>

#include "pngsave.h"

extern "C" {
#include <libswscale/swscale.h>
}

// RGB565 to YUV, one entry per 565 value: converting a picture is then a
// lookup per sample.
static uint8_t gLut[3][65536];  // Y, U, V
static bool gLutMade;           // gLut holds the converter's values

bool videoYuvMakeTables(void) {
  if (gLutMade) return true;
  SwsContext* sws = sws_getContext(256, 256, AV_PIX_FMT_RGB24, 256, 256, AV_PIX_FMT_YUV444P,
                                   SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!sws) return false;
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  static uint8_t rgb[65536 * 3];
  for (int v = 0; v < 65536; v++) pngWiden565((uint16_t)v, &rgb[v * 3], &rgb[v * 3 + 1], &rgb[v * 3 + 2]);
  const uint8_t* in[1] = {rgb};
  int inStride[1] = {256 * 3};
  uint8_t* out[3] = {gLut[0], gLut[1], gLut[2]};
  int outStride[3] = {256, 256, 256};
  sws_scale(sws, in, inStride, 0, 256, out, outStride);
  sws_freeContext(sws);
  gLutMade = true;
  return true;
}

// One plane, w x h samples, through a colour table. step is samples per show
// pixel, doubled (2 x scale for luma, scale for the halved chroma).
static void videoYuvPlane(const uint16_t* front, int width, const uint8_t* lut, uint8_t* dst, int dstStride, int w,
                          int h, int step) {
  // Per thread: every lane's converter runs this at once.
  thread_local std::vector<int> columns;
  columns.resize((size_t)w);
  for (int x = 0; x < w; x++) columns[x] = x * 2 / step;
  int previous = -1;
  uint8_t* previousOut = nullptr;
  for (int y = 0; y < h; y++) {
    int source = y * 2 / step;
    uint8_t* out = dst + (size_t)y * dstStride;
    if (source == previous) {
      memcpy(out, previousOut, (size_t)w);
      continue;
    }
    const uint16_t* in = front + (size_t)source * width;
    if (step == 2) {  // one sample per show pixel
      for (int x = 0; x < w; x++) out[x] = lut[in[x]];
    } else if (step == 4) {  // two: the default scale's luma
      for (int x = 0; x < w / 2; x++) out[2 * x] = out[2 * x + 1] = lut[in[x]];
    } else {
      for (int x = 0; x < w; x++) out[x] = lut[in[columns[x]]];
    }
    previous = source;
    previousOut = out;
  }
}

void videoYuvFill(const uint16_t* front, int width, int height, int scale, uint8_t* const planes[3],
                  const int strides[3]) {
  int w = width * scale, h = height * scale;
  videoYuvPlane(front, width, gLut[0], planes[0], strides[0], w, h, 2 * scale);
  videoYuvPlane(front, width, gLut[1], planes[1], strides[1], w / 2, h / 2, scale);
  videoYuvPlane(front, width, gLut[2], planes[2], strides[2], w / 2, h / 2, scale);
}
