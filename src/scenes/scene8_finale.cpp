// Scene 8: the view dives into one picture, smearing it into trails, then a
// second picture fades in over it, zooming ever faster. A fixed 100 + 250
// frames; the music is not read.
#include "scene_common.h"

#define FINALE_DIVE_FRAMES 100
#define FINALE_FADE_FRAMES 250

static void finaleSetClipRows(int32_t top, int32_t bottom) {
  gClipMinY = top;
  gClipMaxY = bottom;
  grClipWindow(0, (FxU32)top, 639, (FxU32)bottom);
}

void sceneFinale(void) {
  traceSceneStart(8);
  traceSetPhase(0);

  grDisableAllEffects();
  grConstantColorValue(0xFFFFFFFF);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);

  Image565 first = {};
  Image565 second = {};
  Image565 firstZoom = {};
  Image565 secondZoom = {};
  pcxLoad("Graphics\\Zephal.pcx", 640, 280, &first);
  pcxLoad("Graphics\\Orvendel.pcx", 640, 280, &second);
  imageAlloc(640, 280, &firstZoom);
  imageAlloc(640, 280, &secondZoom);

  grBufferSwap(1);
  // Both buffers black all over, bars included, then back to the letterbox.
  finaleSetClipRows(0, 479);
  grBufferClear(0, 0, 0);
  grBufferSwap(1);
  grBufferClear(0, 0, 0);
  grBufferSwap(1);
  finaleSetClipRows(100, 379);
  grBufferClear(0, 0, 0);

  // The first picture into both buffers (added onto black: unchanged).
  sceneBlit(0, 100, 640, 280, first.pixels);
  grBufferSwap(1);
  grBufferClear(0, 0, 0);
  sceneBlit(0, 100, 640, 280, first.pixels);
  lfbSetTranslucency(30);

  traceSetPhase(1);
  float firstFactor = 1.0f;
  for (int32_t f = 0; f < FINALE_DIVE_FRAMES; f++) {
    firstFactor = firstFactor * 0.98f;
    imageZoom(firstFactor, 640, 280, first.pixels, firstZoom.pixels);
    sceneBlit(0, 100, 640, 280, firstZoom.pixels);
    grBufferSwap(0);
  }

  traceSetPhase(2);
  float secondFactor = 1.0f;
  float shrink = 0.99f;
  float fade = 0.0f;
  for (int32_t f = 0; f < FINALE_FADE_FRAMES; f++) {
    secondFactor = shrink * secondFactor;
    imageZoom(secondFactor, 640, 280, second.pixels, secondZoom.pixels);
    int32_t level = finaleFadeStep(&fade);
    if (level >= 0) lfbSetTranslucency(level);
    sceneBlit(0, 100, 640, 280, secondZoom.pixels);
    grBufferSwap(0);
    shrink = shrink * 0.9999f;
  }

  imageFree(&first);
  imageFree(&firstZoom);
  imageFree(&second);
  imageFree(&secondZoom);
  traceSceneEnd(8);
}
