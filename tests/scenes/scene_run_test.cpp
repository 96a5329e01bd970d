// Each scene run on the real device against a scripted music clock: how many
// frames each phase draws, where the waits end, and the state left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "harness.h"
#include "files.h"
#include "scene_common.h"
#include "scenes.h"

#define NEED_DATA() \
  if (!benchHaveData()) GTEST_SKIP() << "no generated data in " RETRACE_TEST_DATA_DIR

static bool letterboxAllZero(const FxU16* buffer, bool wanted) {
  for (int y = 100; y <= 379; y++)
    for (int x = 0; x < 640; x++)
      if ((buffer[y * 640 + x] == 0) != wanted) return false;
  return true;
}

static bool barsBlack(const FxU16* buffer) {
  for (int y = 0; y < 480; y++) {
    if (y >= 100 && y <= 379) continue;
    for (int x = 0; x < 640; x++)
      if (buffer[y * 640 + x] != 0) return false;
  }
  return true;
}

// ---- scene 1 ----

TEST(SceneTitles, FastMachineSkipsBothHolds) {
  NEED_DATA();
  // Pattern 5 already plays at the end of set-up, and row 0 still plays when
  // phase 1 ends; phase 3 ends after row 201 has been reached.
  SceneBench b;
  benchBegin(&b, 5, 0, {{5, 0, 188}, {6, 201, 1}});
  sceneTitles();
  benchEnd(&b);
  ASSERT_FALSE(b.swaps.empty());
  EXPECT_EQ(b.swaps[0].polls, 0);  // phase 1 began without a poll
  EXPECT_EQ(benchFramesIn(&b, 1), 188);
  EXPECT_EQ(benchFramesIn(&b, 2), 0);
  EXPECT_EQ(benchFramesIn(&b, 3), 188);
  EXPECT_EQ(benchFramesIn(&b, 4), 0);
  EXPECT_EQ(benchFramesIn(&b, 5), 52);
  // the first card fades in 0..187; the second card reaches 255 on phase 3's last frame
  for (int i = 0; i < 188; i++) EXPECT_EQ(b.swaps[i].state.lfbConstantAlpha, i) << i;
  EXPECT_EQ(b.swaps[375].state.lfbConstantAlpha, 255);
  // the closing picture: 0, 5, ... 255, without a poll
  for (int i = 0; i < 52; i++) {
    const SwapRecord& r = b.swaps[376 + i];
    EXPECT_EQ(r.state.lfbConstantAlpha, 5 * i) << i;
    EXPECT_EQ(r.polls, 376);
    EXPECT_EQ(r.triangles + r.lines, 0);
  }
  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.chromakeyMode, GR_CHROMAKEY_DISABLE);
  EXPECT_EQ(s.depthFunction, GR_CMP_ALWAYS);
  EXPECT_EQ(gCameraPos[2], -2.0f);
}

TEST(SceneTitles, HoldsFollowTheRows) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 0, 0,
             {{4, 0, 10},     // the wait: nothing drawn
              {5, 10, 189},   // the last wait poll and phase 1
              {5, 64, 3},     // phase 2 holds while the row is not 0
              {5, 65, 2},
              {5, 0, 1},
              {6, 0, 188},    // phase 3
              {6, 64, 2},     // phase 4 holds until row 201
              {6, 200, 3},
              {6, 201, 1}});
  sceneTitles();
  benchEnd(&b);
  ASSERT_FALSE(b.swaps.empty());
  EXPECT_EQ(b.swaps[0].polls, 11);
  EXPECT_EQ(benchFramesIn(&b, 1), 188);
  EXPECT_EQ(benchFramesIn(&b, 2), 6);
  EXPECT_EQ(benchFramesIn(&b, 3), 188);
  EXPECT_EQ(benchFramesIn(&b, 4), 6);
  EXPECT_EQ(benchFramesIn(&b, 5), 52);
  EXPECT_EQ(gMusicStatus.row, 201u);
  // the holds keep phase 1's and phase 3's last translucency
  for (const SwapRecord& r : b.swaps) {
    if (r.phase == 2) {
      EXPECT_EQ(r.state.lfbConstantAlpha, 187);
    }
    if (r.phase == 4) {
      EXPECT_EQ(r.state.lfbConstantAlpha, 255);
    }
    if (r.phase >= 1 && r.phase <= 4) {
      EXPECT_GT(r.lines, 0) << "the knot is drawn";
    }
  }
}

// ---- scene 2 ----

TEST(SceneScroller, EndPatternAtWaitDrawsNothing) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 6, 5, {});
  chromaKeyOn(0);
  sceneScroller();
  benchEnd(&b);
  EXPECT_EQ(b.swaps.size(), 0u);
  EXPECT_EQ(b.polls, 0);
  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.chromakeyMode, GR_CHROMAKEY_DISABLE);
}

TEST(SceneScroller, WireFlashOnEveryFourthRow) {
  NEED_DATA();
  // The previous scene left row 3: no wait. Row 4 lasts five frames; the
  // frame that first reads pattern 6 is still finished and shown.
  SceneBench b;
  benchBegin(&b, 1, 3, {{3, 4, 5}, {3, 5, 1}, {3, 6, 1}, {3, 7, 1}, {6, 0, 1}});
  sceneScroller();
  benchEnd(&b);
  ASSERT_EQ(b.swaps.size(), 9u);
  EXPECT_EQ(b.swaps[0].polls, 1);  // only the frame's own poll
  const bool flash[9] = {true, true, true, true, true, false, false, false, true};
  for (int i = 0; i < 9; i++) {
    EXPECT_EQ(b.swaps[i].lines > 0, flash[i]) << "frame " << i;
    EXPECT_GT(b.swaps[i].triangles, 0) << "the textured meshes, frame " << i;
    EXPECT_EQ(b.swaps[i].state.lfbConstantAlpha, 25);
  }
  EXPECT_EQ(b.swaps[8].pattern, 6u);
  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.chromakeyMode, GR_CHROMAKEY_DISABLE);
  EXPECT_EQ(s.depthFunction, GR_CMP_ALWAYS);
  EXPECT_EQ(gCameraPos[2], -190.0f);
}

// A data tree holding only a font of solid glyphs: every pixel lit, in
// colours that change along each row and down each column, so that a strip
// shows how far it has moved and, where the two overlap, which lies on top.
// The knot and the ball are missing, so the scene's frames show its two
// strips over black and nothing else.
static std::string solidFontData(void) {
  std::string dir = testing::TempDir() + "scroller-font-" + std::to_string(getpid());
  std::filesystem::create_directories(dir + "/Graphics");
  std::vector<uint8_t> indexes(832 * 32), palette(768);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 832; x++) indexes[(size_t)y * 832 + x] = (uint8_t)(1 + (x + 11 * y) % 255);
  for (int i = 0; i < 256; i++) {
    palette[i * 3 + 0] = (uint8_t)(64 + (i * 37) % 192);
    palette[i * 3 + 1] = (uint8_t)(64 + (i * 91) % 192);
    palette[i * 3 + 2] = (uint8_t)(64 + (i * 53) % 192);
  }
  EXPECT_TRUE(pcxSave((dir + "/Graphics/Ascii4.pcx").c_str(), 832, 32, indexes.data(), palette.data()));
  return dir;
}

// The picture of the scroller's frame `frame` (counted from 0) drawn here on a
// fresh board: both scrollers stepped frame + 1 times from the start of the
// text, at the given speeds, then the strips copied to their rows in the
// given order under the scene's key and translucency.
struct StripCopy {
  int32_t speed, row;
};

static std::vector<uint16_t> stripsPicture(const Image565* font, int frame, StripCopy first, StripCopy second) {
  Image565 strips[2] = {};
  for (Image565& strip : strips) imageAlloc(640, 32, &strip);
  gScrollPixel[0] = gScrollChar[0] = gScrollPixel[1] = gScrollChar[1] = 0;
  for (int f = 0; f <= frame; f++) {
    scrollTextStep(gGreeting, first.speed, strips[0].pixels, font->pixels, 0);
    scrollTextStep(gGreeting, second.speed, strips[1].pixels, font->pixels, 1);
  }
  glideReset();
  displayOpen();
  grBufferClear(0, 0, 0);
  grDisableAllEffects();
  depthTextureDefaults();
  grDepthBufferFunction(GR_CMP_ALWAYS);
  chromaKeyOn(0);
  lfbSetTranslucency(25);
  GrLfbInfo_t info;
  info.size = sizeof(info);
  grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
  lfbBlit(0, (uint16_t)first.row, 640, 32, strips[0].pixels, info.lfbPtr);
  lfbBlit(0, (uint16_t)second.row, 640, 32, strips[1].pixels, info.lfbPtr);
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  const FxU16* back = glideBackBuffer();
  std::vector<uint16_t> picture(back, back + 640 * 480);
  displayClose();
  for (Image565& strip : strips) imageFree(&strip);
  return picture;
}

TEST(SceneScroller, LowerStripAt240FirstThenUpperAt210) {
  NEED_DATA();
  // The lower strip moves 16 pixels a frame, the upper 8; on rows 240 and
  // 241 the upper one is copied over the lower. Each frame is compared with
  // the same strips drawn here in that order and in the three wrong ones.
  SceneBench b;
  b.grabAt = {1, 30, 60};
  benchBegin(&b, 1, 3, {{3, 5, 60}, {6, 0, 1}});
  hostSetDataDir(solidFontData().c_str());
  testing::internal::CaptureStdout();  // the missing meshes are reported
  sceneScroller();
  std::string out = testing::internal::GetCapturedStdout();
  benchEnd(&b);
  ASSERT_EQ(b.swaps.size(), 61u);
  ASSERT_EQ(b.grabs.size(), 3u);
  // A missing mesh file gets the fixed message, which names no file.
  ASSERT_NE(out.find("Error opening file: Can't find file"), std::string::npos) << "no meshes under the strips: " << out;

  Image565 font = {};
  ASSERT_TRUE(pcxLoad("Graphics\\Ascii4.pcx", 832, 32, &font));
  struct Order {
    const char* name;
    StripCopy first, second;
    bool wanted;
  } orders[] = {
      {"16 at 240, then 8 at 210", {16, 240}, {8, 210}, true},
      {"8 at 210, then 16 at 240", {8, 210}, {16, 240}, false},
      {"8 at 240, then 16 at 210", {8, 240}, {16, 210}, false},
      {"16 at 210, then 8 at 240", {16, 210}, {8, 240}, false},
  };
  for (size_t k = 0; k < b.grabAt.size(); k++) {
    for (const Order& o : orders) {
      bool same = stripsPicture(&font, b.grabAt[k], o.first, o.second) == b.grabs[k];
      // the wrong orders must differ at least once both strips have filled
      if (o.wanted || k + 1 == b.grabAt.size()) {
        EXPECT_EQ(same, o.wanted) << o.name << ", frame " << b.grabAt[k];
      }
    }
  }
  imageFree(&font);
  EXPECT_FALSE(letterboxAllZero(b.grabs[2].data(), true)) << "the strips show";
}

// ---- scene 3 ----

TEST(SceneStar, EndPatternAtStartDrawsNothing) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 9, 0, {});
  sceneStar();
  benchEnd(&b);
  EXPECT_EQ(b.swaps.size(), 0u);
  EXPECT_EQ(b.polls, 0);
}

TEST(SceneStar, PictureFirmsUpFromFrame53) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 6, 0, {{7, 0, 530}, {9, 0, 1}});
  sceneStar();
  benchEnd(&b);
  ASSERT_EQ(b.swaps.size(), 531u);
  struct {
    int frame, alpha;
  } points[] = {{0, 20}, {52, 20}, {53, 21}, {54, 21}, {55, 22}, {520, 254}, {521, 255}, {530, 255}};
  for (auto p : points) EXPECT_EQ(b.swaps[p.frame].state.lfbConstantAlpha, p.alpha) << p.frame;
  for (const SwapRecord& r : b.swaps) EXPECT_GT(r.triangles, 0) << "the ribbons";
  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.constantColor, 0xFFFFFFFFu);
  EXPECT_EQ(s.depthFunction, GR_CMP_GREATER);
  EXPECT_EQ(s.cullMode, GR_CULL_DISABLE);
}

// ---- scene 4 ----

TEST(SceneFlowerSwarm, NoFlowerFramesLeavesTheSwarmAtTheCorner) {
  NEED_DATA();
  // Phase 1 skipped: every member starts at (0, 0) at rest, outside the
  // letterbox, so a swarm frame draws only the cover's two triangles.
  SceneBench b;
  benchBegin(&b, 11, 0, {{12, 0, 1}, {13, 0, 1}});
  sceneFlowerSwarm();
  benchEnd(&b);
  ASSERT_EQ(b.swaps.size(), 2u);
  for (const SwapRecord& r : b.swaps) {
    EXPECT_EQ(r.phase, 2);
    EXPECT_EQ(r.triangles, 2);
  }
}

TEST(SceneFlowerSwarm, TwoRefreshesPerFlowerFrameThenSwarm) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 9, 0, {{10, 0, 3}, {11, 0, 1}, {12, 0, 5}, {13, 0, 1}});
  sceneFlowerSwarm();
  benchEnd(&b);
  EXPECT_EQ(benchFramesIn(&b, 1), 8);  // the repetition that reads 11 still shows A and B
  EXPECT_EQ(benchFramesIn(&b, 2), 6);
  ASSERT_EQ(b.swaps.size(), 14u);
  EXPECT_EQ(b.swaps[0].polls, 0);  // A is shown before the first poll
  EXPECT_EQ(b.swaps[1].polls, 1);
  EXPECT_GT(b.swaps[0].triangles, 0);
  EXPECT_GT(b.swaps[8].triangles, 2) << "members start where B drew its points";
  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.depthFunction, GR_CMP_ALWAYS);
  EXPECT_EQ(s.blendRgbSf, GR_BLEND_DST_COLOR);  // the cover's multiplying blend
  EXPECT_EQ(s.blendRgbDf, GR_BLEND_ZERO);
}

// A sprite as it reached the device: the two triangles of its square.
struct SpriteSeen {
  int centreX, centreY, half;
};

static std::vector<SpriteSeen> spritesOf(const SceneBench& b, size_t frame) {
  std::vector<SpriteSeen> out;
  const std::vector<float>& xs = b.frameXs[frame];
  const std::vector<float>& ys = b.frameYs[frame];
  for (size_t v = 0; v + 6 <= xs.size(); v += 6) {
    float x0 = *std::min_element(xs.begin() + (long)v, xs.begin() + (long)v + 6);
    float x1 = *std::max_element(xs.begin() + (long)v, xs.begin() + (long)v + 6);
    float y0 = *std::min_element(ys.begin() + (long)v, ys.begin() + (long)v + 6);
    float y1 = *std::max_element(ys.begin() + (long)v, ys.begin() + (long)v + 6);
    EXPECT_EQ(x1 - x0, y1 - y0) << "an uncut square, frame " << frame;
    out.push_back({(int)(x0 + x1) / 2, (int)(y0 + y1) / 2, (int)(x1 - x0) / 2});
  }
  return out;
}

// The clip rectangle opened as wide as the numbers go: every sprite reaches
// the device uncut, one per vertex or member, in order (the board's own clip
// window still keeps the pixels to the letterbox).
static void openClipRectangle(void) {
  gClipMinX = gClipMinY = -1000000;
  gClipMaxX = gClipMaxY = 1000000;
}

TEST(SceneFlowerSwarm, MembersLeaveFromBWithTwiceTheStepFromA) {
  NEED_DATA();
  // 40 repetitions of A and B; the last A is shown in frame 78, the last B in
  // frame 79, and the first swarm frame (80) draws each member one step on:
  // at B + 2 (B - A). The sprites give the points only to the whole pixel
  // (each point is truncated), so B + 2 (B - A) is known to within 2 pixels.
  SceneBench b;
  b.keepVertices = true;
  benchBegin(&b, 9, 0, {{10, 0, 39}, {11, 0, 1}, {12, 0, 2}, {13, 0, 1}});
  openClipRectangle();
  sceneFlowerSwarm();
  benchEnd(&b);
  ASSERT_EQ(benchFramesIn(&b, 1), 80);
  ASSERT_EQ(benchFramesIn(&b, 2), 3);
  std::vector<SpriteSeen> a = spritesOf(b, 78), bb = spritesOf(b, 79), first = spritesOf(b, 80);
  ASSERT_GT(a.size(), 100u);
  ASSERT_EQ(bb.size(), a.size());
  ASSERT_EQ(first.size(), a.size() + 1) << "one sprite a member, then the cover";
  int checked = 0, telling = 0;
  for (size_t i = 0; i < a.size(); i++) {
    // truncation bounds hold for points right of and below the origin
    if (std::min({a[i].centreX, a[i].centreY, bb[i].centreX, bb[i].centreY}) < 1) continue;
    checked++;
    int dx = bb[i].centreX - a[i].centreX, dy = bb[i].centreY - a[i].centreY;
    EXPECT_NEAR(first[i].centreX, bb[i].centreX + 2 * dx, 2) << "member " << i;
    EXPECT_NEAR(first[i].centreY, bb[i].centreY + 2 * dy, 2) << "member " << i;
    // a step of 4 or more tells twice the step from once, or from none
    telling += std::abs(dx) >= 4 || std::abs(dy) >= 4;
  }
  EXPECT_EQ(checked, (int)a.size());
  // Points near the turn's axis (the stalk, the heart) barely move between
  // the copies; the petals' do, and each of those alone catches a wrong
  // factor, sign or starting copy.
  EXPECT_GE(telling, 40) << "the copies lie far enough apart to tell";
}

TEST(SceneFlowerSwarm, SpritesGrowFromSwarmFrame101) {
  NEED_DATA();
  // The device sees the half side truncated: 20.0 through frame 100, then
  // 0.08 more each frame from 101 on, which first passes 21 in frame 113
  // (21.04) and 23 in frame 138 (23.04).
  SceneBench b;
  b.keepVertices = true;
  benchBegin(&b, 11, 0, {{12, 0, 139}, {13, 0, 1}});
  openClipRectangle();
  sceneFlowerSwarm();
  benchEnd(&b);
  ASSERT_EQ(b.swaps.size(), 140u);
  struct {
    int frame, half;
  } points[] = {{0, 20}, {100, 20}, {101, 20}, {112, 20}, {113, 21}, {137, 22}, {138, 23}};
  for (auto p : points) {
    std::vector<SpriteSeen> seen = spritesOf(b, (size_t)p.frame);
    ASSERT_GT(seen.size(), 1u);
    EXPECT_EQ(seen.back().half, 320) << "the cover, frame " << p.frame;
    seen.pop_back();
    for (const SpriteSeen& m : seen) ASSERT_EQ(m.half, p.half) << "frame " << p.frame;
  }
}

// ---- scene 5 ----

TEST(SceneFlowerBackdrop, EndPatternAtStartShowsBackdropInBothBuffers) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 15, 0, {});
  sceneFlowerBackdrop();
  benchEnd(&b);
  EXPECT_EQ(b.swaps.size(), 1u);  // the set-up's own swap
  EXPECT_EQ(b.polls, 0);
  const FxU16* front = glideFrontBuffer();
  const FxU16* back = glideBackBuffer();
  EXPECT_TRUE(std::equal(front + 100 * 640, front + 380 * 640, back + 100 * 640));
  EXPECT_FALSE(letterboxAllZero(front, true));
}

TEST(SceneFlowerBackdrop, CameraStopsAfter148MovesAndDepthIsReset) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 13, 0, {{14, 0, 160}, {15, 0, 1}});
  sceneFlowerBackdrop();
  const FxU16* depth = glideDepthBuffer();
  bool depthZero = std::all_of(depth, depth + 640 * 480, [](FxU16 d) { return d == 0; });
  bool colourKept = !letterboxAllZero(glideBackBuffer(), true);
  benchEnd(&b);
  ASSERT_EQ(b.swaps.size(), 162u);
  for (int i = 0; i < 161; i++) {
    float want = -200.0f + 6.0f * (float)std::min(i + 1, 148);
    EXPECT_EQ(b.swaps[i + 1].cameraZ, want) << "frame " << i;
  }
  EXPECT_EQ(gCameraPos[2], 688.0f);
  EXPECT_TRUE(depthZero);
  EXPECT_TRUE(colourKept);
  for (int i = 1; i < 162; i++) EXPECT_GT(b.swaps[i].triangles, 0) << i;
}

// ---- scene 6 ----

TEST(SceneEnvBall, EndPatternAtStartClearsOnceAndReturns) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 17, 0, {});
  sceneEnvBall();
  bool cleared = letterboxAllZero(glideBackBuffer(), true);
  benchEnd(&b);
  EXPECT_EQ(b.swaps.size(), 0u);
  EXPECT_EQ(b.polls, 0);
  EXPECT_TRUE(cleared);
}

static int32_t lcgNext(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return (int32_t)((*state >> 16) & 0x7FFF);
}

TEST(SceneEnvBall, TurnsOnEveryFourthRowAndZooms) {
  NEED_DATA();
  SceneBench b;
  b.keepVertices = true;
  benchBegin(&b, 15, 1, {{16, 1, 1}, {16, 4, 3}, {16, 5, 2}, {16, 8, 1}, {16, 9, 60}, {17, 0, 1}});
  showSeed(777);
  sceneEnvBall();
  int32_t next = showRandom();
  benchEnd(&b);
  ASSERT_EQ(b.swaps.size(), 68u);
  // three frames read row 4 and one row 8: four new turns, one draw each
  uint32_t ref = 777;
  for (int i = 0; i < 4; i++) lcgNext(&ref);
  EXPECT_EQ(next, lcgNext(&ref));
  // the rush: 880 units over 38 frames, then still
  EXPECT_EQ(b.swaps[8].cameraZ, -200.0f);
  EXPECT_EQ(b.swaps[9].cameraZ, -199.0f);
  EXPECT_EQ(b.swaps[37].cameraZ, 680.0f);
  EXPECT_EQ(b.swaps[67].cameraZ, 680.0f);
  // the backdrop (w 10) keeps to the letterbox; the ball may leave it
  bool ballOutside = false;
  for (size_t f = 0; f < b.frameYs.size(); f++) {
    for (size_t t = 0; t < b.frameOow[f].size(); t++) {
      float y0 = b.frameYs[f][t * 3], y1 = b.frameYs[f][t * 3 + 1], y2 = b.frameYs[f][t * 3 + 2];
      float lo = std::min({y0, y1, y2}), hi = std::max({y0, y1, y2});
      if (b.frameOow[f][t] == 0.1f) {
        EXPECT_GE(lo, 100.0f);
        EXPECT_LE(hi, 380.0f);
      } else if (lo < 100.0f || hi > 380.0f) {
        ballOutside = true;
      }
    }
  }
  EXPECT_TRUE(ballOutside) << "the ball reaches over the bars";
  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.clipMinY, 100u);
  EXPECT_EQ(s.clipMaxY, 379u);
  EXPECT_EQ(gClipMinY, 100);
  EXPECT_EQ(gClipMaxY, 379);
}

// ---- scene 7 ----

TEST(SceneFountain, EndPatternAtStartOnlySetsUp) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 19, 0, {});
  sceneFountain();
  benchEnd(&b);
  EXPECT_EQ(b.swaps.size(), 0u);
  EXPECT_EQ(b.polls, 0);
  GlideState s;
  glideGetState(&s);
  // the full screen less the top row, alike in the board and the clippers
  EXPECT_EQ(s.clipMinX, 0u);
  EXPECT_EQ(s.clipMinY, 1u);
  EXPECT_EQ(s.clipMaxX, 639u);
  EXPECT_EQ(s.clipMaxY, 479u);
  EXPECT_EQ(gClipMinY, 1);
  EXPECT_EQ(gClipMaxY, 479);
}

TEST(SceneFountain, DrawsUntilPattern19) {
  NEED_DATA();
  SceneBench b;
  benchBegin(&b, 17, 0, {{18, 0, 5}, {19, 0, 1}});
  sceneFountain();
  benchEnd(&b);
  ASSERT_EQ(b.swaps.size(), 6u);
  for (const SwapRecord& r : b.swaps) EXPECT_GT(r.triangles, 0);
  EXPECT_TRUE(std::none_of(b.swaps.begin(), b.swaps.end(), [](const SwapRecord& r) { return r.polls == 0; }));
}

// Row 0 is outside the scene's clip: whatever the scene before left there in
// either buffer must not show through on any frame.
TEST(SceneFountain, TopRowBlackInEveryFrame) {
  NEED_DATA();
  SceneBench b;
  b.grabAt = {0, 1, 2, 3};
  benchBegin(&b, 17, 0, {{18, 0, 4}, {19, 0, 1}});
  const GrBuffer_t buffers[2] = {GR_BUFFER_FRONTBUFFER, GR_BUFFER_BACKBUFFER};
  for (GrBuffer_t buffer : buffers) {
    GrLfbInfo_t info;
    info.size = sizeof(info);
    ASSERT_TRUE(grLfbLock(GR_LFB_WRITE_ONLY, buffer, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE, &info));
    uint16_t* row = (uint16_t*)info.lfbPtr;
    for (int x = 0; x < 640; x++) row[x] = 0x07E0;  // a green streak
    grLfbUnlock(GR_LFB_WRITE_ONLY, buffer);
  }
  sceneFountain();
  benchEnd(&b);
  ASSERT_EQ(b.grabs.size(), 4u);
  for (size_t f = 0; f < b.grabs.size(); f++) {
    int lit = 0;
    for (int x = 0; x < 640; x++) lit += b.grabs[f][x] != 0;
    EXPECT_EQ(lit, 0) << "frame " << f;
    int picture = 0;  // the rows below still show the picture
    for (int x = 0; x < 640; x++) picture += b.grabs[f][640 + x] != 0;
    EXPECT_GT(picture, 600) << "frame " << f;
  }
}

// ---- scene 8 ----

TEST(SceneFinale, FixedFramesBarsStayBlack) {
  NEED_DATA();
  SceneBench b;
  b.grabAt = {3, 50, 103, 200, 353};
  benchBegin(&b, 19, 0, {});
  sceneFinale();
  bool backBars = barsBlack(glideBackBuffer());
  benchEnd(&b);
  EXPECT_EQ(b.polls, 0);  // the music is not read
  ASSERT_EQ(b.swaps.size(), 4u + 100u + 250u);
  EXPECT_EQ(benchFramesIn(&b, 1), 100);
  EXPECT_EQ(benchFramesIn(&b, 2), 250);
  for (int i = 4; i < 104; i++) EXPECT_EQ(b.swaps[i].state.lfbConstantAlpha, 30) << i;
  EXPECT_EQ(b.swaps[104].state.lfbConstantAlpha, 0);  // the second picture starts invisible
  // 190 is reached on the phase's 238th frame and held for the last 12
  for (int i = 104 + 237; i < 354; i++) EXPECT_EQ(b.swaps[i].state.lfbConstantAlpha, 190) << i;
  EXPECT_LT(b.swaps[104 + 236].state.lfbConstantAlpha, 190);
  ASSERT_EQ(b.grabs.size(), 5u);
  for (const auto& g : b.grabs) EXPECT_TRUE(barsBlack(g.data()));
  EXPECT_TRUE(backBars);
  EXPECT_FALSE(letterboxAllZero(b.grabs[2].data(), true));
  EXPECT_EQ(gClipMinY, 100);
  EXPECT_EQ(gClipMaxY, 379);
}
