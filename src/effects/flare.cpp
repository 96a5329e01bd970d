#include "flare.h"

#include "glide.h"
#include "sprite.h"

// One flare: which of the four textures (0-3), where along the line from the
// light (0) through the second point (1), and its half side in pixels.
struct FlarePiece {
  int texture;
  double along;
  int32_t half;
};

// Drawn in this order; sprites 5 to 7 lie beyond the second point, the last
// just behind the light.
static const FlarePiece kFlarePieces[8] = {
    {0, 0.0, 80}, {1, 0.5, 48}, {0, 0.55, 48}, {2, 0.6, 16},
    {3, 1.9, 80}, {0, 1.7, 32}, {1, 1.75, 48}, {3, -0.15, 64},
};

void lensFlareDraw(TextureSlot* t1, TextureSlot* t2, TextureSlot* t3, TextureSlot* t4, int32_t lightX,
                   int32_t lightY, float w, int32_t toX, int32_t toY) {
  TextureSlot* textures[4] = {t1, t2, t3, t4};
  int32_t dx = toX - lightX;
  int32_t dy = toY - lightY;

  grDepthBufferFunction(GR_CMP_ALWAYS);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);

  for (const FlarePiece& piece : kFlarePieces) {
    TextureSlot* slot = textures[piece.texture];
    grTexSource(GR_TMU0, slot->startAddress, GR_MIPMAPLEVELMASK_BOTH, &slot->info);
    int32_t cx = (int32_t)(lightX + piece.along * dx);
    int32_t cy = (int32_t)(lightY + piece.along * dy);
    spriteDraw(cx, cy, piece.half, w);
  }

  grDepthBufferFunction(GR_CMP_GREATER);
  grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
}
