#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "filter.h"

namespace {

std::vector<uint16_t> noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> p(w * h);
  for (uint16_t& v : p) v = (uint16_t)rng();
  return p;
}

std::vector<uint16_t> blurred(int r, int w, int h, const std::vector<uint16_t>& src) {
  Image565 im = {};
  imageBlur(r, w, h, src.data(), &im);
  std::vector<uint16_t> out(im.pixels, im.pixels + w * h);
  imageFree(&im);
  return out;
}

// The blur as a plain sum over each window, for comparison with the running
// sums of the filter.
std::vector<uint16_t> windowBlur(int r, int w, int h, const std::vector<uint16_t>& src) {
  std::vector<uint16_t> out(w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      long sr = 0, sg = 0, sb = 0;
      for (int k = -r; k <= r; k++) {
        int c = std::min(std::max(x + k, 0), w - 1);
        uint16_t p = src[y * w + c];
        sr += p >> 11;
        sg += (p >> 5) & 63;
        sb += p & 31;
      }
      long n = 2 * r + 1;
      out[y * w + x] = (uint16_t)((sr / n) << 11 | (sg / n) << 5 | (sb / n));
    }
  return out;
}

TEST(ImageBlur, WorkedRowAndEdgeRepetition) {
  // Red values 0, 0, 31, 0 at radius 1 average to 0, 10, 10, 10: the last
  // window is 31 + 0 + 0 (the edge pixel twice).
  EXPECT_EQ(blurred(1, 4, 1, {0, 0, 0xF800, 0}), (std::vector<uint16_t>{0, 0x5000, 0x5000, 0x5000}));
  // Edge pixel repeated at the left: 63 green, 63, 0 -> 42, then 21, 0...
  EXPECT_EQ(blurred(1, 3, 1, {0x07E0, 0, 0}), (std::vector<uint16_t>{42 << 5, 21 << 5, 0}));
  // Rows never mix: a white row over a black one stays so at any radius.
  std::vector<uint16_t> two = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0, 0};
  EXPECT_EQ(blurred(5, 4, 2, two), two);
}

TEST(ImageBlur, RadiusZeroOrNegativeCopies) {
  std::vector<uint16_t> src = noise(640, 3, 1);
  EXPECT_EQ(blurred(0, 640, 3, src), src);
  EXPECT_EQ(blurred(-4, 640, 3, src), src);
}

TEST(ImageBlur, MatchesWindowSumsAtEveryRadius) {
  // Title-card widths with the show's radii, radii wider than the row, and
  // one past the table of averages.
  for (int w : {480, 7, 2, 1}) {
    std::vector<uint16_t> src = noise(w, 3, (unsigned)w);
    for (int r : {1, 2, 7, 15, 40, 100}) {
      SCOPED_TRACE(testing::Message() << "w " << w << " r " << r);
      ASSERT_EQ(blurred(r, w, 3, src), windowBlur(r, w, 3, src));
    }
  }
}

TEST(ImageBlur, StoresNewBlockWithoutReleasingTheOld) {
  std::vector<uint16_t> src = noise(4, 1, 2), keep(4, 0x1234);
  Image565 im = {0, 0, keep.data()};
  uint16_t* p = imageBlur(1, 4, 1, src.data(), &im);
  EXPECT_EQ(im.pixels, p);
  EXPECT_NE(p, keep.data());
  EXPECT_EQ(keep[0], 0x1234);
  imageFree(&im);
}

std::vector<uint16_t> zoomed(float s, int w, int h, const std::vector<uint16_t>& src) {
  std::vector<uint16_t> dst(w * h, 0xDEAD);
  imageZoom(s, w, h, src.data(), dst.data());
  return dst;
}

TEST(ImageZoom, ScaleOneCopiesScaleZeroTakesTheCentre) {
  const int w = 640, h = 280;
  std::vector<uint16_t> src = noise(w, h, 3);
  EXPECT_EQ(zoomed(1.0f, w, h, src), src);
  EXPECT_EQ(zoomed(0.0f, w, h, src), std::vector<uint16_t>(w * h, src[140 * w + 320]));
}

TEST(ImageZoom, HalfShowsTheMiddleAtTwiceTheSize) {
  // Pixel value = x + 1000 * y, so each output names its source.
  const int w = 16, h = 8;
  std::vector<uint16_t> src(w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) src[y * w + x] = (uint16_t)(x + 1000 * y);
  std::vector<uint16_t> out = zoomed(0.5f, w, h, src);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int sx = (int)((x - 8) * 0.5f + 8), sy = (int)((y - 4) * 0.5f + 4);
      ASSERT_EQ(out[y * w + x], src[sy * w + sx]) << x << "," << y;
      ASSERT_GE(sx, 4);
      ASSERT_LT(sx, 12);
    }
}

// Every pixel as the whole expression in single precision, truncated.
std::vector<uint16_t> zoomedPixelByPixel(float s, int w, int h, const std::vector<uint16_t>& src) {
  std::vector<uint16_t> dst(w * h);
  const float cx = (float)(w / 2), cy = (float)(h / 2);
  for (float y = 0; y < (float)h; y += 1.0f) {
    int sy = (int)((y - cy) * s + cy);
    for (float x = 0; x < (float)w; x += 1.0f) {
      int i = (int)((x - cx) * s + (float)(sy * w) + cx);
      dst[(int)y * w + (int)x] = src[i];
    }
  }
  return dst;
}

TEST(ImageZoom, SameAsTheWholeExpressionAtEveryPixel) {
  // The filter reuses column tables across rows; the float rounding of the
  // sum must still come out as it would pixel by pixel.
  struct Size {
    int w, h;
  } sizes[] = {{640, 280}, {640, 480}, {33, 17}, {2, 2}};
  for (const Size& z : sizes) {
    std::vector<uint16_t> src = noise(z.w, z.h, 6);
    for (float s : {0.0f, 0.001f, 0.1f, 0.3333f, 0.5f, 0.61803f, 0.77f, 0.9f, 0.99f, 0.9999f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << z.w << "x" << z.h << " s " << s);
      ASSERT_EQ(zoomed(s, z.w, z.h, src), zoomedPixelByPixel(s, z.w, z.h, src));
    }
  }
}

TEST(ImageZoom, FactorsOutsideZeroToOneAreClamped) {
  const int w = 64, h = 32;
  std::vector<uint16_t> src = noise(w, h, 4);
  EXPECT_EQ(zoomed(1.5f, w, h, src), src);
  EXPECT_EQ(zoomed(100.0f, w, h, src), src);
  EXPECT_EQ(zoomed(-0.25f, w, h, src), zoomed(0.0f, w, h, src));
  EXPECT_EQ(zoomed(std::nanf(""), w, h, src), src);
  // Every factor in between reads inside the picture (the sanitiser build
  // checks the reads); odd sizes move the centre off the middle.
  for (float s = 0.0f; s <= 1.0f; s += 0.0137f) zoomed(s, 33, 17, noise(33, 17, 5));
}

}  // namespace
