// The H.264 picture's colour conversion against FFmpeg's converter run on the
// whole picture, scaled up first: every luma sample, and every chroma sample
// as the 4:4:4 colour at its top-left luma sample.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "yuv.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace {

// width x height pixels holding every 565 value in turn from `first`, in an
// order that puts unlike neighbours side by side.
std::vector<uint16_t> allColours(int width, int height, uint32_t first) {
  std::vector<uint16_t> p((size_t)width * height);
  for (size_t i = 0; i < p.size(); i++) p[i] = (uint16_t)((first + i * 40503u) & 0xFFFF);
  return p;
}

// The scaled picture in 4:4:4, by the converter itself: planes of w x h.
void referenceYuv444(const std::vector<uint16_t>& p, int width, int height, int scale, std::vector<uint8_t> out[3]) {
  int w = width * scale, h = height * scale;
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint16_t v = p[(size_t)(y / scale) * width + x / scale];
      uint8_t* o = &rgb[((size_t)y * w + x) * 3];
      unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
      o[0] = (uint8_t)(r << 3 | r >> 2);
      o[1] = (uint8_t)(g << 2 | g >> 4);
      o[2] = (uint8_t)(b << 3 | b >> 2);
    }
  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV444P, SWS_POINT | SWS_ACCURATE_RND,
                                   nullptr, nullptr, nullptr);
  ASSERT_NE(sws, nullptr);
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  const uint8_t* in[1] = {rgb.data()};
  int inStride[1] = {w * 3};
  uint8_t* planes[3];
  int strides[3] = {w, w, w};
  for (int i = 0; i < 3; i++) {
    out[i].assign((size_t)w * h, 0);
    planes[i] = out[i].data();
  }
  sws_scale(sws, in, inStride, 0, h, planes, strides);
  sws_freeContext(sws);
}

TEST(VideoYuv, EverySampleIsTheConvertersColourOfItsShowPixel) {
  ASSERT_TRUE(videoYuvMakeTables());
  const struct {
    int width, height, scale;
    uint32_t first;
  } cases[] = {
      {256, 256, 1, 0},   // every value once, each sample its own pixel
      {256, 256, 2, 7},   // the default: each pixel a 2x2 block, chroma one a pixel
      {128, 96, 3, 11},   // odd scale: chroma samples straddle pixels
      {64, 48, 4, 5},
      {130, 34, 2, 9},    // rows not a multiple of any vector
      {66, 18, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at scale " << c.scale);
    std::vector<uint16_t> p = allColours(c.width, c.height, c.first);
    std::vector<uint8_t> want[3];
    referenceYuv444(p, c.width, c.height, c.scale, want);
    int w = c.width * c.scale, h = c.height * c.scale;
    // Rows padded as an encoder's frame pads them; the padding stays untouched.
    const int pad = 40;
    const int strides[3] = {w + pad, w / 2 + pad, w / 2 + pad};
    const int rows[3] = {h, h / 2, h / 2};
    std::vector<uint8_t> got[3];
    uint8_t* planes[3];
    for (int i = 0; i < 3; i++) {
      got[i].assign((size_t)strides[i] * rows[i], 0xA5);
      planes[i] = got[i].data();
    }
    videoYuvFill(p.data(), c.width, c.height, c.scale, planes, strides);
    int wrong[3] = {0, 0, 0}, padding = 0;
    for (int i = 0; i < 3; i++) {
      int cw = i ? w / 2 : w, sub = i ? 2 : 1;
      for (int y = 0; y < rows[i]; y++) {
        const uint8_t* row = &got[i][(size_t)y * strides[i]];
        for (int x = 0; x < cw; x++) wrong[i] += row[x] != want[i][(size_t)(y * sub) * w + x * sub];
        for (int x = cw; x < strides[i]; x++) padding += row[x] != 0xA5;
      }
    }
    EXPECT_EQ(wrong[0], 0) << "luma samples";
    EXPECT_EQ(wrong[1], 0) << "U samples";
    EXPECT_EQ(wrong[2], 0) << "V samples";
    EXPECT_EQ(padding, 0) << "bytes written past a row";
  }
}

}  // namespace
