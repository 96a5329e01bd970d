#include <cmath>
#include <cstdlib>
#include <cstring>

#include "filter.h"

// Running per-component sums along one row. Columns outside the row repeat
// its edge pixel, so a window that starts before column 0 holds pixel 0 once
// for every column it overhangs (likewise at the right edge). quotient maps a
// sum to sum / (2r + 1) when the caller could make the table, else is null.
static void blurRow(int64_t r, int32_t w, const uint16_t* in, uint16_t* out, const uint8_t* quotient) {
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

  const int64_t div = 2 * r + 1;
  for (int32_t x = 0; x < w; x++) {
    if (quotient) out[x] = (uint16_t)(quotient[sumR] << 11 | quotient[sumG] << 5 | quotient[sumB]);
    else out[x] = (uint16_t)((sumR / div) << 11 | (sumG / div) << 5 | (sumB / div));
    if (x - r >= 0 && x + r + 1 < w) {  // the window is inside the row: no edge to repeat
      uint16_t gone = in[x - r], come = in[x + r + 1];
      sumR += (come >> 11) - (gone >> 11);
      sumG += ((come >> 5) & 0x3F) - ((gone >> 5) & 0x3F);
      sumB += (come & 0x1F) - (gone & 0x1F);
    } else {
      add(at(x - r), -1);
      add(at(x + r + 1), 1);
    }
  }
}

uint16_t* imageBlur(int32_t r, int32_t w, int32_t h, const uint16_t* src, Image565* image) {
  uint16_t* block = imageAlloc(w, h, image);
  if (!block || w <= 0 || h <= 0 || !src) return block;
  if (r <= 0) {
    memcpy(block, src, (size_t)w * (size_t)h * sizeof(uint16_t));
    return block;
  }
  // Sums reach 63 * (2r + 1); for the radii the show uses a table of the
  // averages is small and saves three divisions a pixel.
  enum { kMaxTableRadius = 64 };
  uint8_t table[63 * (2 * kMaxTableRadius + 1) + 1];
  const uint8_t* quotient = nullptr;
  if (r <= kMaxTableRadius) {
    int32_t div = 2 * r + 1;
    for (int32_t sum = 0; sum <= 63 * div; sum++) table[sum] = (uint8_t)(sum / div);
    quotient = table;
  }
  for (int32_t y = 0; y < h; y++) blurRow(r, w, src + (size_t)y * w, block + (size_t)y * w, quotient);
  return block;
}

// True when every sum R + t + cx of a row lies in the binade of R (and R is
// well below 2^23, so the float grid there is finer than one pixel). Then the
// two float additions round t exactly as for any other R of that binade, and
// the row's source columns are the same for all of those rows.
static bool zoomRowInBinade(float rowBase, float tMin, float tMax, float cx, int* binade) {
  if (rowBase < 1.0f || rowBase >= 4194304.0f) return false;
  int e;
  frexpf(rowBase, &e);
  float lo = ldexpf(1.0f, e - 1), hi = ldexpf(1.0f, e);
  *binade = e;
  return rowBase + tMin - 1.0f >= lo && rowBase + tMax + cx + 1.0f < hi;
}

void imageZoom(float s, int32_t w, int32_t h, const uint16_t* src, uint16_t* dst) {
  if (w <= 0 || h <= 0 || !src || !dst) return;
  if (!(s >= 0.0f)) s = s < 0.0f ? 0.0f : 1.0f;  // NaN copies
  if (s > 1.0f) s = 1.0f;
  if (s == 1.0f) {  // every sum is exact: a plain copy
    if (dst != src) memcpy(dst, src, (size_t)w * (size_t)h * sizeof(uint16_t));
    return;
  }

  // Per pixel the source element is trunc((x - cx) * s + sy * w + cx) in
  // single precision. The column term t = (x - cx) * s is the same on every
  // row, and within one binade of sy * w so is the column it lands on: those
  // rows share a table of source columns. Rows with the same sy are copies of
  // the row before.
  enum { kStackColumns = 2048 };
  float stackTerms[kStackColumns];
  int32_t stackColumns[kStackColumns];
  float* columnTerm = stackTerms;
  int32_t* column = stackColumns;
  if (w > kStackColumns) {
    columnTerm = (float*)malloc((size_t)w * sizeof(float));
    column = (int32_t*)malloc((size_t)w * sizeof(int32_t));
    if (!columnTerm || !column) {
      free(columnTerm);
      free(column);
      return;
    }
  }
  const float cx = (float)(w / 2), cy = (float)(h / 2);
  float fx = 0.0f;
  for (int32_t x = 0; x < w; x++, fx += 1.0f) columnTerm[x] = (fx - cx) * s;
  const float tMin = columnTerm[0], tMax = columnTerm[w - 1];

  const int64_t last = (int64_t)w * h - 1;
  int tableBinade = 0;  // binade the column table was made for; 0: none
  int32_t prevSy = -1;
  float fy = 0.0f;
  for (int32_t y = 0; y < h; y++, fy += 1.0f) {
    int32_t sy = (int32_t)((fy - cy) * s + cy);
    uint16_t* out = dst + (size_t)y * w;
    if (sy == prevSy) {
      memcpy(out, out - w, (size_t)w * sizeof(uint16_t));
      continue;
    }
    prevSy = sy;
    int64_t rowStart = (int64_t)sy * w;
    float rowBase = (float)rowStart;
    int binade;
    if (zoomRowInBinade(rowBase, tMin, tMax, cx, &binade) && rowStart + w - 1 <= last) {
      if (binade != tableBinade) {
        for (int32_t x = 0; x < w; x++) {
          int64_t c = (int64_t)(columnTerm[x] + rowBase + cx) - rowStart;
          column[x] = (int32_t)(c < 0 ? 0 : c > w - 1 ? w - 1 : c);  // stays inside the row
        }
        tableBinade = binade;
      }
      const uint16_t* row = src + rowStart;
      for (int32_t x = 0; x < w; x++) out[x] = row[column[x]];
      continue;
    }
    for (int32_t x = 0; x < w; x++) {
      int64_t i = (int64_t)(columnTerm[x] + rowBase + cx);
      // Rounding may not step off the block; the range keeps it in.
      if (i < 0) i = 0;
      if (i > last) i = last;
      out[x] = src[i];
    }
  }
  if (columnTerm != stackTerms) {
    free(columnTerm);
    free(column);
  }
}
