#include "yuv.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "pngsave.h"

extern "C" {
#include <libswscale/swscale.h>
}

// RGB565 to YUV, one entry per 565 value: Y in the low byte, then U, then V.
// One lookup gives a show pixel's three samples.
static uint32_t gYuv[65536];
static bool gYuvMade;  // gYuv holds the converter's values

bool videoYuvMakeTables(void) {
  if (gYuvMade) return true;
  SwsContext* sws = sws_getContext(256, 256, AV_PIX_FMT_RGB24, 256, 256, AV_PIX_FMT_YUV444P,
                                   SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
  if (!sws) return false;
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  std::vector<uint8_t> rgb(65536 * 3), yuv(65536 * 3);
  for (int v = 0; v < 65536; v++) pngWiden565((uint16_t)v, &rgb[v * 3], &rgb[v * 3 + 1], &rgb[v * 3 + 2]);
  const uint8_t* in[1] = {rgb.data()};
  int inStride[1] = {256 * 3};
  uint8_t* out[3] = {&yuv[0], &yuv[65536], &yuv[2 * 65536]};
  int outStride[3] = {256, 256, 256};
  sws_scale(sws, in, inStride, 0, 256, out, outStride);
  sws_freeContext(sws);
  for (int v = 0; v < 65536; v++)
    gYuv[v] = (uint32_t)yuv[v] | (uint32_t)yuv[65536 + v] << 8 | (uint32_t)yuv[2 * 65536 + v] << 16;
  gYuvMade = true;
  return true;
}

// The default record scale: each show pixel a 2x2 block of luma and one
// sample of each chroma plane. Two pixels at a time, their bytes put
// together in the order memory holds them (little-endian).
static void videoYuvDouble(const uint16_t* front, int width, int height, uint8_t* const planes[3],
                           const int strides[3]) {
  for (int y = 0; y < height; y++) {
    const uint16_t* in = front + (size_t)y * width;
    uint8_t* luma = planes[0] + (size_t)(2 * y) * strides[0];
    uint8_t* u = planes[1] + (size_t)y * strides[1];
    uint8_t* v = planes[2] + (size_t)y * strides[2];
    uint8_t* below = luma + strides[0];
    int x = 0;
    for (; x + 2 <= width; x += 2) {  // four luma bytes in each row, two of each chroma
      uint32_t t0 = gYuv[in[x]], t1 = gYuv[in[x + 1]];
      uint32_t four = ((t0 & 0xFF) | (t1 & 0xFF) << 16) * 0x0101;
      uint16_t cu = (uint16_t)((t0 >> 8 & 0xFF) | (t1 & 0xFF00));
      uint16_t cv = (uint16_t)((t0 >> 16 & 0xFF) | (t1 >> 8 & 0xFF00));
      memcpy(luma + 2 * x, &four, 4);
      memcpy(below + 2 * x, &four, 4);
      memcpy(u + x, &cu, 2);
      memcpy(v + x, &cv, 2);
    }
    for (; x < width; x++) {
      uint32_t t = gYuv[in[x]];
      luma[2 * x] = luma[2 * x + 1] = below[2 * x] = below[2 * x + 1] = (uint8_t)t;
      u[x] = (uint8_t)(t >> 8);
      v[x] = (uint8_t)(t >> 16);
    }
  }
}

#if defined(__x86_64__)
// As videoYuvDouble, eight show pixels at a time: their table entries
// gathered, each luma byte twice, the chroma bytes in a row of their own.
__attribute__((target("avx2"))) static void videoYuvDoubleAvx2(const uint16_t* front, int width, int height,
                                                               uint8_t* const planes[3], const int strides[3]) {
  // In each 128-bit half (four pixels): Y Y of each, then their four U, then four V.
  const __m256i split = _mm256_setr_epi8(0, 0, 4, 4, 8, 8, 12, 12, 1, 5, 9, 13, 2, 6, 10, 14, 0, 0, 4, 4, 8, 8, 12,
                                         12, 1, 5, 9, 13, 2, 6, 10, 14);
  for (int y = 0; y < height; y++) {
    const uint16_t* in = front + (size_t)y * width;
    uint8_t* luma = planes[0] + (size_t)(2 * y) * strides[0];
    uint8_t* u = planes[1] + (size_t)y * strides[1];
    uint8_t* v = planes[2] + (size_t)y * strides[2];
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      __m256i index = _mm256_cvtepu16_epi32(_mm_loadu_si128((const __m128i*)(in + x)));
      __m256i t = _mm256_i32gather_epi32((const int*)gYuv, index, 4);
      // Quadwords: luma of pixels 0-3, luma of 4-7, chroma of 0-3, chroma of 4-7.
      __m256i parts = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(t, split), _MM_SHUFFLE(3, 1, 2, 0));
      _mm_storeu_si128((__m128i*)(luma + 2 * x), _mm256_castsi256_si128(parts));
      __m128i chroma = _mm_shuffle_epi32(_mm256_extracti128_si256(parts, 1), _MM_SHUFFLE(3, 1, 2, 0));
      _mm_storel_epi64((__m128i*)(u + x), chroma);
      _mm_storel_epi64((__m128i*)(v + x), _mm_unpackhi_epi64(chroma, chroma));
    }
    for (; x < width; x++) {
      uint32_t t = gYuv[in[x]];
      uint16_t pair = (uint16_t)((t & 0xFF) * 0x0101);
      memcpy(luma + 2 * x, &pair, 2);
      u[x] = (uint8_t)(t >> 8);
      v[x] = (uint8_t)(t >> 16);
    }
    memcpy(luma + strides[0], luma, (size_t)width * 2);
  }
}
#endif

// Scale 1 (a frame drawn larger): a luma sample a pixel; the chroma of every
// second pixel of every second row.
static void videoYuvSame(const uint16_t* front, int width, int height, uint8_t* const planes[3],
                         const int strides[3]) {
  for (int y = 0; y < height; y++) {
    const uint16_t* in = front + (size_t)y * width;
    uint8_t* luma = planes[0] + (size_t)y * strides[0];
    if (y % 2 || y / 2 >= height / 2) {
      for (int x = 0; x < width; x++) luma[x] = (uint8_t)gYuv[in[x]];
      continue;
    }
    uint8_t* u = planes[1] + (size_t)(y / 2) * strides[1];
    uint8_t* v = planes[2] + (size_t)(y / 2) * strides[2];
    for (int x = 0; x < width / 2; x++) {
      uint32_t t = gYuv[in[2 * x]];
      luma[2 * x] = (uint8_t)t;
      luma[2 * x + 1] = (uint8_t)gYuv[in[2 * x + 1]];
      u[x] = (uint8_t)(t >> 8);
      v[x] = (uint8_t)(t >> 16);
    }
    if (width % 2) luma[width - 1] = (uint8_t)gYuv[in[width - 1]];
  }
}

// Any scale: one plane, w x h samples, the table's byte at `shift`. step is
// samples per show pixel, doubled (2 x scale for luma, scale for the halved
// chroma).
static void videoYuvPlane(const uint16_t* front, int width, int shift, uint8_t* dst, int dstStride, int w, int h,
                          int step) {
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
    for (int x = 0; x < w; x++) out[x] = (uint8_t)(gYuv[in[columns[x]]] >> shift);
    previous = source;
    previousOut = out;
  }
}

// 1: the processor gathers (AVX2), 0: not, or RETRACE_NO_AVX2 is set (so
// that the plain loops can be run and tested on one that does); -1: not asked yet.
static int gYuvVector = -1;

void videoYuvFill(const uint16_t* front, int width, int height, int scale, uint8_t* const planes[3],
                  const int strides[3]) {
#if defined(__x86_64__)
  if (gYuvVector < 0) gYuvVector = __builtin_cpu_supports("avx2") && !getenv("RETRACE_NO_AVX2") ? 1 : 0;
  if (scale == 2 && gYuvVector) return videoYuvDoubleAvx2(front, width, height, planes, strides);
#endif
  if (scale == 2) return videoYuvDouble(front, width, height, planes, strides);
  if (scale == 1) return videoYuvSame(front, width, height, planes, strides);
  int w = width * scale, h = height * scale;
  for (int i = 0; i < 3; i++)
    videoYuvPlane(front, width, 8 * i, planes[i], strides[i], i ? w / 2 : w, i ? h / 2 : h, i ? scale : 2 * scale);
}
