// Reference frames: each scene run on a fixed script and seed, the front
// buffer taken at chosen swaps, kept at quarter size and compared with a
// tolerance. Full-size PNGs of the same frames are written next to the build
// for looking at. RETRACE_UPDATE_REFERENCE=1 rewrites the references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "filter.h"
#include "harness.h"
#include "image.h"
#include "lfb.h"
#include "presets.h"
#include "host.h"
#include "scenes.h"
#include "show.h"

struct FrameCase {
  const char* name;
  void (*scene)(void);
  uint32_t startPattern, startRow;
  std::vector<ClockStep> script;
  std::vector<int> grabAt;
  std::vector<const char*> files;  // the data the scene reads
};

static std::vector<FrameCase> frameCases() {
  return {
      {"scene1", sceneTitles, 5, 0, {{5, 0, 188}, {6, 201, 1}}, {0, 150, 282, 427},
       {"Graphics/Text1.pcx", "Graphics/Text2.pcx", "3dObjects/Knot.d3o", "Graphics/Orvendel2.pcx"}},
      {"scene2", sceneScroller, 1, 3, {{3, 4, 5}, {3, 5, 40}, {6, 0, 1}}, {20, 45},
       {"Graphics/Ascii4.pcx", "3dObjects/Knot.d3o", "3dObjects/bal.d3o", "textures/green.3df",
        "textures/paars.3df"}},
      {"scene3", sceneStar, 6, 0, {{7, 0, 560}, {9, 0, 1}}, {30, 560},
       {"Graphics/Scene3Tzl.pcx", "3dObjects/star.d3o"}},
      {"scene4", sceneFlowerSwarm, 9, 0, {{10, 0, 99}, {11, 0, 1}, {12, 0, 150}, {13, 0, 1}}, {60, 330},
       {"textures/lens1.3df", "textures/kelvo.3df", "3dObjects/flower.d3o"}},
      {"scene5", sceneFlowerBackdrop, 13, 0, {{14, 0, 200}, {15, 0, 1}}, {40, 200},
       {"3dObjects/flower.d3o", "textures/paars.3df", "Graphics/monster.pcx"}},
      {"scene6", sceneEnvBall, 15, 1, {{16, 1, 20}, {16, 4, 3}, {16, 5, 60}, {17, 0, 1}}, {10, 80},
       {"3dObjects/bollet.d3o", "textures/green.3df"}},
      {"scene7", sceneFountain, 17, 0, {{18, 0, 80}, {19, 0, 1}}, {20, 80},
       {"textures/lens1.3df", "Graphics/Robot.pcx"}},
      {"scene8", sceneFinale, 19, 0, {}, {60, 200, 353}, {"Graphics/Zephal.pcx", "Graphics/Orvendel.pcx"}},
  };
}

// Mean absolute difference per channel, and the share of pixels off by more than 48.
static void compareRgb(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, double* mean,
                       double* farShare) {
  double sum = 0;
  size_t far = 0;
  for (size_t i = 0; i < a.size(); i += 3) {
    int worst = 0;
    for (int c = 0; c < 3; c++) {
      int d = std::abs((int)a[i + c] - (int)b[i + c]);
      sum += d;
      worst = std::max(worst, d);
    }
    far += worst > 48;
  }
  *mean = sum / (double)a.size();
  *farShare = (double)far / (double)(a.size() / 3);
}

// FNV-1a over the files a scene reads: references are only comparable with
// frames made from the same data.
static std::string dataDigest(const FrameCase& c) {
  uint64_t h = 1469598103934665603ull;
  for (const char* f : c.files) {
    std::ifstream in(std::string(RETRACE_TEST_DATA_DIR) + "/" + f, std::ios::binary);
    char byte;
    while (in.get(byte)) h = (h ^ (uint8_t)byte) * 1099511628211ull;
    h = (h ^ 0xFF) * 1099511628211ull;  // file boundary
  }
  char text[17];
  snprintf(text, sizeof(text), "%016llx", (unsigned long long)h);
  return text;
}

static std::string digestPath(const FrameCase& c) {
  return std::string(RETRACE_REFERENCE_DIR) + "/" + c.name + ".data";
}

// Runs a case's scene on its script and returns the frames it asks for.
static std::vector<std::vector<uint16_t>> runCase(const FrameCase& c) {
  SceneBench b;
  b.grabAt = c.grabAt;
  benchBegin(&b, c.startPattern, c.startRow, c.script);
  showSeed(1);
  hostFixWallClock(946684800);  // the fountain's seed
  c.scene();
  benchEnd(&b);
  return b.grabs;
}

class SceneFrames : public ::testing::TestWithParam<int> {};

TEST_P(SceneFrames, MatchReference) {
  if (!benchHaveData()) GTEST_SKIP() << "no generated data";
  FrameCase c = frameCases()[GetParam()];
  bool update = getenv("RETRACE_UPDATE_REFERENCE") != nullptr;
  std::string dumpDir = std::string(RETRACE_TEST_DATA_DIR) + "/../scene-frames";
  std::filesystem::create_directories(dumpDir);

  std::string digest = dataDigest(c);
  std::ifstream stored(digestPath(c));
  std::string storedDigest;
  stored >> storedDigest;
  if (!update && storedDigest != digest)
    GTEST_SKIP() << c.name << ": the data changed since its references were made; remake them with "
                 << "RETRACE_UPDATE_REFERENCE=1 and look at them";

  const std::vector<std::vector<uint16_t>> grabs = runCase(c);
  ASSERT_EQ(grabs.size(), c.grabAt.size()) << "the scene drew fewer frames than the script asks";

  if (update) std::ofstream(digestPath(c)) << digest << "\n";
  for (size_t i = 0; i < grabs.size(); i++) {
    std::string tag = std::string(c.name) + "_f" + std::to_string(c.grabAt[i]);
    benchWritePng(dumpDir + "/" + tag + ".png", grabs[i].data(), 640, 480);
    std::vector<uint8_t> small = benchDownscale(grabs[i].data());
    std::string ref = std::string(RETRACE_REFERENCE_DIR) + "/" + tag + ".png";
    if (update) {
      ASSERT_TRUE(benchWriteRgbPng(ref, small.data(), 160, 120));
      continue;
    }
    std::vector<uint8_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(benchReadPng(ref, &want, &w, &h)) << "missing reference " << ref;
    ASSERT_EQ(w, 160);
    ASSERT_EQ(h, 120);
    double mean = 0, farShare = 0;
    compareRgb(small, want, &mean, &farShare);
    // small changes of rounding or dither pass; a moved or missing object does not
    EXPECT_LT(mean, 4.0) << tag;
    EXPECT_LT(farShare, 0.02) << tag;
  }
}

INSTANTIATE_TEST_SUITE_P(All, SceneFrames, ::testing::Range(0, 8), [](const ::testing::TestParamInfo<int>& p) {
  return std::string(frameCases()[p.param].name);
});

// The same frames drawn at render scale 2 hold to the scale-1 references once
// boxed down to their size: the 3D is finer, nothing moves. The full-size
// frames are written beside the scale-1 ones (sceneN_fK_x2.png) for looking at.
class SceneFramesAtScale2 : public ::testing::TestWithParam<int> {
 protected:
  void TearDown() override { glideSetRenderScale(1); }
};

TEST_P(SceneFramesAtScale2, MatchTheReferences) {
  if (!benchHaveData()) GTEST_SKIP() << "no generated data";
  FrameCase c = frameCases()[GetParam()];
  std::ifstream stored(digestPath(c));
  std::string storedDigest;
  stored >> storedDigest;
  if (storedDigest != dataDigest(c)) GTEST_SKIP() << c.name << ": the data changed since its references were made";
  std::string dumpDir = std::string(RETRACE_TEST_DATA_DIR) + "/../scene-frames";
  std::filesystem::create_directories(dumpDir);
  ASSERT_TRUE(glideSetRenderScale(2));
  const std::vector<std::vector<uint16_t>> grabs = runCase(c);
  ASSERT_EQ(grabs.size(), c.grabAt.size());
  for (size_t i = 0; i < grabs.size(); i++) {
    std::string tag = std::string(c.name) + "_f" + std::to_string(c.grabAt[i]);
    ASSERT_EQ(grabs[i].size(), (size_t)1280 * 960);
    benchWritePng(dumpDir + "/" + tag + "_x2.png", grabs[i].data(), 1280, 960);
    std::vector<uint8_t> small = benchDownscale(grabs[i].data(), 2), want;
    int w = 0, h = 0;
    ASSERT_TRUE(benchReadPng(std::string(RETRACE_REFERENCE_DIR) + "/" + tag + ".png", &want, &w, &h));
    ASSERT_EQ(small.size(), want.size());
    double mean = 0, farShare = 0;
    compareRgb(small, want, &mean, &farShare);
    EXPECT_LT(mean, 4.0) << tag;
    EXPECT_LT(farShare, 0.02) << tag;
  }
}

// The textured knot and ball, the environment-mapped flower and
// ball, and the fountain's sprites.
INSTANTIATE_TEST_SUITE_P(Some, SceneFramesAtScale2, ::testing::Values(1, 4, 5, 6),
                         [](const ::testing::TestParamInfo<int>& p) { return std::string(frameCases()[p.param].name); });

// The closing scene writes nothing but pictures through the frame buffer:
// at scales 2 and 3 its frames are the scale-1 frames with every pixel an
// N x N block, exactly.
TEST(SceneFinaleScaled, FramesAreTheScale1FramesEnlarged) {
  if (!benchHaveData()) GTEST_SKIP() << "no generated data";
  const FrameCase c = frameCases()[7];
  const std::vector<std::vector<uint16_t>> screen = runCase(c);
  ASSERT_EQ(screen.size(), c.grabAt.size());
  for (int n = 2; n <= 3; n++) {
    ASSERT_TRUE(glideSetRenderScale(n));
    const std::vector<std::vector<uint16_t>> big = runCase(c);
    glideSetRenderScale(1);
    ASSERT_EQ(big.size(), screen.size());
    for (size_t i = 0; i < big.size(); i++) {
      ASSERT_EQ(big[i].size(), (size_t)640 * 480 * n * n);
      size_t wrong = 0;
      for (int y = 0; y < 480 * n; y++)
        for (int x = 0; x < 640 * n; x++) wrong += big[i][(size_t)y * 640 * n + x] != screen[i][(y / n) * 640 + x / n];
      EXPECT_EQ(wrong, 0u) << "scale " << n << ", frame " << c.grabAt[i];
    }
  }
}

// The title cards as the opening scene cross-fades them (chroma key on,
// translucency, dither on) over a cleared screen: at scales 2 and 3 the frame
// is the scale-1 frame enlarged, exactly.
TEST(TitleCardsScaled, CrossFadeIsTheScale1FrameEnlarged) {
  if (!benchHaveData()) GTEST_SKIP() << "no generated data";
  std::vector<uint16_t> screen;
  for (int n = 1; n <= 3; n++) {
    ASSERT_TRUE(glideSetRenderScale(n));
    SceneBench b;
    benchBegin(&b, 5, 0, {});
    Image565 card1 = {}, card2 = {}, blurred = {};
    ASSERT_TRUE(pcxLoad("Graphics/Text1.pcx", 640, 114, &card1));
    ASSERT_TRUE(pcxLoad("Graphics/Text2.pcx", 480, 55, &card2));
    imageBlur(6, 640, 114, card1.pixels, &blurred);
    grBufferClear(0, 0, 0);
    chromaKeyOn(0);
    const struct {
      int level;
      uint16_t x, y;
      int w, h;
      const uint16_t* pixels;
    } writes[] = {{120, 0, 150, 640, 114, blurred.pixels}, {135, 80, 170, 480, 55, card2.pixels}};
    for (const auto& wr : writes) {
      lfbSetTranslucency(wr.level);
      GrLfbInfo_t info = {};
      info.size = sizeof info;
      grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
      lfbBlit(wr.x, wr.y, wr.w, wr.h, wr.pixels, info.lfbPtr);
      grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    }
    grBufferSwap(0);
    const uint16_t* front = glideFrontBuffer();
    benchEnd(&b);
    imageFree(&card1);
    imageFree(&card2);
    imageFree(&blurred);
    if (n == 1) {
      screen.assign(front, front + 640 * 480);
      size_t lit = 0;
      for (uint16_t p : screen) lit += p != 0;
      EXPECT_GT(lit, 10000u);  // the cards are there
      continue;
    }
    size_t wrong = 0;
    for (int y = 0; y < 480 * n; y++)
      for (int x = 0; x < 640 * n; x++) wrong += front[(size_t)y * 640 * n + x] != screen[(y / n) * 640 + x / n];
    EXPECT_EQ(wrong, 0u) << "scale " << n;
  }
  glideSetRenderScale(1);
}
