// Frame-buffer writes through the raw pointer, with the pixel pipeline off and
// on, under each state the show writes pictures with.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "device.h"
#include "glide_fixture.h"

namespace {

using LfbTest = GlideTest;

int widen5(int v) { return v << 3 | v >> 2; }
int widen6(int v) { return v << 2 | v >> 4; }

// The background every case starts from: a busy pattern, stored with the pipeline off.
FxU16 background(int x, int y) { return (FxU16)((x * 37 + y * 101) * 2654435761u >> 16); }

void paintBackground(void) {
  GrLfbInfo_t info;
  ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                        FXFALSE, &info));
  FxU16* p = (FxU16*)info.lfbPtr;
  for (int y = 0; y < GLIDE_HEIGHT; y++)
    for (int x = 0; x < GLIDE_WIDTH; x++) p[y * GLIDE_LFB_STRIDE + x] = background(x, y);
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
}

// The picture: black, white, the background's own pixel (the values a
// sentinel scheme could confuse with "not written") and arbitrary colours.
FxU16 picture(int x, int y) {
  switch ((x + 3 * y) % 6) {
    case 0: return 0;
    case 1: return 0xFFFF;
    case 2: return background(x, y);
    default: return (FxU16)(x * 2246822519u + y * 3266489917u);
  }
}

// The pixel the board must end with, per component from the two 565 pixels.
typedef std::function<int(int s, int d)> Mix;

struct LfbCase {
  const char* name;
  std::function<void()> setState;
  bool pipeline;
  bool keyBlack;  // chroma key 0 in force
  Mix mix;
};

void lfbSetTranslucency(int level) {  // as the show's preset
  grLfbConstantAlpha((GrAlpha_t)std::clamp(level, 0, 255));
  grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
}

Mix translucent(int a) {
  return [a](int s, int d) { return (s * (a + 1) + d * (256 - a)) >> 8; };
}

std::vector<LfbCase> showStates() {
  std::vector<LfbCase> cases;
  // Title cards and scrollers: chroma key black, translucency at a level.
  for (int level : {0, 1, 25, 128, 254, 255}) {
    cases.push_back({"keyed translucency",
                     [level] {
                       grChromakeyMode(GR_CHROMAKEY_ENABLE);
                       grChromakeyValue(0);
                       lfbSetTranslucency(level);
                     },
                     true, true, translucent(level)});
  }
  // Pictures faded over the scene, no key, with the depth test greater-than on
  // a buffer cleared to 0 and depth writes off or on.
  for (int level : {20, 30, 40, 255}) {
    cases.push_back({"translucency over depth",
                     [level] {
                       grDisableAllEffects();
                       grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
                       grDepthBufferFunction(GR_CMP_GREATER);
                       grDepthMask(level == 40 ? FXFALSE : FXTRUE);
                       lfbSetTranslucency(level);
                     },
                     true, false, translucent(level)});
  }
  cases.push_back({"opaque after disable-all", [] { grDisableAllEffects(); }, true, false,
                   [](int s, int) { return s; }});
  cases.push_back({"additive",
                   [] {
                     grDisableAllEffects();
                     grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
                   },
                   true, false, [](int s, int d) { return std::min(255, s + d); }});
  cases.push_back({"keyed additive",
                   [] {
                     grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
                     grChromakeyMode(GR_CHROMAKEY_ENABLE);
                     grChromakeyValue(0);
                   },
                   true, true, [](int s, int d) { return std::min(255, s + d); }});
  // Pipeline off (single pixels, the PCX loader): stored as written, whatever the state.
  cases.push_back({"pipeline off",
                   [] {
                     grChromakeyMode(GR_CHROMAKEY_ENABLE);
                     lfbSetTranslucency(30);
                   },
                   false, false, nullptr});
  return cases;
}

TEST_F(LfbTest, WritesUnderEachShowState) {
  for (const LfbCase& c : showStates()) {
    SCOPED_TRACE(c.name);
    glideReset();
    paintBackground();
    grClipWindow(0, 100, 639, 379);
    grBufferClear(0, 0, 0);  // depth 0; colour in the band is black from here
    // Restore the background inside the band too (clear blackened it).
    paintBackground();
    c.setState();
    GrLfbInfo_t info;
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                          c.pipeline, &info));
    FxU16* p = (FxU16*)info.lfbPtr;
    // Rows 90..389 straddle the band's edges; every other row of the upper
    // half is left unwritten.
    for (int y = 90; y < 390; y++) {
      if (y < 200 && (y & 1)) continue;
      for (int x = 0; x < GLIDE_WIDTH; x++) p[y * GLIDE_LFB_STRIDE + x] = picture(x, y);
    }
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    int mismatches = 0;
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) {
        const FxU16 bg = background(x, y), pic = picture(x, y);
        const bool written = y >= 90 && y < 390 && !(y < 200 && (y & 1));
        FxU16 want = bg;
        if (written && !c.pipeline) {
          want = pic;
        } else if (written && y >= 100 && y <= 379 && !(c.keyBlack && pic == 0)) {
          const int r = c.mix(widen5(pic >> 11), widen5(bg >> 11));
          const int g = c.mix(widen6((pic >> 5) & 63), widen6((bg >> 5) & 63));
          const int b = c.mix(widen5(pic & 31), widen5(bg & 31));
          want = rgb565(r, g, b);
        }
        if (back(x, y) != want && mismatches++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << back(x, y) << ", want " << want;
      }
    EXPECT_EQ(mismatches, 0);
    // Writes through the pipeline are never depth tested and leave depth alone.
    for (int y = 100; y < 380; y += 17) ASSERT_EQ(depthAt(5, y), 0);
  }
}

TEST_F(LfbTest, DitheredPipelineKeepsPicturesAndLevelZeroKeepsTheScreen) {
  glideSetDither(FXTRUE);
  paintBackground();
  std::vector<FxU16> before(glideBackBuffer(), glideBackBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);
  GrLfbInfo_t info;
  // Levels 0 and 255 of the translucency, then blending off (-1).
  for (int level : {0, 255, -1}) {
    if (level >= 0) {
      lfbSetTranslucency(level);
    } else {
      grDisableAllEffects();
    }
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    FxU16* p = (FxU16*)info.lfbPtr;
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) p[y * GLIDE_LFB_STRIDE + x] = picture(x, y);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    int differ = 0;
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) differ += back(x, y) != (level != 0 ? picture(x, y) : before[y * 640 + x]);
    EXPECT_EQ(differ, 0) << "level " << level;
  }
}

// With the dither on, the fast loops for the show's states against the pipeline's
// own blend-and-dither stage, pixel by pixel, from odd starting columns too.
// The rows go through the fast loops in one run: with the lower-left origin
// they run up the stage, and a clear while locked moves the sentinels into
// the shadow, so both are among the cases. The clear whitens rows 100..109
// after the lock and the picture leaves every fifth pixel unwritten: those
// must keep the clear's white, whatever the lock-time pixel was (as must a
// write of the lock-time pixel itself, the sentinel).
TEST_F(LfbTest, DitheredWritesMatchTheBlendStage) {
  auto keyed25 = [] {
    grChromakeyMode(GR_CHROMAKEY_ENABLE);
    grChromakeyValue(0);
    lfbSetTranslucency(25);
  };
  struct Mode {
    const char* name;
    std::function<void()> set;
    bool keyed;
    bool lowerLeft;
    bool clearWhileLocked;
  } modes[] = {
      {"keyed translucency 25", keyed25, true, false, false},
      {"keyed translucency 25, lower-left origin", keyed25, true, true, false},
      {"translucency 200", [] { lfbSetTranslucency(200); }, false, false, false},
      {"translucency 200, lower-left origin", [] { lfbSetTranslucency(200); }, false, true, false},
      {"translucency 200, cleared while locked", [] { lfbSetTranslucency(200); }, false, false, true},
      {"translucency 200, lower-left, cleared while locked", [] { lfbSetTranslucency(200); }, false, true, true},
      {"additive", [] { grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO); }, false,
       false, false},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.name);
    glideReset();
    glideSetDither(FXTRUE);
    paintBackground();
    grClipWindow(3, 100, 630, 379);
    m.set();
    GrLfbInfo_t info;
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565,
              m.lowerLeft ? GR_ORIGIN_LOWER_LEFT : GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    FxU16* p = (FxU16*)info.lfbPtr;
    auto written = [&](int x, int y) { return !m.clearWhileLocked || (x + y) % 5 != 0; };
    for (int y = 95; y < 385; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++)
        if (written(x, y)) p[(m.lowerLeft ? GLIDE_HEIGHT - 1 - y : y) * GLIDE_LFB_STRIDE + x] = picture(x, y);
    if (m.clearWhileLocked) {
      grClipWindow(0, 100, 639, 109);
      grBufferClear(rgba(255, 255, 255, 0), 0, 0);
      grClipWindow(3, 100, 630, 379);
    }
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    GlideState st;
    glideGetState(&st);
    int differ = 0;
    for (int y = 90; y < 390; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) {
        const FxU16 bg = m.clearWhileLocked && y >= 100 && y <= 109 ? 0xFFFF : background(x, y), pic = picture(x, y);
        FxU16 want = bg;
        const FxU32 rgb = (FxU32)widen5(pic >> 11) << 16 | (FxU32)widen6((pic >> 5) & 63) << 8 | (FxU32)widen5(pic & 31);
        const bool seen = written(x, y) && !(m.clearWhileLocked && pic == background(x, y));
        if (y >= 100 && y <= 379 && x >= 3 && x <= 630 && seen && !(m.keyed && rgb == 0))
          want = glideBlendDither(x, y, rgb, st.lfbConstantAlpha, bg);
        differ += back(x, y) != want;
      }
    EXPECT_EQ(differ, 0);
  }
}

// The same for every pair of green fields (and so of red and blue) written
// over the buffer at each of the 16 dither positions, under translucency
// levels across the range, the key and additive blending: the fast loops
// treat the widened field values apart, at the matrix values 0 and 15 most.
TEST_F(LfbTest, DitheredWritesMatchTheBlendStageForEveryPairOfFields) {
  // Each 4 x 4 block holds one pair of fields, over and below.
  auto fields = [](int i) {
    const int g = i & 63, rb = (i * 7 + 3) & 31;
    return (FxU16)(rb << 11 | g << 5 | (31 - rb));
  };
  auto pair = [](int x, int y) { return (y >> 2) * (GLIDE_WIDTH / 4) + (x >> 2); };
  auto below = [&](int x, int y) { return fields(pair(x, y) >> 6); };
  auto over = [&](int x, int y) { return fields(pair(x, y)); };
  struct Level {
    int alpha;  // the translucency, or -1 for additive
    bool keyed;
  } levels[] = {{0, false}, {1, false}, {40, false}, {126, false}, {127, false}, {128, false}, {129, false},
                {187, true}, {254, false}, {255, false}, {-1, false}, {-1, true}};
  for (const Level& l : levels) {
    SCOPED_TRACE(l.alpha);
    glideReset();
    glideSetDither(FXTRUE);
    GrLfbInfo_t info;
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE, &info);
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) ((FxU16*)info.lfbPtr)[y * GLIDE_LFB_STRIDE + x] = below(x, y);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    if (l.alpha >= 0) {
      lfbSetTranslucency(l.alpha);
    } else {
      grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
    }
    if (l.keyed) {
      grChromakeyMode(GR_CHROMAKEY_ENABLE);
      grChromakeyValue(0);
    }
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) ((FxU16*)info.lfbPtr)[y * GLIDE_LFB_STRIDE + x] = over(x, y);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    GlideState st;
    glideGetState(&st);
    int differ = 0;
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) {
        const FxU16 bg = below(x, y), pic = over(x, y);
        const FxU32 rgb = (FxU32)widen5(pic >> 11) << 16 | (FxU32)widen6((pic >> 5) & 63) << 8 | (FxU32)widen5(pic & 31);
        const FxU16 want = l.keyed && rgb == 0 ? bg : glideBlendDither(x, y, rgb, st.lfbConstantAlpha, bg);
        if (back(x, y) != want && differ++ < 5)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << back(x, y) << ", want " << want;
      }
    EXPECT_EQ(differ, 0);
  }
}

// A write of the very pixel already in the buffer is seen wherever blending
// it changes the pixel: the multiply blends, additive and translucent writes,
// and a key that hides the pixel whatever the blend. First the single values
// worked out by hand, then a busy picture against the blend stage with the
// dither on.
TEST_F(LfbTest, WritesOfThePixelAlreadyThereAreSeenWhereBlendingChangesIt) {
  struct Case {
    const char* name;
    int sf, df;
    bool keyBlack;
    FxU16 pixel;  // in the buffer and written over it
    FxU16 want;   // with the dither off
  } cases[] = {
      {"DST_COLOR, ZERO", GR_BLEND_DST_COLOR, GR_BLEND_ZERO, false, 0x8410, rgb565(68, 66, 68)},
      {"ZERO, ONE_MINUS_SRC_COLOR", GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC_COLOR, false, 0xFFFF, 0},
      {"ZERO, SRC_COLOR", GR_BLEND_ZERO, GR_BLEND_SRC_COLOR, false, 0x8410, rgb565(68, 66, 68)},
      {"ONE, ONE", GR_BLEND_ONE, GR_BLEND_ONE, false, 0x8410, rgb565(255, 255, 255)},  // 132 + 132 saturates
      // 132 + 132 * 133 / 256 = 200, 130 + 66 = 196
      {"keyed ONE, SRC_COLOR", GR_BLEND_ONE, GR_BLEND_SRC_COLOR, true, 0x8410, rgb565(200, 196, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glideReset();
    GrLfbInfo_t info;
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                          FXFALSE, &info));
    FxU16* p = (FxU16*)info.lfbPtr;
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) p[y * GLIDE_LFB_STRIDE + x] = c.pixel;
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    grAlphaBlendFunction(c.sf, c.df, GR_BLEND_ONE, GR_BLEND_ZERO);
    if (c.keyBlack) {
      grChromakeyMode(GR_CHROMAKEY_ENABLE);
      grChromakeyValue(0);
    }
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                          FXTRUE, &info));
    p = (FxU16*)info.lfbPtr;
    for (int x = 0; x < GLIDE_WIDTH; x++) p[7 * GLIDE_LFB_STRIDE + x] = c.pixel;
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    for (int x : {0, 1, 333, 639}) {
      EXPECT_EQ(back(x, 7), c.want) << "written at column " << x;
      EXPECT_EQ(back(x, 8), c.pixel) << "not written at column " << x;
    }
  }

  // The busy picture (black, white, the pixel already there, others) over
  // the busy background, each pixel against the blend stage.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("picture, ") + c.name);
    glideReset();
    glideSetDither(FXTRUE);
    paintBackground();
    grAlphaBlendFunction(c.sf, c.df, GR_BLEND_ONE, GR_BLEND_ZERO);
    if (c.keyBlack) {
      grChromakeyMode(GR_CHROMAKEY_ENABLE);
      grChromakeyValue(0);
    }
    GrLfbInfo_t info;
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                          FXTRUE, &info));
    FxU16* p = (FxU16*)info.lfbPtr;
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) p[y * GLIDE_LFB_STRIDE + x] = picture(x, y);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    int differ = 0;
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) {
        const FxU16 bg = background(x, y), pic = picture(x, y);
        const FxU32 rgb = (FxU32)widen5(pic >> 11) << 16 | (FxU32)widen6((pic >> 5) & 63) << 8 | (FxU32)widen5(pic & 31);
        const FxU16 want = c.keyBlack && rgb == 0 ? bg : glideBlendDither(x, y, rgb, 255, bg);
        if (back(x, y) != want && differ++ < 3)
          ADD_FAILURE() << "pixel " << x << "," << y << " is " << back(x, y) << ", want " << want;
      }
    EXPECT_EQ(differ, 0);
  }
}

// Drawing while the buffer is locked does not make unwritten pixels look
// written: the pixels kept at lock time are the ones compared.
TEST_F(LfbTest, DrawingWhileLockedLeavesUnwrittenPixelsAlone) {
  paintBackground();
  GrLfbInfo_t info;
  ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                        FXFALSE, &info));
  FxU16* p = (FxU16*)info.lfbPtr;
  p[5 * GLIDE_LFB_STRIDE + 5] = 0x1234;
  grClipWindow(0, 0, 639, 19);
  grBufferClear(rgba(255, 255, 255, 0), 0, 0);  // rows 0..19 white, after the lock
  grClipWindow(0, 0, 639, 479);
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  EXPECT_EQ(back(5, 5), 0x1234);
  EXPECT_EQ(back(6, 5), 0xFFFF) << "the clear's pixel, not the lock-time one";
  EXPECT_EQ(back(6, 25), background(6, 25));
}

// Keyed locks read nothing of the buffer, so with worker threads a lock does
// not wait for the unlocks before it to be drawn: each must still apply what
// was written to it, in call order with the draws between them.
TEST_F(LfbTest, LocksInARowEachApplyTheirOwnWrites) {
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
  grChromakeyValue(0);
  const int kLocks = 6;
  for (int i = 0; i < kLocks; i++) {
    GrLfbInfo_t info;
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                          FXTRUE, &info));
    FxU16* p = (FxU16*)info.lfbPtr;
    for (int y = i * 40; y < i * 40 + 40; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) p[y * GLIDE_LFB_STRIDE + x] = (FxU16)(0x0841 * (i + 1));
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    // A clear over the band's last rows and the next band's first, which the next lock writes over.
    grClipWindow(0, i * 40 + 30, 639, i * 40 + 49);
    grBufferClear(rgba(255, 255, 255, 0), 0, 0);
    grClipWindow(0, 0, 639, 479);
  }
  for (int y = 0; y < kLocks * 40 + 10; y++) {
    const int i = y / 40, in = y % 40;
    const FxU16 want = (in >= 30 || i == kLocks) ? 0xFFFF : (FxU16)(0x0841 * (i + 1));
    ASSERT_EQ(back(7, y), want) << "row " << y;
    ASSERT_EQ(back(633, y), want) << "row " << y;
  }
}

// A keyed lock whose unlock applied only part of its stage, then a keyed lock
// over the whole of it that writes one pixel: the second must apply that
// pixel alone, none of the first one's writes its unlock left out.
TEST_F(LfbTest, AKeyedLockAfterAPartlyAppliedOneAppliesOnlyItsOwnWrites) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;  // the window when the first lock is released (inclusive)
  } cases[] = {
      {"columns 10..629 left out", 10, 100, 629, 379},
      {"rows 100..149 left out (the window narrowed while locked)", 0, 150, 639, 379},
  };
  const FxU16 kFirst = 0x1234, kSecond = 0x4321;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glideReset();
    paintBackground();
    grChromakeyMode(GR_CHROMAKEY_ENABLE);
    grChromakeyValue(0);
    grClipWindow(c.x0, 100, c.x1, 379);
    GrLfbInfo_t info;
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) ((FxU16*)info.lfbPtr)[y * GLIDE_LFB_STRIDE + x] = kFirst;
    grClipWindow(c.x0, c.y0, c.x1, c.y1);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    grClipWindow(0, 100, 639, 379);
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    ((FxU16*)info.lfbPtr)[200 * GLIDE_LFB_STRIDE + 320] = kSecond;
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    int differ = 0;
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++) {
        FxU16 want = background(x, y);
        if (x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1) want = kFirst;
        if (x == 320 && y == 200) want = kSecond;
        differ += back(x, y) != want;
      }
    EXPECT_EQ(differ, 0);
  }
}

TEST_F(LfbTest, OnlyTheVisibleColumnsAreApplied) {
  GrLfbInfo_t info;
  ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT,
                        FXFALSE, &info));
  EXPECT_GE(info.strideInBytes, 2048u);
  FxU16* p = (FxU16*)info.lfbPtr;
  for (int x = 0; x < GLIDE_LFB_STRIDE; x++) p[5 * GLIDE_LFB_STRIDE + x] = 0xF800;
  p[479 * GLIDE_LFB_STRIDE + 1023] = 0x07E0;  // the last element of the staging buffer
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  EXPECT_EQ(countBack(0xF800), 640);
  EXPECT_EQ(countBack(0x07E0), 0);
  EXPECT_EQ(back(0, 6), 0);
}

TEST_F(LfbTest, LowerLeftOriginFlipsRowsAndReadLocksSeeTheBuffer) {
  GrLfbInfo_t info;
  grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_LOWER_LEFT, FXFALSE, &info);
  ((FxU16*)info.lfbPtr)[0] = 0x001F;
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  EXPECT_EQ(back(0, 479), 0x001F);
  ASSERT_TRUE(grLfbLock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_ANY, GR_ORIGIN_UPPER_LEFT,
                        FXFALSE, &info));
  EXPECT_EQ(((const FxU16*)info.lfbPtr)[479 * GLIDE_LFB_STRIDE], 0x001F);
  EXPECT_TRUE(grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER));
  EXPECT_FALSE(grLfbUnlock(GR_LFB_READ_ONLY, GR_BUFFER_BACKBUFFER));  // not locked
  // 32-bit write modes are refused: the caller's stride would not fit them.
  EXPECT_FALSE(grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_8888, GR_ORIGIN_UPPER_LEFT,
                         FXFALSE, &info));
}

TEST_F(LfbTest, PipelineWritesHonourTheColourMask) {
  grColorMask(FXFALSE, FXFALSE);
  GrLfbInfo_t info;
  grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
  ((FxU16*)info.lfbPtr)[10] = 0xFFFF;
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  EXPECT_EQ(back(10, 0), 0);
}

// A lock that reads the buffer, just after a swap whose frame the workers may
// still be drawing: the frame before last's buffer is read at once, the front
// buffer and what the new frame drew into only once drawn. A lock that read
// either too soon would take stale pixels for its sentinels and store them
// back as writes. Every case ends with the buffers one thread leaves.
TEST_F(LfbTest, LocksAfterASwapReadTheBuffersAsTheDrawsBeforeLeaveThem) {
  enum Before { kNothing, kDepthClear, kColourClear };
  struct Case {
    const char* name;
    GrBuffer_t buffer;
    bool translucent;  // pipeline on at translucency 30, else off
    Before before;     // drawn between the swap and the lock
  } cases[] = {
      {"back buffer, pipeline off", GR_BUFFER_BACKBUFFER, false, kNothing},
      {"back buffer, translucent", GR_BUFFER_BACKBUFFER, true, kNothing},
      {"back buffer after a depth-only clear", GR_BUFFER_BACKBUFFER, true, kDepthClear},
      {"back buffer after a clear of rows 200..239", GR_BUFFER_BACKBUFFER, false, kColourClear},
      {"front buffer, the frame handed over", GR_BUFFER_FRONTBUFFER, false, kNothing},
      {"front buffer after a clear of the back", GR_BUFFER_FRONTBUFFER, true, kColourClear},
  };
  const auto run = [](const Case& c, int threads) {
    glideSetThreads(threads);
    glideReset();
    registerShowLayout();
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    // Two frames of overlapping additive triangles: enough work that the
    // second is still being drawn when the lock comes.
    for (int frame = 0; frame < 2; frame++) {
      grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
      grBufferClear(rgba(40 + 60 * frame, 0, 80, 0), 0, 0);
      grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
      for (int i = 0; i < 60; i++) {
        TestVertex a = tv(-40.0f + 7 * i, 0, 3, 2, 1), b = tv(680, 200.0f + 3 * i, 1, 3, 2),
                   d = tv(0, 480, 2, 1, 3);
        grDrawTriangle(&a, &b, &d);
      }
      grBufferSwap(0);
    }
    if (c.before == kDepthClear) grColorMask(FXFALSE, FXFALSE);
    if (c.before == kColourClear) grClipWindow(0, 200, 639, 239);
    if (c.before != kNothing) grBufferClear(rgba(0, 200, 0, 0), 0, 0);
    grColorMask(FXTRUE, FXTRUE);
    grClipWindow(0, 0, 639, 479);
    if (c.translucent) lfbSetTranslucency(30);
    else grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
    GrLfbInfo_t info;
    grLfbLock(GR_LFB_WRITE_ONLY, c.buffer, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, c.translucent, &info);
    for (int y = 100; y < 380; y++)
      for (int x = 0; x < GLIDE_WIDTH; x++)
        if ((x * 7 + y * 3) % 11 == 0) ((FxU16*)info.lfbPtr)[y * GLIDE_LFB_STRIDE + x] = picture(x, y);
    grLfbUnlock(GR_LFB_WRITE_ONLY, c.buffer);
    std::vector<FxU16> out(glideFrontBuffer(), glideFrontBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);
    out.insert(out.end(), glideBackBuffer(), glideBackBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FxU16> want = run(c, 1), got = run(c, 4);
    int differ = 0;
    for (size_t i = 0; i < want.size(); i++) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace
