// Frame-buffer copies. Pairs are moved through memcpy into 32-bit words so
// that the 16-bit buffers are never read through a 32-bit pointer.
#include <cstring>

#include "glide.h"
#include "lfb.h"

// The pair columns and rows of a copy at (x, y) of a w x h picture, with the
// part inside the frame-buffer layout.
struct LfbSpan {
  int64_t firstPair;  // x / 2
  int64_t pairsPerRow;  // pairs the source gives each row (may be <= 0: nothing)
  int64_t shownPairs;  // of those, inside the 512 pairs of a row
  int64_t firstRow;
  int64_t endRow;  // exclusive, at most 480
};

// False when nothing of the rectangle is written.
static bool lfbSpanOf(uint16_t x, uint16_t y, int32_t w, int32_t h, LfbSpan* span) {
  span->firstPair = x / 2;
  span->pairsPerRow = ((int64_t)x + w) / 2 - span->firstPair;
  int64_t endPair = span->firstPair + span->pairsPerRow;
  if (endPair > LFB_PAIRS) endPair = LFB_PAIRS;
  span->shownPairs = endPair - span->firstPair;
  span->firstRow = y;
  span->endRow = (int64_t)y + h;
  if (span->endRow > LFB_ROWS) span->endRow = LFB_ROWS;
  return span->pairsPerRow > 0 && span->shownPairs > 0 && span->firstRow < span->endRow;
}

static inline uint32_t pairAt(const uint16_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

void lfbBlit(uint16_t x, uint16_t y, int32_t w, int32_t h, const uint16_t* src, void* dst) {
  LfbSpan s;
  if (!src || !dst || !lfbSpanOf(x, y, w, h, &s)) return;
  uint16_t* out = (uint16_t*)dst;
  const uint16_t* in = src;
  size_t bytes = (size_t)s.shownPairs * 4;
  for (int64_t row = s.firstRow; row < s.endRow; row++) {
    memcpy(out + row * LFB_STRIDE + 2 * s.firstPair, in, bytes);
    in += 2 * s.pairsPerRow;  // the source row is consumed whole, cut or not
  }
}

void lfbBlitWhereEqual(uint16_t x, uint16_t y, int32_t w, int32_t h, const uint16_t* src, void* dst,
                       const void* ref) {
  LfbSpan s;
  if (!src || !dst || !ref || !lfbSpanOf(x, y, w, h, &s)) return;
  uint16_t* out = (uint16_t*)dst;
  const uint16_t* against = (const uint16_t*)ref;
  const uint16_t* in = src;
  for (int64_t row = s.firstRow; row < s.endRow; row++) {
    int64_t base = row * LFB_STRIDE + 2 * s.firstPair;
    for (int64_t k = 0; k < s.shownPairs; k++) {
      uint32_t pair = pairAt(in + 2 * k);
      if (pairAt(against + base + 2 * k) == pair) memcpy(out + base + 2 * k, &pair, sizeof pair);
    }
    in += 2 * s.pairsPerRow;
  }
}

void lfbFill(uint16_t x, uint16_t y, int32_t w, int32_t h, uint32_t colour, void* dst) {
  LfbSpan s;
  if (!dst || !lfbSpanOf(x, y, w, h, &s)) return;
  uint16_t* out = (uint16_t*)dst;
  uint16_t c = (uint16_t)(colour & 0xFFFF);
  // Fill the first row, then copy it down: block moves beat a store loop.
  uint16_t* first = out + s.firstRow * LFB_STRIDE + 2 * s.firstPair;
  for (int64_t k = 0; k < 2 * s.shownPairs; k++) first[k] = c;
  size_t bytes = (size_t)s.shownPairs * 4;
  for (int64_t row = s.firstRow + 1; row < s.endRow; row++) memcpy(first + (row - s.firstRow) * LFB_STRIDE, first, bytes);
}

void lfbCopyMasked(int32_t x0, int32_t y0, int32_t x1, int32_t y1, void* dst, const void* src) {
  grLfbConstantAlpha(0);
  if (!dst || !src) return;
  int64_t firstPair = x0 / 2, endPair = x1 / 2;
  if (firstPair < 0) firstPair = 0;
  if (endPair > LFB_PAIRS) endPair = LFB_PAIRS;
  int64_t firstRow = y0 < 0 ? 0 : y0, endRow = y1 > LFB_ROWS ? LFB_ROWS : y1;
  uint16_t* out = (uint16_t*)dst;
  const uint16_t* in = (const uint16_t*)src;
  for (int64_t row = firstRow; row < endRow; row++) {
    for (int64_t k = firstPair; k < endPair; k++) {
      int64_t at = row * LFB_STRIDE + 2 * k;
      uint32_t pair = pairAt(in + at) & 0x07FF07FFu;  // drop both pixels' red
      memcpy(out + at, &pair, sizeof pair);
    }
  }
}

// Component 0-255 to a field of top + 1 levels, through a single-precision 1/255.
static uint16_t pixelField(float v, float top) {
  if (!(v > 0.0f)) v = 0.0f;  // also catches NaN
  if (v > 255.0f) v = 255.0f;
  float scaled = v * 0.003921569f;
  return (uint16_t)(scaled * top);
}

void lfbPutPixel(int32_t x, int32_t y, float r, float g, float b) {
  if (x < 0 || x >= LFB_STRIDE || y < 0 || y >= LFB_ROWS) return;
  uint16_t pixel = (uint16_t)(pixelField(r, 31.0f) << 11 | pixelField(g, 63.0f) << 5 | pixelField(b, 31.0f));
  GrLfbInfo_t info = {};
  info.size = sizeof info;
  // Pixel pipeline off: the pixel is stored as it is, unblended and unkeyed.
  if (!grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE, &info))
    return;
  if (info.lfbPtr) ((uint16_t*)info.lfbPtr)[(size_t)y * LFB_STRIDE + x] = pixel;
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
}
