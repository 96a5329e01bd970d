// Opening the board, its defined state, clears, swaps and the platform switches.
#include <vector>

#include "glide_fixture.h"

namespace {

using BufferTest = GlideTest;

TEST_F(BufferTest, BoardCountAndTheNoBoardSwitch) {
  FxI32 n = -1;
  EXPECT_EQ(grGet(GR_NUM_BOARDS, 4, &n), 4u);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(grGet(GR_NUM_BOARDS, 2, &n), 0u);  // too small to hold the answer
  glideSetNoBoard(FXTRUE);
  n = -1;
  EXPECT_EQ(grGet(GR_NUM_BOARDS, 4, &n), 0u);
  EXPECT_EQ(n, -1);
  glideSetNoBoard(FXFALSE);
}

// A hook that lets the show go on while the frame draws takes its copy of
// the front buffer once the frame is done: the frame as it was swapped, not
// what the next frame writes into the front buffer afterwards, which the
// front buffer itself then shows.
TEST_F(BufferTest, EarlySwapHookCopiesTheFrameAsSwapped) {
  static std::vector<FxU16> shown;
  shown.assign(GLIDE_WIDTH * GLIDE_HEIGHT, 0);
  glideSetSwapHookEarly([](void*, FxU32, const FxU16*) { glideFrontCopy(shown.data()); }, nullptr);
  const FxU16 red = rgb565(255, 0, 0), green = rgb565(0, 255, 0), blue = rgb565(0, 0, 255);
  grBufferClear(rgba(255, 0, 0, 0), 0, 0);  // frame A: red, a green corner over most rows
  TestVertex a = tv(0, 0, 0, 255, 0), b = tv(600, 0, 0, 255, 0), c = tv(0, 470, 0, 255, 0);
  for (int i = 0; i < 8; i++) grDrawTriangle(&a, &b, &c);
  grBufferSwap(1);
  // Frame B writes a pixel of the front buffer and clears its own to blue.
  GrLfbInfo_t info;
  info.size = sizeof info;
  ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_FRONTBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                        &info));
  ((FxU16*)info.lfbPtr)[0] = blue;
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_FRONTBUFFER);
  grBufferClear(rgba(0, 0, 255, 0), 0, 0);
  glideFrontCopyWait();
  EXPECT_EQ(shown[0], green);
  EXPECT_EQ(shown[639], red);
  EXPECT_EQ(shown[100 * GLIDE_WIDTH + 100], green);
  EXPECT_EQ(glideFrontBuffer()[0], blue);
  EXPECT_EQ(glideFrontBuffer()[1], green);
  grBufferSwap(1);
  glideFrontCopyWait();
  EXPECT_EQ(shown[0], blue);
  EXPECT_EQ(shown[100 * GLIDE_WIDTH + 100], blue);
  EXPECT_EQ(back(0, 0), blue);  // frame A with B's write
  EXPECT_EQ(back(1, 0), green);
}

// Changing the number of threads between frames: workers started after
// earlier frames were drawn wait for the next one, and every frame is whole.
TEST_F(BufferTest, ThreadCountChangesBetweenFrames) {
  const int counts[] = {3, 1, 5, 2, 5, 4};
  int frame = 0;
  for (const int n : counts) {
    SCOPED_TRACE(n);
    glideSetThreads(n);
    for (int rep = 0; rep < 3; rep++, frame++) {
      const int level = 8 * (frame % 30);
      grBufferClear(rgba(level, 0, 0, 0), 0, 0);
      TestVertex a = tv(0, 0, 0, 0, 255), b = tv(640, 0, 0, 0, 255), c = tv(0, 480, 0, 0, 255);
      for (int i = 0; i < 4; i++) grDrawTriangle(&a, &b, &c);
      grBufferSwap(1);
      EXPECT_EQ(glideFrontBuffer()[0], rgb565(0, 0, 255));
      EXPECT_EQ(glideFrontBuffer()[GLIDE_WIDTH * GLIDE_HEIGHT - 1], rgb565(level, 0, 0));
    }
  }
}

TEST_F(BufferTest, StateAfterOpeningAndAfterDisableAllEffects) {
  grGlideInit();
  grSstSelect(0);
  grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_RGBA, GR_ORIGIN_UPPER_LEFT, 2, 1);
  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.colorFunction, GR_COMBINE_FUNCTION_SCALE_OTHER);
  EXPECT_EQ(s.colorFactor, GR_COMBINE_FACTOR_ONE);
  EXPECT_EQ(s.colorOther, GR_COMBINE_OTHER_ITERATED);
  EXPECT_EQ(s.alphaOther, GR_COMBINE_OTHER_CONSTANT);
  EXPECT_EQ(s.constantColor, 0xFFFFFFFFu);
  EXPECT_EQ(s.blendRgbSf, GR_BLEND_ONE);
  EXPECT_EQ(s.blendRgbDf, GR_BLEND_ZERO);
  EXPECT_EQ(s.depthMode, GR_DEPTHBUFFER_DISABLE);
  EXPECT_EQ(s.depthFunction, GR_CMP_LESS);
  EXPECT_EQ(s.depthMask, 1);
  EXPECT_EQ(s.colorMaskRgb, 1);
  EXPECT_EQ(s.cullMode, GR_CULL_DISABLE);
  EXPECT_EQ(s.chromakeyMode, 0);
  EXPECT_EQ(s.clipMaxX, 639u);
  EXPECT_EQ(s.clipMaxY, 479u);
  EXPECT_EQ(s.lfbConstantAlpha, 0xFF);

  // grDisableAllEffects resets blending, chroma key and depth buffering only.
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ONE);
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_GREATER);
  grConstantColorValue(0x11223344);
  grClipWindow(0, 100, 639, 379);
  grCullMode(GR_CULL_NEGATIVE);
  grColorMask(FXFALSE, FXFALSE);
  grDisableAllEffects();
  glideGetState(&s);
  EXPECT_EQ(s.blendRgbSf, GR_BLEND_ONE);
  EXPECT_EQ(s.blendRgbDf, GR_BLEND_ZERO);
  EXPECT_EQ(s.blendAlphaDf, GR_BLEND_ZERO);
  EXPECT_EQ(s.chromakeyMode, 0);
  EXPECT_EQ(s.depthMode, GR_DEPTHBUFFER_DISABLE);
  EXPECT_EQ(s.depthFunction, GR_CMP_GREATER);
  EXPECT_EQ(s.colorFactor, GR_COMBINE_FACTOR_LOCAL);
  EXPECT_EQ(s.constantColor, 0x11223344u);
  EXPECT_EQ(s.clipMinY, 100u);
  EXPECT_EQ(s.cullMode, GR_CULL_NEGATIVE);
  EXPECT_EQ(s.colorMaskRgb, 0);
}

TEST_F(BufferTest, ClearFillsOnlyTheClipWindow) {
  grClipWindow(0, 100, 639, 379);
  grBufferClear(rgba(255, 0, 0, 0), 0, 0x1234);
  for (int y : {0, 99, 100, 379, 380, 479}) {
    const bool inside = y >= 100 && y <= 379;
    EXPECT_EQ(back(0, y), inside ? rgb565(255, 0, 0) : 0) << y;
    EXPECT_EQ(back(639, y), inside ? rgb565(255, 0, 0) : 0) << y;
    EXPECT_EQ(depthAt(320, y), inside ? 0x1234 : 0) << y;
  }
  EXPECT_EQ(countBack(rgb565(255, 0, 0)), 640 * 280);
}

// The dither follows each pixel's own position whatever column the window
// starts at: a clear inside a window matches the same clear of the screen.
TEST_F(BufferTest, ClearsInAnyWindowDitherAsTheWholeScreen) {
  glideSetDither(FXTRUE);
  const GrColor_t colour = rgba(100, 129, 250, 0);
  grBufferClear(colour, 0, 0);
  const std::vector<FxU16> whole(glideBackBuffer(), glideBackBuffer() + 640 * 480);
  const int windows[][4] = {{1, 3, 638, 9}, {2, 0, 5, 30}, {3, 7, 400, 7}, {5, 40, 11, 200}, {6, 1, 6, 479}};
  for (const auto& w : windows) {
    SCOPED_TRACE(w[0]);
    glideReset();
    glideSetDither(FXTRUE);
    grClipWindow((FxU32)w[0], (FxU32)w[1], (FxU32)w[2], (FxU32)w[3]);
    grBufferClear(colour, 0, 0);
    int wrong = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        const bool inside = x >= w[0] && x <= w[2] && y >= w[1] && y <= w[3];
        wrong += back(x, y) != (inside ? whole[(size_t)y * 640 + x] : 0);
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(BufferTest, ClearHonoursTheMasks) {
  grBufferClear(rgba(0, 0, 255, 0), 0, 500);
  // Colour writes off: only depth.
  grColorMask(FXFALSE, FXFALSE);
  grBufferClear(rgba(255, 255, 255, 0), 0, 0);
  EXPECT_EQ(back(10, 10), rgb565(0, 0, 255));
  EXPECT_EQ(depthAt(10, 10), 0);
  // Depth writes off: only colour.
  grColorMask(FXTRUE, FXTRUE);
  grDepthMask(FXFALSE);
  grBufferClear(rgba(0, 255, 0, 0), 0, 999);
  EXPECT_EQ(back(10, 10), rgb565(0, 255, 0));
  EXPECT_EQ(depthAt(10, 10), 0);
}

TEST_F(BufferTest, BuffersTradePlacesAtEachSwap) {
  struct Seen {
    int calls = 0;
    FxU32 interval = 99;
    const FxU16* front = nullptr;
  } seen;
  glideSetSwapHook(
      [](void* user, FxU32 interval, const FxU16* front) {
        Seen* s = (Seen*)user;
        s->calls++;
        s->interval = interval;
        s->front = front;
      },
      &seen);
  grBufferClear(rgba(255, 0, 0, 0), 0, 0);  // frame A
  grBufferSwap(1);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.interval, 1u);
  EXPECT_EQ(seen.front, glideFrontBuffer());
  EXPECT_EQ(glideFrontBuffer()[0], rgb565(255, 0, 0));
  EXPECT_EQ(back(0, 0), 0);  // the other buffer, never drawn
  grBufferClear(rgba(0, 255, 0, 0), 0, 0);  // frame B
  grBufferSwap(0);
  EXPECT_EQ(seen.interval, 0u);
  EXPECT_EQ(glideFrontBuffer()[0], rgb565(0, 255, 0));
  // The back buffer holds the frame of two swaps ago.
  EXPECT_EQ(back(0, 0), rgb565(255, 0, 0));
  glideSetSwapHook(nullptr, nullptr);
  grBufferSwap(1);  // no hook: returns at once
  EXPECT_EQ(glideFrontBuffer()[0], rgb565(255, 0, 0));
}

}  // namespace
