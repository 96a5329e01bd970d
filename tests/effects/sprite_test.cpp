/*
 * Checks spriteDraw, which builds a square from a centre, a half side and a depth, cuts it to the
 * clip globals and hands it over as two triangles. Position and texture coordinates must be cut
 * together, or the picture would be squeezed instead of cropped. A second test lists the inputs
 * that must draw nothing.
 */
#include "sprite.h"

#include <cmath>

#include "recorder.h"

namespace {

using SpriteTest = DeviceTest;

struct Corner {
  float x, y, sow, tow;
};

// One call of spriteDraw and the four corners it must produce. Only the rows of the clip rectangle
// vary; its columns are always 0 to 639.
struct SpriteCase {
  const char* what;
  int32_t clipMinY, clipMaxY;
  int32_t x, y, half;
  float w;
  Corner a, b, c, d;  // top left, top right, bottom left, bottom right, after clipping
};

TEST_F(SpriteTest, CornersAfterClipping) {
  // The last two cases span y from -80 to 560. The letterbox removes 180 rows at the top, so tow
  // there is 180 * 255 / 640 * 0.01, about 0.717. At the bottom it is built from 379 - 100 = 279
  // rows.
  const float su640 = 255.0f / 640.0f;  // sow per pixel of a 640-pixel sprite at oow 1
  const SpriteCase cases[] = {
      {"inside, w 100", 100, 379, 320, 240, 10, 100.0f,
       {310, 230, 0, 0}, {330, 230, 2.55f, 0}, {310, 250, 0, 2.55f}, {330, 250, 2.55f, 2.55f}},
      {"inside, w 10", 100, 379, 320, 240, 10, 10.0f,
       {310, 230, 0, 0}, {330, 230, 25.5f, 0}, {310, 250, 0, 25.5f}, {330, 250, 25.5f, 25.5f}},
      {"odd centre, full screen", 0, 479, 101, 57, 3, 1.0f,
       {98, 54, 0, 0}, {104, 54, 255, 0}, {98, 60, 0, 255}, {104, 60, 255, 255}},
      {"cut on the left", 100, 379, 0, 200, 50, 1.0f,
       {0, 150, 127.5f, 0}, {50, 150, 255, 0}, {0, 250, 127.5f, 255}, {50, 250, 255, 255}},
      // 640 wide and tall about the centre: what is left is the clip rectangle.
      // A cut side's texture coordinate counts from the edge already cut.
      {"screen cover, letterbox", 100, 379, 320, 240, 320, 100.0f,
       {0, 100, 0, 180 * su640 * 0.01f},
       {639, 100, 639 * su640 * 0.01f, 180 * su640 * 0.01f},
       {0, 379, 0, 279 * su640 * 0.01f},
       {639, 379, 639 * su640 * 0.01f, 279 * su640 * 0.01f}},
      {"screen cover, full screen", 0, 479, 320, 240, 320, 100.0f,
       {0, 0, 0, 80 * su640 * 0.01f},
       {639, 0, 639 * su640 * 0.01f, 80 * su640 * 0.01f},
       {0, 479, 0, 479 * su640 * 0.01f},
       {639, 479, 639 * su640 * 0.01f, 479 * su640 * 0.01f}},
  };
  for (const SpriteCase& k : cases) {
    SCOPED_TRACE(k.what);
    calls.clear();
    setClip(0, k.clipMinY, 639, k.clipMaxY);
    spriteDraw(k.x, k.y, k.half, k.w);
    std::vector<SpriteSeen> seen = spritesOf(calls);
    ASSERT_EQ(seen.size(), 1u);
    const ScreenVertex* got[4] = {&seen[0].a, &seen[0].b, &seen[0].c, &seen[0].d};
    const Corner* want[4] = {&k.a, &k.b, &k.c, &k.d};
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE("ABCD"[i]);
      EXPECT_FLOAT_EQ(got[i]->x, want[i]->x);
      EXPECT_FLOAT_EQ(got[i]->y, want[i]->y);
      // The tolerance grows with the value, from 0.0001 at zero to about 0.026 at 255.
      EXPECT_NEAR(got[i]->sow, want[i]->sow, 1e-4f * (1 + want[i]->sow));
      EXPECT_NEAR(got[i]->tow, want[i]->tow, 1e-4f * (1 + want[i]->tow));
      EXPECT_FLOAT_EQ(got[i]->oow, 1.0f / k.w);
      // Fields the sprite's combine never reads still arrive defined.
      EXPECT_EQ(got[i]->r, 0.0f);
      EXPECT_EQ(got[i]->g, 0.0f);
      EXPECT_EQ(got[i]->b, 0.0f);
      EXPECT_EQ(got[i]->sow1, 0.0f);
      EXPECT_EQ(got[i]->tow1, 0.0f);
    }
  }
}

// The first four squares miss the letterbox entirely; the one below spans rows 420 to 480, so it
// is the letterbox and not the screen that rejects it. The others have no area, or a depth whose
// reciprocal is infinite or zero.
TEST_F(SpriteTest, NothingReachesTheDevice) {
  struct {
    const char* what;
    int32_t x, y, half;
    float w;
  } const cases[] = {
      {"left of the rectangle", -100, 240, 50, 100.0f},
      {"right of it", 700, 240, 50, 100.0f},
      {"above the letterbox", 320, 20, 30, 100.0f},
      {"below it", 320, 450, 30, 100.0f},
      {"half side 0", 320, 240, 0, 100.0f},
      {"negative half side", 320, 240, -5, 100.0f},
      {"depth 0", 320, 240, 10, 0.0f},
      {"infinite depth", 320, 240, 10, INFINITY},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    calls.clear();
    spriteDraw(k.x, k.y, k.half, k.w);
    EXPECT_TRUE(calls.empty());
  }
}

}  // namespace
