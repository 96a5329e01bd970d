/*
 * Thin wrappers over Glide state calls; the three blend presets set the same blend function, so
 * the last one called wins.
 */
#include "presets.h"

#include "glide.h"

// Alpha 0 replaces the old colour; alpha 255 adds to it in full.
void blendAddAlpha(void) { grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO); }

void chromaKeyOn(uint32_t key) {
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
  grChromakeyValue(key);
}

void lfbSetTranslucency(int32_t level) {
  // 565 writes carry no alpha of their own; they take the constant one.
  if (level < 0) level = 0;
  if (level > 255) level = 255;
  grLfbConstantAlpha((GrAlpha_t)level);
  grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  // Level 128 weighs the picture by 128/255 and the old pixel by 127/255.
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
}

void blendMultiply(void) { grAlphaBlendFunction(GR_BLEND_ZERO, GR_BLEND_SRC_COLOR, GR_BLEND_ONE, GR_BLEND_ZERO); }

void depthTextureDefaults(void) {
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  // Strictly greater, so a pixel at equal depth is rejected.
  grDepthBufferFunction(GR_CMP_GREATER);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
}
