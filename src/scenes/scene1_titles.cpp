// Scene 1: two title cards come into focus, hold and cross-fade over a white
// wire-frame knot; then a picture fades in over the letterbox.
#include "scene_common.h"

#define TITLE_BLURS 16  // radius 0 (the card itself) to 15

static void titleRotateRates(float* a, float* b, float* c) {
  float t = *a;
  *a = *b;
  *b = *c;
  *c = t;
}

void sceneTitles(void) {
  traceSceneStart(1);
  traceSetPhase(0);

  Image565 first = {};
  Image565 second = {};
  pcxLoad("Graphics\\Text1.pcx", 640, 114, &first);
  pcxLoad("Graphics\\Text2.pcx", 480, 55, &second);

  Mesh knot = {};
  meshLoadD3o(&knot, "3dObjects\\Knot.d3o", 1.0f, nullptr);
  meshSetPosition(&knot, 0, 0, 100);
  cameraSetPosition(0, 0, -190);
  cameraSetAngles(0, 0, 0);
  knot.lightX = 0.0f;
  knot.lightY = 0.0f;
  knot.lightZ = -1500.0f;
  for (int32_t i = 0; i < knot.vertexCount; i++) {
    // white vertices: the lighting alone shades the lines
    knot.vertices[i].r = 255.0f;
    knot.vertices[i].g = 255.0f;
    knot.vertices[i].b = 255.0f;
  }

  // Each blur is made from the sharp card, not from the previous blur.
  Image565 firstBlur[TITLE_BLURS] = {};
  Image565 secondBlur[TITLE_BLURS] = {};
  firstBlur[0] = first;
  secondBlur[0] = second;
  for (int32_t k = 1; k < TITLE_BLURS; k++) {
    imageBlur(k, 640, 114, first.pixels, &firstBlur[k]);
    imageBlur(k, 480, 55, second.pixels, &secondBlur[k]);
  }

  grDepthBufferFunction(GR_CMP_ALWAYS);

  // Nothing is drawn until the music reaches pattern 5.
  while (gMusicStatus.pattern != 5) scenePoll();

  // Phase 1: the first card sharpens from radius 15 to 0 while it fades in.
  traceSetPhase(1);
  int32_t j = 0;  // first card's translucency
  float blur = 15.0f;
  do {
    grBufferClear(0, 0, 0);
    chromaKeyOn(0);
    lfbSetTranslucency(j);
    if (j < 254) j++;
    meshRenderWire(&knot, 1, 0, 1);
    cameraMove(0, 0, 1);
    sceneBlit(0, 150, 640, 114, firstBlur[(int32_t)blur].pixels);
    grBufferSwap(0);
    scenePoll();
    blur = blur - 0.08f;
  } while (blur >= 0.0f);

  // Phase 2: the first card holds until the next pattern starts.
  traceSetPhase(2);
  float rateA = 1.0f, rateB = 0.0f, rateC = 1.0f;
  while (gMusicStatus.row != 0) {
    grBufferClear(0, 0, 0);
    if ((gMusicStatus.row & 63) == 0) titleRotateRates(&rateA, &rateB, &rateC);
    meshRenderWire(&knot, (int32_t)rateA, (int32_t)rateB, (int32_t)rateC);
    sceneBlit(0, 150, 640, 114, first.pixels);
    scenePoll();
    grBufferSwap(0);
  }

  // Phase 3: the first card blurs away while the second sharpens in.
  traceSetPhase(3);
  rateA = 359.0f;
  rateB = 1.0f;
  rateC = 0.0f;
  blur = 0.0f;
  int32_t k = 255 - j;  // second card's translucency; j + k stays 255
  do {
    grBufferClear(0, 0, 0);
    chromaKeyOn(0);
    if (j > 0) {
      j--;
      k++;
    }
    lfbSetTranslucency(j);
    meshRenderWire(&knot, 359, 1, 0);
    sceneBlit(0, 150, 640, 114, firstBlur[(int32_t)blur].pixels);
    lfbSetTranslucency(k);
    sceneBlit(80, 170, 480, 55, secondBlur[15 - (int32_t)blur].pixels);
    grBufferSwap(0);
    scenePoll();
    blur = blur + 0.08f;
  } while (blur <= 15.0f);
  for (int32_t i = 0; i < TITLE_BLURS; i++) imageFree(&firstBlur[i]);

  // Phase 4: the second card holds until row 201.
  traceSetPhase(4);
  while (gMusicStatus.row < 201) {
    grBufferClear(0, 0, 0);
    if (gMusicStatus.row == 64) titleRotateRates(&rateA, &rateB, &rateC);
    meshRenderWire(&knot, (int32_t)rateA, (int32_t)rateB, (int32_t)rateC);
    sceneBlit(80, 170, 480, 55, second.pixels);
    scenePoll();
    grBufferSwap(0);
  }
  for (int32_t i = 0; i < TITLE_BLURS; i++) imageFree(&secondBlur[i]);

  // Phase 5: the closing picture is laid over the last frames at rising
  // translucency, 0 to 255 in steps of 5; no clear, no music.
  traceSetPhase(5);
  Image565 closing = {};
  pcxLoad("Graphics\\Orvendel2.pcx", 640, 280, &closing);
  grDisableAllEffects();
  blur = 0.0f;
  do {
    lfbSetTranslucency((int32_t)blur);
    sceneBlit(0, 100, 640, 280, closing.pixels);
    grBufferSwap(0);
    blur = blur + 5.0f;
  } while (blur <= 255.0f);

  imageFree(&closing);
  meshFree(&knot);  // nothing later draws the knot
  traceSceneEnd(1);
}
