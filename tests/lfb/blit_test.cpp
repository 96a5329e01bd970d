#include <gtest/gtest.h>

#include <vector>

#include "lfb.h"

namespace {

const uint16_t kUntouched = 0xDEAD;

// A frame-buffer layout of exactly 1024 x 480, so that the sanitiser build
// catches any write past it.
struct Frame {
  std::vector<uint16_t> px = std::vector<uint16_t>(LFB_STRIDE * LFB_ROWS, kUntouched);
  uint16_t at(int x, int y) const { return px[y * LFB_STRIDE + x]; }
};

// A picture whose every pixel differs from its neighbours and from kUntouched.
std::vector<uint16_t> picture(int w, int h) {
  std::vector<uint16_t> p(w * h);
  for (int i = 0; i < w * h; i++) p[i] = (uint16_t)(i % 50000 + 1);
  return p;
}

// Checks that exactly columns [x0, x1) of rows [y0, y1) were written, pixel
// (x, y) with src[(y - y0) * stride + (x - x0) + skip].
void expectCopy(const Frame& f, const std::vector<uint16_t>& src, int x0, int x1, int y0, int y1, int stride) {
  for (int y = 0; y < LFB_ROWS; y++)
    for (int x = 0; x < LFB_STRIDE; x++) {
      bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
      uint16_t want = inside ? src[(y - y0) * stride + (x - x0)] : kUntouched;
      ASSERT_EQ(f.at(x, y), want) << "x " << x << " y " << y;
    }
}

TEST(LfbBlit, RectanglesOfTheShow) {
  struct Case {
    uint16_t x, y;
    int w, h;
  } cases[] = {{0, 150, 640, 114}, {80, 170, 480, 55}, {0, 0, 640, 480}, {1022, 479, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
    Frame f;
    std::vector<uint16_t> src = picture(c.w, c.h);
    lfbBlit(c.x, c.y, c.w, c.h, src.data(), f.px.data());
    expectCopy(f, src, c.x, c.x + c.w, c.y, c.y + c.h, c.w);
  }
}

TEST(LfbBlit, OddXLandsOneColumnLeft) {
  // x = 81, w = 6: pairs 40 .. 42, pixels 80 .. 85, source rows of six.
  Frame f;
  std::vector<uint16_t> src = picture(6, 3);
  lfbBlit(81, 10, 6, 3, src.data(), f.px.data());
  expectCopy(f, src, 80, 86, 10, 13, 6);

  // x = 81, w = 5: (81 + 5) / 2 - 40 = 3 pairs a row, so a 5-wide picture is
  // consumed as rows of six.
  Frame g;
  std::vector<uint16_t> src5 = picture(6, 3);
  lfbBlit(81, 10, 5, 3, src5.data(), g.px.data());
  expectCopy(g, src5, 80, 86, 10, 13, 6);
}

TEST(LfbBlit, EmptySizesWriteNothing) {
  std::vector<uint16_t> src = picture(64, 4);
  struct Case {
    uint16_t x;
    int w, h;
  } cases[] = {{0, 64, 0}, {0, 64, -3}, {10, 1, 4}, {10, 0, 4}, {10, -20, 4}, {11, 0, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " " << c.w << "x" << c.h);
    Frame f;
    lfbBlit(c.x, 5, c.w, c.h, src.data(), f.px.data());
    expectCopy(f, src, 0, 0, 0, 0, 1);
  }
}

TEST(LfbBlit, RectangleLeavingTheLayoutIsCut) {
  // Right edge: 100 wide at 1000 keeps 24 columns of each row, and each row
  // still starts 100 pixels further into the source.
  Frame f;
  std::vector<uint16_t> src = picture(100, 10);
  lfbBlit(1000, 20, 100, 10, src.data(), f.px.data());
  expectCopy(f, src, 1000, 1024, 20, 30, 100);

  // Bottom edge: rows 470 .. 479 of a 30-row picture.
  Frame g;
  std::vector<uint16_t> tall = picture(8, 30);
  lfbBlit(4, 470, 8, 30, tall.data(), g.px.data());
  expectCopy(g, tall, 4, 12, 470, 480, 8);

  // Wholly outside.
  Frame h;
  lfbBlit(65534, 0, 8, 2, tall.data(), h.px.data());
  lfbBlit(0, 480, 8, 2, tall.data(), h.px.data());
  lfbBlit(0, 65535, 8, 2, tall.data(), h.px.data());
  expectCopy(h, tall, 0, 0, 0, 0, 1);

  // A failed lock hands out no pointer.
  lfbBlit(0, 0, 8, 2, tall.data(), nullptr);
}

TEST(LfbFill, FillsThePairsOfTheRectangle) {
  Frame f;
  std::vector<uint16_t> red(20 * 4, 0xF800);
  lfbFill(3, 7, 20, 4, 0xABCDF800u, f.px.data());  // only the low 16 bits count; x 3 rounds to 2
  expectCopy(f, red, 2, 22, 7, 11, 20);

  Frame g;
  lfbFill(1020, 478, 40, 40, 0x001F, g.px.data());
  std::vector<uint16_t> blue(4 * 2, 0x001F);
  expectCopy(g, blue, 1020, 1024, 478, 480, 4);
}

TEST(LfbBlitWhereEqual, WritesOnlyPairsThatMatchTheReference) {
  Frame dst, ref;
  std::vector<uint16_t> src = picture(8, 2);
  // Reference matches pair 0 of row 0 whole, pair 1 of row 0 in one half
  // only, and pair 3 of row 1 whole.
  ref.px[5 * LFB_STRIDE + 10] = src[0];
  ref.px[5 * LFB_STRIDE + 11] = src[1];
  ref.px[5 * LFB_STRIDE + 12] = src[2];
  ref.px[6 * LFB_STRIDE + 16] = src[14];
  ref.px[6 * LFB_STRIDE + 17] = src[15];
  lfbBlitWhereEqual(10, 5, 8, 2, src.data(), dst.px.data(), ref.px.data());
  for (int y = 0; y < LFB_ROWS; y++)
    for (int x = 0; x < LFB_STRIDE; x++) {
      uint16_t want = kUntouched;
      if (y == 5 && (x == 10 || x == 11)) want = src[x - 10];
      if (y == 6 && (x == 16 || x == 17)) want = src[8 + x - 10];
      ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
    }
}

TEST(LfbCopyMasked, DropsRedInsideThePairRectangle) {
  Frame dst, src;
  for (uint16_t& p : src.px) p = 0xFFFF;
  src.px[101 * LFB_STRIDE + 4] = 0xF81F;  // magenta keeps only its blue
  // x 3 .. 9 covers pairs 1 .. 3, pixels 2 .. 7; rows 100 .. 102.
  lfbCopyMasked(3, 100, 9, 103, dst.px.data(), src.px.data());
  for (int y = 0; y < LFB_ROWS; y++)
    for (int x = 0; x < LFB_STRIDE; x++) {
      bool inside = x >= 2 && x < 8 && y >= 100 && y < 103;
      uint16_t want = !inside ? kUntouched : (x == 4 && y == 101) ? 0x001F : 0x07FF;
      ASSERT_EQ(dst.at(x, y), want) << x << "," << y;
    }

  // Corners outside the layout are cut to it.
  Frame all;
  lfbCopyMasked(-40, -3, 5000, 900, all.px.data(), src.px.data());
  EXPECT_EQ(all.at(0, 0), 0x07FF);
  EXPECT_EQ(all.at(1023, 479), 0x07FF);
}

}  // namespace
