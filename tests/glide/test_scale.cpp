// The board at render scales 1 to 4: coverage, fill rule and clipping in
// device pixels, lines as wide as the scale, frame-buffer writes that keep
// their pixels as N x N blocks, and reads that give the screen's 640x480.
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "glide_fixture.h"

namespace {

class ScaleTest : public GlideTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    GlideTest::SetUp();
    ASSERT_TRUE(glideSetRenderScale(GetParam()));
    n = GetParam();
    w = glideFrameWidth();
    h = glideFrameHeight();
  }
  void TearDown() override {
    glideSetThinLines(FXFALSE);
    glideSetRenderScale(1);
    GlideTest::TearDown();
  }
  // A fresh board at the test's scale, as SetUp leaves it.
  void fresh() {
    glideReset();
    registerShowLayout();
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  }
  FxU16 dev(int x, int y) const { return glideBackBuffer()[(size_t)y * w + x]; }
  std::vector<FxU16> snapshot() const { return std::vector<FxU16>(glideBackBuffer(), glideBackBuffer() + (size_t)w * h); }
  int count(FxU16 value) const {
    int c = 0;
    for (FxU16 p : snapshot()) c += p == value;
    return c;
  }
  // Pixels drawn by additive grey, -1 when one was drawn twice.
  int drawnOnce() const {
    const FxU16* b = glideBackBuffer();
    const FxU16 once = (FxU16)(1 << 11 | 2 << 5 | 1);  // 8, 8, 8 narrowed
    int drawn = 0;
    for (size_t i = 0; i < (size_t)w * h; i++) {
      if (b[i] != 0 && b[i] != once) return -1;
      drawn += b[i] != 0;
    }
    return drawn;
  }
  int n = 1, w = GLIDE_WIDTH, h = GLIDE_HEIGHT;
};

// Additive grey: a pixel drawn twice shows twice the value.
const FxU16 kOnce = rgb565(8, 8, 8);
void additive() { grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO); }

TEST_P(ScaleTest, BuffersAreTheScreenTimesTheScale) {
  EXPECT_EQ(w, 640 * n);
  EXPECT_EQ(h, 480 * n);
  EXPECT_EQ(glideRenderScale(), n);
  EXPECT_FALSE(glideSetRenderScale(0));
  EXPECT_FALSE(glideSetRenderScale(GLIDE_MAX_SCALE + 1));
  EXPECT_EQ(glideRenderScale(), n);  // a refused scale changes nothing
}

TEST_P(ScaleTest, CoverageFollowsDevicePixelCentresAndTheTopLeftRule) {
  // Rectangles with corners on whole and half screen pixels: a device pixel is
  // covered when its centre, in screen units, lies in [x0, x1) x [y0, y1).
  struct Rect {
    float x0, y0, x1, y1;
  };
  const Rect rects[] = {{10, 20, 30, 31}, {10.5f, 10.5f, 20.5f, 20.5f}, {0, 0, 3.5f, 1}, {600.5f, 470, 640, 480}};
  for (const Rect& r : rects) {
    SCOPED_TRACE(r.x0);
    fresh();
    TestVertex a = tv(r.x0, r.y0), b = tv(r.x1, r.y0), c = tv(r.x1, r.y1), d = tv(r.x0, r.y1);
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&a, &c, &d);
    int wrong = 0;
    const FxU16* buf = glideBackBuffer();
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        const float cx = (x + 0.5f) / n, cy = (y + 0.5f) / n;
        const bool inside = cx >= r.x0 && cx < r.x1 && cy >= r.y0 && cy < r.y1;
        wrong += (buf[(size_t)y * w + x] != 0) != inside;
      }
    EXPECT_EQ(wrong, 0);
  }
  // A right triangle with legs of 8 on whole corners: its hypotenuse runs
  // through device centres at every scale and, a right-hand edge, owns none.
  fresh();
  TestVertex a = tv(100, 200), b = tv(108, 200), c = tv(100, 208);
  grDrawTriangle(&a, &b, &c);
  int expected = 0, wrong = 0;
  const FxU16* buf = glideBackBuffer();
  for (int y = 190 * n; y < 220 * n; y++)
    for (int x = 90 * n; x < 120 * n; x++) {
      const int lx = x - 100 * n, ly = y - 200 * n;  // centres at lx + 0.5, ly + 0.5
      const bool inside = lx >= 0 && ly >= 0 && lx + ly + 1 < 8 * n;
      expected += inside;
      wrong += (buf[(size_t)y * w + x] != 0) != inside;
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(count(0xFFFF), expected);
}

TEST_P(ScaleTest, SharedEdgesAreDrawnOnceWhateverTheTriangulation) {
  const std::vector<std::vector<std::pair<float, float>>> polys = {
      {{10.3f, 10.7f}, {90.1f, 14.2f}, {100.9f, 70.5f}, {40.4f, 95.3f}, {5.6f, 60.1f}},
      {{300.0f, 100.0f}, {340.0f, 100.0f}, {380.0f, 140.0f}, {340.0f, 180.0f}, {300.0f, 180.0f}},
      {{420.25f, 300.0625f}, {421.0f, 300.0f}, {600.5f, 301.0f}, {590.0f, 420.75f}},
  };
  for (size_t k = 0; k < polys.size(); k++) {
    SCOPED_TRACE(k);
    std::vector<TestVertex> v;
    for (const auto& p : polys[k]) v.push_back(tv(p.first, p.second, 8, 8, 8));
    std::vector<FxU16> first;
    for (size_t hub = 0; hub < v.size(); hub++) {
      fresh();
      additive();
      for (size_t i = 1; i + 1 < v.size(); i++)
        grDrawTriangle(&v[hub], &v[(hub + i) % v.size()], &v[(hub + i + 1) % v.size()]);
      const std::vector<FxU16> now = snapshot();
      if (hub == 0) {
        int covered = 0;
        for (FxU16 p : now) {
          ASSERT_TRUE(p == 0 || p == kOnce) << "a pixel was drawn twice";
          covered += p != 0;
        }
        EXPECT_GT(covered, 100 * n * n);
        first = now;
      } else {
        EXPECT_EQ(first, now) << "hub " << hub;
      }
    }
  }
}

TEST_P(ScaleTest, ClipWindowsAndClearsCoverWholeBlocks) {
  struct Case {
    FxU32 minx, miny, maxx, maxy;
    int columns, rows;  // screen pixels a full-screen triangle fills
  } cases[] = {{10, 20, 30, 40, 21, 21}, {0, 100, 639, 379, 640, 280}, {600, 450, 5000, 5000, 40, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minx);
    fresh();
    grClipWindow(c.minx, c.miny, c.maxx, c.maxy);
    TestVertex a = tv(-100, -100), b = tv(5000, -100), d = tv(-100, 5000);
    grDrawTriangle(&a, &b, &d);
    EXPECT_EQ(count(0xFFFF), c.columns * c.rows * n * n);
    EXPECT_NE(dev((int)c.minx * n, (int)c.miny * n), 0);
    EXPECT_NE(dev(((int)c.minx + c.columns) * n - 1, ((int)c.miny + c.rows) * n - 1), 0);
    // A clear inside the window paints exactly what the triangle did.
    fresh();
    grClipWindow(c.minx, c.miny, c.maxx, c.maxy);
    grBufferClear(0xFFFFFFFF, 0, 0);
    EXPECT_EQ(count(0xFFFF), c.columns * c.rows * n * n);
  }
  // The show's letterbox quad, cut to the window's inclusive maxima, fills the
  // last column's and row's blocks.
  fresh();
  grClipWindow(0, 100, 639, 379);
  TestVertex a = tv(0, 100), b = tv(639, 100), c = tv(0, 379), d = tv(639, 379);
  grDrawTriangle(&a, &b, &d);
  grDrawTriangle(&a, &d, &c);
  EXPECT_EQ(count(0xFFFF), 640 * 280 * n * n);
  EXPECT_NE(dev(w - 1, 380 * n - 1), 0);
}

TEST_P(ScaleTest, LinesAreAsWideAsTheScaleUnlessThin) {
  struct Case {
    float x0, y0, x1, y1;
    int major;  // screen pixels along the major axis
  } cases[] = {{10.5f, 5.5f, 50.5f, 5.5f, 40}, {320.5f, 100.5f, 320.5f, 300.5f, 200}, {50.5f, 50.5f, 150.5f, 60.5f, 100},
               {40.5f, 180.5f, 50.5f, 50.5f, 130}, {600.5f, 400.5f, 500.5f, 300.5f, 100}};
  for (int thin = 0; thin < 2; thin++)
    for (const Case& c : cases) {
      SCOPED_TRACE(c.x0);
      SCOPED_TRACE(thin);
      fresh();
      glideSetThinLines(thin ? FXTRUE : FXFALSE);
      additive();
      TestVertex a = tv(c.x0, c.y0, 8, 8, 8), b = tv(c.x1, c.y1, 8, 8, 8);
      grDrawLine(&a, &b);
      EXPECT_EQ(drawnOnce(), c.major * n * (thin ? 1 : n));
    }
  // Lines of any slope and sub-pixel ends: one run of N pixels across at every
  // device pixel centre of the major axis from the first end up to the second.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> px(20.0f, 620.0f), py(20.0f, 460.0f);
  glideSetThinLines(FXFALSE);
  for (int k = 0; k < 24; k++) {
    SCOPED_TRACE(k);
    fresh();
    additive();
    const float x0 = px(rng), y0 = py(rng), x1 = px(rng), y1 = py(rng);
    TestVertex a = tv(x0, y0, 8, 8, 8), b = tv(x1, y1, 8, 8, 8);
    grDrawLine(&a, &b);
    // ends in 1/16 device pixel, as the board snaps them
    const long long X0 = llroundf(x0 * 16 * n), X1 = llroundf(x1 * 16 * n), Y0 = llroundf(y0 * 16 * n),
                    Y1 = llroundf(y1 * 16 * n);
    const bool xMajor = std::llabs(X1 - X0) >= std::llabs(Y1 - Y0);
    const long long m0 = xMajor ? X0 : Y0, m1 = xMajor ? X1 : Y1;
    int centres = 0;
    for (long long c = 8; c < 16LL * (xMajor ? w : h); c += 16) centres += m1 > m0 ? (c >= m0 && c < m1) : (c > m1 && c <= m0);
    EXPECT_EQ(drawnOnce(), centres * n);
  }
  // A horizontal line on a row of centres covers that row's block.
  fresh();
  glideSetThinLines(FXFALSE);
  TestVertex a = tv(10.5f, 5.5f), b = tv(20.5f, 5.5f);
  grDrawLine(&a, &b);
  for (int y = 0; y < 8 * n; y++) EXPECT_EQ(dev(15 * n, y) != 0, y / n == 5) << y;
}

TEST_P(ScaleTest, WideLinesAreTheSameDrawnByOneThreadOrSeveral) {
  // Lines of every direction crossing the 16-row tiles at odd heights.
  auto drawStar = [&](int threads) {
    glideSetThreads(threads);
    fresh();
    additive();
    for (int k = 0; k < 48; k++) {
      const float a = (float)k * 0.1309f;  // 7.5 degrees
      TestVertex p = tv(320.3f, 240.7f, 8, 8, 8), q = tv(320.3f + 230.0f * cosf(a), 240.7f + 230.0f * sinf(a), 8, 8, 8);
      grDrawLine(&p, &q);
    }
    grClipWindow(0, 100, 639, 379);
    TestVertex e = tv(5.25f, 90.0f, 8, 8, 8), f = tv(630.0f, 390.5f, 8, 8, 8);
    grDrawLine(&e, &f);
    return snapshot();
  };
  const std::vector<FxU16> one = drawStar(1);
  EXPECT_EQ(one, drawStar(5));
  EXPECT_EQ(one, drawStar(3));
}

// A picture written through the frame buffer, in the states the show writes
// under, over a background of one colour: the device's frame is the scale-1
// frame with every pixel enlarged to its block, dither on.
TEST_P(ScaleTest, FrameBufferWritesAreTheScreenFrameEnlarged) {
  struct Case {
    const char* name;
    FxBool pipeline;
    GrOriginLocation_t origin;
    void (*state)(void);
    FxU16 background;
  };
  const Case cases[] = {
      {"raw", FXFALSE, GR_ORIGIN_UPPER_LEFT, [] {}, 0x0000},
      {"opaque", FXTRUE, GR_ORIGIN_UPPER_LEFT, [] { grDisableAllEffects(); }, 0x39E7},
      {"translucent", FXTRUE, GR_ORIGIN_UPPER_LEFT,
       [] {
         grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
         grLfbConstantAlpha(40);
       },
       0x0000},
      {"keyed translucent", FXTRUE, GR_ORIGIN_UPPER_LEFT,
       [] {
         grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
         grLfbConstantAlpha(187);
         grChromakeyMode(GR_CHROMAKEY_ENABLE);
         grChromakeyValue(0);
       },
       0x8410},
      {"additive", FXTRUE, GR_ORIGIN_LOWER_LEFT,
       [] { grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO); }, 0x2104},
      {"letterbox", FXTRUE, GR_ORIGIN_UPPER_LEFT,
       [] {
         grClipWindow(0, 100, 639, 379);
         grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
         grLfbConstantAlpha(130);
       },
       0x0000},
  };
  auto picture = [](int x, int y) {
    // stripes of black (keyed), a gradient and noise
    if ((x / 7 + y / 5) % 4 == 0) return (FxU16)0;
    return (FxU16)((x * 31 / 640) << 11 | (((x ^ y) * 40503u >> 7) & 63) << 5 | (y * 31 / 480));
  };
  auto run = [&](const Case& c, int scale) {
    glideSetRenderScale(scale);
    fresh();
    glideSetDither(FXTRUE);
    GrLfbInfo_t info = {};
    info.size = sizeof info;
    // the background, written raw
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                          &info));
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) ((FxU16*)info.lfbPtr)[y * GLIDE_LFB_STRIDE + x] = c.background;
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    c.state();
    // two writes in two locks: the second blends over the first
    for (int pass = 0; pass < 2; pass++) {
      ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, c.origin, c.pipeline, &info));
      FxU16* p = (FxU16*)info.lfbPtr;
      for (int y = 60 * pass; y < 400; y++)
        for (int x = 30 * pass; x < 640; x++) p[y * GLIDE_LFB_STRIDE + x] = picture(x + pass, y);
      grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(c, 1);
    const std::vector<FxU16> screen(glideBackBuffer(), glideBackBuffer() + 640 * 480);
    run(c, n);
    int wrong = 0;
    const FxU16* buf = glideBackBuffer();
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) wrong += buf[(size_t)y * w + x] != screen[(y / n) * 640 + x / n];
    EXPECT_EQ(wrong, 0);
  }
}

// Writes over 3D drawing, whose edges split blocks: the sentinels come from
// each block's top-left pixel as the drawing leaves it, whether the caller
// reads them at the lock or the drawing threads do, tile by tile.
TEST_P(ScaleTest, FrameBufferWritesOverDrawingAreTheSameFromOneThreadOrSeveral) {
  struct Case {
    const char* name;
    FxBool pipeline;
    GrOriginLocation_t origin;
    void (*state)(void);
  };
  const Case cases[] = {
      {"raw", FXFALSE, GR_ORIGIN_UPPER_LEFT, [] {}},
      {"opaque", FXTRUE, GR_ORIGIN_LOWER_LEFT, [] { grDisableAllEffects(); }},
      {"translucent", FXTRUE, GR_ORIGIN_UPPER_LEFT,
       [] {
         grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
         grLfbConstantAlpha(90);
       }},
      {"letterbox", FXTRUE, GR_ORIGIN_LOWER_LEFT,
       [] {
         grClipWindow(0, 100, 639, 379);
         grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
         grLfbConstantAlpha(200);
       }},
  };
  auto run = [&](const Case& c, int threads) {
    glideSetThreads(threads);
    fresh();
    glideSetDither(FXTRUE);
    for (int k = 0; k < 12; k++) {
      const float x = 20.37f + 50.1f * (float)k, y = 13.71f + 37.3f * (float)k;
      TestVertex a = tv(x, y, 200, 40 + 17 * k, 90), b = tv(x + 140.6f, y + 20.3f, 30, 220, 10 * k),
                 d = tv(x + 30.2f, y + 170.9f, 255, 255, 255);
      grDrawTriangle(&a, &b, &d);
    }
    c.state();
    GrLfbInfo_t info = {};
    info.size = sizeof info;
    for (int pass = 0; pass < 2; pass++) {
      EXPECT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, c.origin, c.pipeline, &info));
      FxU16* p = (FxU16*)info.lfbPtr;
      for (int y = 33 + 70 * pass; y < 420; y += 1 + pass)
        for (int x = 11; x < 600; x += 1 + (y & 1)) p[y * GLIDE_LFB_STRIDE + x] = (FxU16)(x * 97 + y * 13 + pass);
      grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    }
    return snapshot();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FxU16> one = run(c, 1);
    EXPECT_EQ(one, run(c, 3));
    EXPECT_EQ(one, run(c, 5));
  }
}

TEST_P(ScaleTest, ReadLocksGiveTheScreenFromEachBlocksFirstPixel) {
  // A triangle edge splits blocks; the read gives each block's top-left pixel.
  TestVertex a = tv(100.3f, 100.3f, 255, 0, 0), b = tv(300.6f, 120.9f, 255, 0, 0), c = tv(150.2f, 300.4f, 255, 0, 0);
  grDrawTriangle(&a, &b, &c);
  GrLfbInfo_t info = {};
  info.size = sizeof info;
  ASSERT_TRUE(grLfbLock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE,
                        &info));
  const FxU16* p = (const FxU16*)info.lfbPtr;
  const FxU16* buf = glideBackBuffer();
  int wrong = 0;
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) wrong += p[y * GLIDE_LFB_STRIDE + x] != buf[(size_t)y * n * w + x * n];
  grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER);
  EXPECT_EQ(wrong, 0);
  // A write over the triangle's blocks covers every device pixel of them.
  ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE,
                        &info));
  for (int y = 90; y < 310; y++)
    for (int x = 90; x < 310; x++) ((FxU16*)info.lfbPtr)[y * GLIDE_LFB_STRIDE + x] = 0x07E0;
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  EXPECT_EQ(count(0x07E0), 220 * 220 * n * n);
  EXPECT_EQ(count(rgb565(255, 0, 0)), 0);
}

}  // namespace

namespace {

// Through the pipeline only the clip window's rows are filled with sentinels
// at lock time; what an earlier lock left in the other rows is never applied.
TEST_P(ScaleTest, RowsOutsideTheLockedWindowKeepTheBuffer) {
  GrLfbInfo_t info = {};
  info.size = sizeof info;
  grClipWindow(0, 0, 639, 479);
  ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE,
                        &info));
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) ((FxU16*)info.lfbPtr)[y * GLIDE_LFB_STRIDE + x] = 0xF800;
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  fresh();
  for (int lock = 0; lock < 2; lock++) {
    grClipWindow(0, 100, 639, 379);
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
                          lock ? GR_ORIGIN_LOWER_LEFT : GR_ORIGIN_UPPER_LEFT, FXTRUE, &info));
    ((FxU16*)info.lfbPtr)[200 * GLIDE_LFB_STRIDE + 7] = 0x001F;
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  }
  grClipWindow(0, 0, 639, 479);
  ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE,
                        &info));
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  EXPECT_EQ(count(0xF800), 0);
  EXPECT_EQ(count(0x001F), 2 * n * n);  // row 200 and, from below, row 279
  EXPECT_EQ(dev(7 * n, 200 * n), 0x001F);
  EXPECT_EQ(dev(7 * n, 279 * n), 0x001F);
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Scales, ScaleTest, ::testing::Values(1, 2, 3, 4));
