#include <cstdlib>
#include <cstring>

#include "filter.h"

// Running per-component sums along one row. Columns outside the row repeat
// its edge pixel, so a window that starts before column 0 holds pixel 0 once
// for every column it overhangs (likewise at the right edge).
static void blurRow(int64_t r, int32_t w, const uint16_t* in, uint16_t* out) {
  int64_t sumR = 0, sumG = 0, sumB = 0;
  auto add = [&](uint16_t p, int64_t times) {
    sumR += (p >> 11) * times;
    sumG += ((p >> 5) & 0x3F) * times;
    sumB += (p & 0x1F) * times;
  };
  auto at = [&](int64_t c) { return in[c < 0 ? 0 : (c >= w ? w - 1 : c)]; };

  // Window of column 0: columns -r .. r.
  add(in[0], r + 1);
  int64_t inside = r < w - 1 ? r : w - 1;
  for (int64_t c = 1; c <= inside; c++) add(in[c], 1);
  if (r > w - 1) add(in[w - 1], r - (w - 1));

  int64_t div = 2 * r + 1;
  for (int32_t x = 0; x < w; x++) {
    out[x] = (uint16_t)((sumR / div) << 11 | (sumG / div) << 5 | (sumB / div));
    add(at(x - r), -1);
    add(at(x + r + 1), 1);
  }
}

uint16_t* imageBlur(int32_t r, int32_t w, int32_t h, const uint16_t* src, Image565* image) {
  uint16_t* block = imageAlloc(w, h, image);
  if (w <= 0 || h <= 0 || !src) return block;
  if (r <= 0) {
    memcpy(block, src, (size_t)w * (size_t)h * sizeof(uint16_t));
    return block;
  }
  for (int32_t y = 0; y < h; y++) blurRow(r, w, src + (size_t)y * w, block + (size_t)y * w);
  return block;
}

void imageZoom(float s, int32_t w, int32_t h, const uint16_t* src, uint16_t* dst) {
  if (w <= 0 || h <= 0 || !src || !dst) return;
  if (!(s >= 0.0f)) s = s < 0.0f ? 0.0f : 1.0f;  // NaN copies
  if (s > 1.0f) s = 1.0f;

  // The column term (x - cx) * s is the same on every row; keep it so the
  // per-pixel work is two additions, a truncation and a load. The additions
  // run in the same order and precision as the whole expression would.
  enum { kStackColumns = 2048 };
  float stackTerms[kStackColumns];
  float* columnTerm = w <= kStackColumns ? stackTerms : (float*)malloc((size_t)w * sizeof(float));
  if (!columnTerm) return;
  const float cx = (float)(w / 2), cy = (float)(h / 2);
  float fx = 0.0f;
  for (int32_t x = 0; x < w; x++, fx += 1.0f) columnTerm[x] = (fx - cx) * s;

  const int64_t last = (int64_t)w * h - 1;
  float fy = 0.0f;
  for (int32_t y = 0; y < h; y++, fy += 1.0f) {
    int32_t sy = (int32_t)((fy - cy) * s + cy);
    float rowBase = (float)((int64_t)sy * w);
    uint16_t* out = dst + (size_t)y * w;
    for (int32_t x = 0; x < w; x++) {
      int64_t i = (int64_t)(columnTerm[x] + rowBase + cx);
      // Rounding may not step off the block; the range keeps it in.
      if (i < 0) i = 0;
      if (i > last) i = last;
      out[x] = src[i];
    }
  }
  if (columnTerm != stackTerms) free(columnTerm);
}
