// The 256-colour reduction of the generator on small pictures: the chroma
// key must survive dithering in both directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "datagen.h"
#include "files.h"
#include "image.h"

namespace {

class Quantise : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/datagen_quantise_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(system(("mkdir -p " + dir_ + "/Graphics").c_str()), 0);
    hostSetDataDir(dir_.c_str());
  }
  void TearDown() override {
    hostSetDataDir(".");
    ASSERT_EQ(system(("rm -rf " + dir_).c_str()), 0);
  }
  std::string dir_;
};

// Lettering on black whose darkest pixels would fall onto RGB565 zero, the
// key, and which has more colours than a palette holds.
TEST_F(Quantise, KeyedPictureKeepsBackgroundBlackAndLetteringOffBlack) {
  const int w = 64, h = 32;
  Picture pic;
  ASSERT_TRUE(pictureAlloc(&pic, w, h));
  for (int y = 8; y < 24; ++y)
    for (int x = 4; x < 60; ++x) {
      float t = static_cast<float>(x - 4) / 56.0f, s = static_cast<float>(y - 8) / 16.0f;
      Vec3 c = v3(t, s * 0.5f, 1.0f - t);
      if (x < 12) c = v3(0.01f, 0.004f, 0.012f);  // darker than one RGB565 step
      pic.rgb[y * w + x] = c;
    }
  Output out = {dir_.c_str(), nullptr};
  ASSERT_TRUE(pictureSavePcx(&out, "Card", &pic, true));
  Image565 img = {0, 0, nullptr};
  ASSERT_TRUE(pcxLoad("Graphics\\Card.pcx", w, h, &img));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      bool drawn = y >= 8 && y < 24 && x >= 4 && x < 60;
      if (drawn)
        ASSERT_NE(img.pixels[y * w + x], 0) << x << "," << y;
      else
        ASSERT_EQ(img.pixels[y * w + x], 0) << x << "," << y;
    }
  imageFree(&img);
  pictureFree(&pic);
}

// Without the key, black may be used freely and nothing is lifted.
TEST_F(Quantise, UnkeyedPictureKeepsItsDarkPixels) {
  const int w = 32, h = 8;
  Picture pic;
  ASSERT_TRUE(pictureAlloc(&pic, w, h));
  for (int x = 16; x < w; ++x)
    for (int y = 0; y < h; ++y) pic.rgb[y * w + x] = v3(1.0f, 0.5f, 0.25f);
  Output out = {dir_.c_str(), nullptr};
  ASSERT_TRUE(pictureSavePcx(&out, "Plain", &pic, false));
  Image565 img = {0, 0, nullptr};
  ASSERT_TRUE(pcxLoad("Graphics\\Plain.pcx", w, h, &img));
  EXPECT_EQ(img.pixels[0], 0);
  EXPECT_EQ(img.pixels[w - 1], imageColorFromPalette(255, 128, 64));
  imageFree(&img);
  pictureFree(&pic);
}

// A slow gradient, far finer than the 32 levels of red and blue the show
// loads: every stretch of 8 columns must come out, on average, as bright as
// the picture asked, not stepped into bands 8 levels apart.
TEST_F(Quantise, SmoothGradientKeepsItsShadesAfterLoading) {
  const int w = 256, h = 16;
  Picture pic;
  ASSERT_TRUE(pictureAlloc(&pic, w, h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float t = static_cast<float>(x) / (w - 1);
      pic.rgb[y * w + x] = v3(0.10f + 0.06f * t, 0.12f + 0.05f * t, 0.30f + 0.12f * t);
    }
  Output out = {dir_.c_str(), nullptr};
  ASSERT_TRUE(pictureSavePcx(&out, "Sky", &pic, false));
  Image565 img = {0, 0, nullptr};
  ASSERT_TRUE(pcxLoad("Graphics\\Sky.pcx", w, h, &img));
  double worst = 0;
  for (int x0 = 0; x0 < w; x0 += 8) {
    double want[3] = {0, 0, 0}, got[3] = {0, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = x0; x < x0 + 8; ++x) {
        Vec3 c = pic.rgb[y * w + x];
        want[0] += c.x * 31.0, want[1] += c.y * 63.0, want[2] += c.z * 31.0;
        uint16_t p = img.pixels[y * w + x];
        got[0] += p >> 11, got[1] += (p >> 5) & 63, got[2] += p & 31;
      }
    for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(got[c] - want[c]) / (8.0 * h));
  }
  // in steps of the channel's own depth: a band is a whole step off
  EXPECT_LT(worst, 0.25);
  imageFree(&img);
  pictureFree(&pic);
}

}  // namespace
