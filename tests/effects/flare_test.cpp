/*
 * Checks that lensFlareDraw strings eight square sprites along the line through the light and a
 * second point, cuts them to the letterbox and adds them to the picture. The fixture's hook stores
 * each triangle with the render state of that moment, and spritesOf pairs the triangles into
 * sprites, in drawing order.
 */
#include "flare.h"

#include "recorder.h"

namespace {

using FlareTest = DeviceTest;

// Half sides in pixels. Index i means the same sprite here, in kTexture and in a case's centres.
const int32_t kHalf[8] = {80, 48, 48, 16, 80, 32, 48, 64};
const int kTexture[8] = {0, 1, 0, 2, 3, 0, 1, 3};  // t1 t2 t1 t3 t4 t1 t2 t4

struct Centre {
  int32_t x, y;
};

TEST_F(FlareTest, EightSpritesAlongTheLine) {
  struct {
    const char* what;
    int32_t lightX, lightY, toX, toY;
    Centre centres[8];
  } const cases[] = {
      {"worked example", 99, 99, 320, 240,
       {{99, 99}, {209, 169}, {220, 176}, {231, 183}, {518, 366}, {474, 338}, {485, 345}, {65, 77}}},
      // Sprite 8 at -36.5, -24.5, truncated toward zero.
      {"light near the corner", 10, 10, 320, 240,
       {{10, 10}, {165, 125}, {180, 136}, {196, 148}, {599, 447}, {537, 401}, {552, 412}, {-36, -24}}},
      {"light on the second point", 200, 150, 200, 150,
       {{200, 150}, {200, 150}, {200, 150}, {200, 150}, {200, 150}, {200, 150}, {200, 150}, {200, 150}}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    calls.clear();
    // With the letterbox in force the corners would be cut and no longer lie a half side from the
    // centre.
    openClipGlobals();
    lensFlareDraw(&slots[0], &slots[1], &slots[2], &slots[3], k.lightX, k.lightY, 123.0f, k.toX, k.toY);
    std::vector<SpriteSeen> seen = spritesOf(calls);
    ASSERT_EQ(seen.size(), 8u);
    for (int i = 0; i < 8; i++) {
      SCOPED_TRACE(i + 1);
      EXPECT_EQ(seen[i].a.x, (float)(k.centres[i].x - kHalf[i]));
      EXPECT_EQ(seen[i].a.y, (float)(k.centres[i].y - kHalf[i]));
      EXPECT_EQ(seen[i].d.x, (float)(k.centres[i].x + kHalf[i]));
      EXPECT_EQ(seen[i].d.y, (float)(k.centres[i].y + kHalf[i]));
      EXPECT_FLOAT_EQ(seen[i].a.oow, 1.0f / 123.0f);
      EXPECT_EQ(seen[i].state.texStartAddress, slots[kTexture[i]].startAddress);
    }
  }
}

TEST_F(FlareTest, SpritesOffTheLetterboxAreDroppedTheRestDrawn) {
  // Sprites 1 and 8 end above row 100; the other six reach the band.
  lensFlareDraw(&slots[0], &slots[1], &slots[2], &slots[3], 10, 10, 100.0f, 320, 240);
  std::vector<SpriteSeen> seen = spritesOf(calls);
  ASSERT_EQ(seen.size(), 6u);
  // A dropped sprite leaves no gap in the recording, so seen[0] is sprite 2.
  EXPECT_EQ(seen[0].state.texStartAddress, slots[1].startAddress);
  EXPECT_EQ(seen[0].a.y, 100.0f);  // sprite 2, 125 - 48, cut at the band's top
  for (const SpriteSeen& s : seen) {
    EXPECT_GE(s.a.y, 100.0f);
    EXPECT_LE(s.d.y, 379.0f);
    EXPECT_LE(s.d.x, 639.0f);
  }
}

TEST_F(FlareTest, DrawsAdditivelyAndRestoresTheDefaults) {
  // The constant colour scales the texture, so the caller tints the flare with it and the draw
  // must not overwrite it.
  grConstantColorValue(0x80808080u);
  lensFlareDraw(&slots[0], &slots[1], &slots[2], &slots[3], 320, 240, 100.0f, 330, 250);
  ASSERT_EQ(calls.size(), 16u);
  for (const DrawCall& c : calls) {
    const GlideState& s = c.state;
    EXPECT_EQ(s.depthFunction, GR_CMP_ALWAYS);
    EXPECT_EQ(s.colorFunction, GR_COMBINE_FUNCTION_SCALE_OTHER);
    EXPECT_EQ(s.colorFactor, GR_COMBINE_FACTOR_LOCAL);
    EXPECT_EQ(s.colorLocal, GR_COMBINE_LOCAL_CONSTANT);
    EXPECT_EQ(s.colorOther, GR_COMBINE_OTHER_TEXTURE);
    EXPECT_EQ(s.blendRgbSf, GR_BLEND_ONE);
    EXPECT_EQ(s.blendRgbDf, GR_BLEND_ONE);
    EXPECT_EQ(s.blendAlphaSf, GR_BLEND_ONE);
    EXPECT_EQ(s.blendAlphaDf, GR_BLEND_ZERO);
    EXPECT_EQ(s.constantColor, 0x80808080u);  // the caller's
  }
  // Depth test, combine and blend go back to fixed defaults; the selected texture does not.
  GlideState after = state();
  EXPECT_EQ(after.depthFunction, GR_CMP_GREATER);
  EXPECT_EQ(after.colorFunction, GR_COMBINE_FUNCTION_LOCAL);
  EXPECT_EQ(after.colorFactor, GR_COMBINE_FACTOR_ZERO);
  EXPECT_EQ(after.colorLocal, GR_COMBINE_LOCAL_ITERATED);
  EXPECT_EQ(after.colorOther, GR_COMBINE_OTHER_CONSTANT);
  EXPECT_EQ(after.blendRgbSf, GR_BLEND_ONE);
  EXPECT_EQ(after.blendRgbDf, GR_BLEND_ZERO);
  EXPECT_EQ(after.blendAlphaSf, GR_BLEND_ONE);
  EXPECT_EQ(after.blendAlphaDf, GR_BLEND_ZERO);
  EXPECT_EQ(after.texStartAddress, slots[3].startAddress);  // t4, the last drawn
}

}  // namespace
