// The presets, lfbPutPixel and the screen loader against the software board:
// the state each leaves, and what a frame-buffer write then does.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "glide.h"
#include "image.h"
#include "lfb.h"
#include "presets.h"
#include "testdata.h"

namespace {

class Board : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    glideReset();
    glideSetDither(FXFALSE);  // exact expectations; blending is what is tested
  }
  void TearDown() override {
    glideSetDither(FXTRUE);
    DataDirTest::TearDown();
  }
  static GlideState state() {
    GlideState s;
    glideGetState(&s);
    return s;
  }
  // The lock the scenes take around their copies (pipeline on), or the raw one.
  static uint16_t* lockBack(FxBool pipeline) {
    GrLfbInfo_t info = {};
    info.size = sizeof info;
    EXPECT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                          pipeline, &info));
    return (uint16_t*)info.lfbPtr;
  }
  static void unlockBack() { grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER); }
  static void paintBack(uint16_t colour) {
    lfbFill(0, 0, 640, 480, colour, lockBack(FXFALSE));
    unlockBack();
  }
  // Copies a picture through the pixel pipeline, as the scenes do.
  static void blitThroughPipeline(uint16_t x, uint16_t y, int w, int h, const std::vector<uint16_t>& pic) {
    lfbBlit(x, y, w, h, pic.data(), lockBack(FXTRUE));
    unlockBack();
  }
  static uint16_t back(int x, int y) { return glideBackBuffer()[y * GLIDE_WIDTH + x]; }
};

TEST_F(Board, PresetsLeaveTheirState) {
  blendAddAlpha();
  GlideState s = state();
  EXPECT_EQ((std::vector<int>{s.blendRgbSf, s.blendRgbDf, s.blendAlphaSf, s.blendAlphaDf}),
            (std::vector<int>{GR_BLEND_ONE, GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO}));

  blendMultiply();
  s = state();
  EXPECT_EQ((std::vector<int>{s.blendRgbSf, s.blendRgbDf, s.blendAlphaSf, s.blendAlphaDf}),
            (std::vector<int>{GR_BLEND_ZERO, GR_BLEND_SRC_COLOR, GR_BLEND_ONE, GR_BLEND_ZERO}));

  chromaKeyOn(0x12345678);
  s = state();
  EXPECT_EQ(s.chromakeyMode, GR_CHROMAKEY_ENABLE);
  EXPECT_EQ(s.chromakeyValue, 0x12345678u);

  // The last call wins: translucency replaces the multiply blend.
  lfbSetTranslucency(77);
  s = state();
  EXPECT_EQ(s.lfbConstantAlpha, 77);
  EXPECT_EQ((std::vector<int>{s.alphaFunction, s.alphaFactor, s.alphaLocal, s.alphaOther, s.alphaInvert}),
            (std::vector<int>{GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                              GR_COMBINE_OTHER_CONSTANT, FXFALSE}));
  EXPECT_EQ((std::vector<int>{s.blendRgbSf, s.blendRgbDf, s.blendAlphaSf, s.blendAlphaDf}),
            (std::vector<int>{GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO}));

  depthTextureDefaults();
  s = state();
  EXPECT_EQ(s.depthMode, GR_DEPTHBUFFER_WBUFFER);
  EXPECT_EQ(s.depthFunction, GR_CMP_GREATER);
  EXPECT_EQ((std::vector<int>{s.colorFunction, s.colorFactor, s.colorLocal, s.colorOther, s.colorInvert}),
            (std::vector<int>{GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED,
                              GR_COMBINE_OTHER_TEXTURE, FXFALSE}));
  // The other presets' state stays.
  EXPECT_EQ(s.chromakeyMode, GR_CHROMAKEY_ENABLE);
  EXPECT_EQ(s.lfbConstantAlpha, 77);
}

TEST_F(Board, TranslucencyLevelIsHeldToByteRange) {
  struct Case {
    int level, alpha;
  } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {255, 255}, {256, 255}, {300, 255}, {-2147483647 - 1, 0}};
  for (const Case& c : cases) {
    lfbSetTranslucency(c.level);
    EXPECT_EQ(state().lfbConstantAlpha, c.alpha) << c.level;
  }
}

// Field-wise distance of two RGB565 pixels, at most 1 in each field.
void expectNear565(uint16_t got, int r, int g, int b) {
  EXPECT_NEAR(got >> 11, r, 1) << std::hex << got;
  EXPECT_NEAR((got >> 5) & 63, g, 1) << std::hex << got;
  EXPECT_NEAR(got & 31, b, 1) << std::hex << got;
}

TEST_F(Board, CrossFadeOfACopiedPicture) {
  // Red picture over a blue screen: new = red * level / 255 + blue * (255 - level) / 255.
  std::vector<uint16_t> red(64 * 4, 0xF800);
  for (int level : {0, 25, 128, 255}) {
    SCOPED_TRACE(level);
    paintBack(0x001F);
    lfbSetTranslucency(level);
    blitThroughPipeline(100, 200, 64, 4, red);
    expectNear565(back(100, 200), 31 * level / 255, 0, 31 * (255 - level) / 255);
    expectNear565(back(163, 203), 31 * level / 255, 0, 31 * (255 - level) / 255);
    EXPECT_EQ(back(99, 200), 0x001F);
    EXPECT_EQ(back(164, 200), 0x001F);
    if (level == 0) {
      for (int y = 0; y < GLIDE_HEIGHT; y++)
        for (int x = 0; x < GLIDE_WIDTH; x++) ASSERT_EQ(back(x, y), 0x001F);
    }
    if (level == 255) {
      EXPECT_EQ(back(120, 201), 0xF800);
    }
  }
}

TEST_F(Board, ChromaKeyDropsTheBlackBackground) {
  // A picture with a black background and a white square in it, over a green
  // screen: only the square changes the screen.
  const int w = 32, h = 16;
  std::vector<uint16_t> pic(w * h, 0);
  for (int y = 4; y < 8; y++)
    for (int x = 10; x < 14; x++) pic[y * w + x] = 0xFFFF;
  paintBack(0x07E0);
  lfbSetTranslucency(255);
  chromaKeyOn(0);
  blitThroughPipeline(200, 150, w, h, pic);
  for (int y = 140; y < 180; y++)
    for (int x = 190; x < 250; x++) {
      bool square = x >= 210 && x < 214 && y >= 154 && y < 158;
      ASSERT_EQ(back(x, y), square ? 0xFFFF : 0x07E0) << x << "," << y;
    }
}

TEST_F(Board, PutPixelBypassesBlendAndKey) {
  // A state that would hide every pipeline write: level 0 and black keyed out.
  paintBack(0x1234);
  lfbSetTranslucency(0);
  chromaKeyOn(0);
  struct Case {
    int x, y;
    float r, g, b;
    uint16_t want;
  } cases[] = {
      {0, 0, 255, 255, 255, 0xFFFF},
      {639, 479, 0, 0, 0, 0x0000},
      {10, 100, 128, 128, 128, 0x7BEF},
      {11, 100, 255, 0, 0, 0xF800},
      {12, 100, 300, -20, 1e9f, 0xF81F},  // held to 0-255
  };
  for (const Case& c : cases) {
    lfbPutPixel(c.x, c.y, c.r, c.g, c.b);
    EXPECT_EQ(back(c.x, c.y), c.want) << c.x << "," << c.y;
  }
  EXPECT_EQ(back(13, 100), 0x1234);
  // Outside the layout: nothing written, nothing else disturbed.
  for (int x : {-1, 1024, 5000}) lfbPutPixel(x, 10, 255, 255, 255);
  for (int y : {-1, 480}) lfbPutPixel(10, y, 255, 255, 255);
  EXPECT_EQ(back(10, 10), 0x1234);
  EXPECT_EQ(back(0, 479), 0x1234);
}

TEST_F(Board, CopyMaskedClearsConstantAlpha) {
  lfbSetTranslucency(200);
  std::vector<uint16_t> a(LFB_STRIDE * LFB_ROWS, 0xFFFF), b(LFB_STRIDE * LFB_ROWS, 0);
  lfbCopyMasked(0, 0, 2, 1, b.data(), a.data());
  EXPECT_EQ(state().lfbConstantAlpha, 0);
  EXPECT_EQ(b[0], 0x07FF);
}

TEST_F(Board, ScreenLoaderRowsRunOppositeToTheMemoryLoader) {
  // 4 x 3 picture, file row k grey 60k: tgaLoad puts it at row 2 - k,
  // tgaLoadToScreen at row k.
  std::vector<uint8_t> bgr;
  for (int k = 0; k < 3; k++)
    for (int x = 0; x < 4; x++) {
      uint8_t v = (uint8_t)(60 * (k + 1) + x);
      bgr.insert(bgr.end(), {v, v, v});
    }
  writeFile("t.tga", tgaBytes(4, 3, bgr));
  paintBack(0x1234);
  lfbSetTranslucency(0);  // the screen loader must not go through the pipeline
  EXPECT_TRUE(tgaLoadToScreen("T.TGA", 4, 3));
  Image565 im = {};
  ASSERT_TRUE(tgaLoad("t.tga", 4, 3, &im));
  for (int k = 0; k < 3; k++)
    for (int x = 0; x < 4; x++) {
      uint8_t v = (uint8_t)(60 * (k + 1) + x);
      EXPECT_EQ(back(x, k), imageColorFromTrueColor(v, v, v)) << x << "," << k;
      EXPECT_EQ(im.pixels[(2 - k) * 4 + x], back(x, k)) << x << "," << k;
    }
  EXPECT_EQ(back(4, 0), 0x1234);
  EXPECT_EQ(back(0, 3), 0x1234);
  imageFree(&im);
}

TEST_F(Board, ScreenLoaderMissingOrShortFile) {
  paintBack(0x1234);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tgaLoadToScreen("Graphics\\gone.tga", 8, 2));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't find file: Graphics\\gone.tga\n");
  for (int x = 0; x < 10; x++) {
    EXPECT_EQ(back(x, 0), x < 8 ? 0 : 0x1234) << x;
    EXPECT_EQ(back(x, 2), 0x1234) << x;
  }

  // One whole pixel and a stray byte of a 640 x 480 picture; the rest black.
  // Wider than the layout: 1100 columns are read a row, 1024 kept.
  paintBack(0x1234);
  writeFile("s.tga", tgaBytes(1, 1, {255, 255, 255, 9}));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(tgaLoadToScreen("s.tga", 1100, 600));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Damaged file: s.tga: it ends before the picture is complete\n");
  EXPECT_EQ(back(0, 0), 0xFFFF);
  EXPECT_EQ(back(1, 0), 0);
  EXPECT_EQ(back(639, 479), 0);
}

}  // namespace
