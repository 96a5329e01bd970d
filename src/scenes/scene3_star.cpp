// Scene 3: a ring of five ribbons hanging from a tumbling, undrawn star,
// under a picture zoomed by a random amount every frame that slowly turns
// from faint to opaque.
#include "scene_common.h"

#define STAR_TRAILS 5
#define STAR_FIRST_VERTEX 2  // the trails hang from star vertices 2 to 6

void sceneStar(void) {
  traceSceneStart(3);
  traceSetPhase(0);

  float translucency = 20.0f;
  Image565 picture = {};
  pcxLoad("Graphics\\Scene3Tzl.pcx", 640, 280, &picture);
  Mesh star = {};
  meshLoadD3o(&star, "3dobjects\\star.d3o", 1.0f, nullptr);
  Image565 work = {};
  imageAlloc(640, 280, &work);

  grConstantColorValue(0xFFFFFFFF);
  grDepthBufferFunction(GR_CMP_GREATER);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_ITERATED, FXFALSE);

  // Each trail follows a normal of the star and starts at the matching
  // camera-space vertex; both arrays are refilled by the pipeline every frame.
  Trail trails[STAR_TRAILS] = {};
  bool haveTrails = star.normals != nullptr && star.vertexCount >= STAR_FIRST_VERTEX + STAR_TRAILS;
  if (haveTrails) {
    for (int32_t k = 0; k < STAR_TRAILS; k++)
      trailInit(&trails[k], 30, -20, &star.normals[k + STAR_FIRST_VERTEX].x,
                &star.viewVertices[k + STAR_FIRST_VERTEX].x);
  }

  grCullMode(GR_CULL_DISABLE);  // the ribbons show both sides
  lfbSetTranslucency(20);
  float turnStep = 4.0f;
  int32_t mirrorCounter = 0;
  int32_t frame = 0;

  traceSetPhase(1);
  if (gMusicStatus.pattern != 9) {
    do {
      scenePoll();
      grBufferClear(0, 0, 0);
      meshTransform(&star, (int32_t)turnStep, 1, 3);
      grConstantColorValue(0xFFFFFFFF);  // ribbons take alpha 255: opaque under the blend
      if (haveTrails) {
        for (int32_t k = 0; k < STAR_TRAILS; k++) trailFollow(&trails[k]);
        trailsDrawBand(trails, STAR_TRAILS, 30);
      }
      starMirrorStep(&turnStep, &mirrorCounter);
      int32_t r = showRandom();
      imageZoom((float)r * (1.0f / 32767.0f), 640, 280, picture.pixels, work.pixels);
      lfbSetTranslucency(starTranslucencyStep(&translucency, frame));
      sceneBlit(0, 100, 640, 280, work.pixels);
      frame++;
      grBufferSwap(0);
    } while (gMusicStatus.pattern != 9);
  }

  meshFree(&star);
  if (haveTrails) {
    for (int32_t k = 0; k < STAR_TRAILS; k++) trailFree(&trails[k]);
  }
  imageFree(&picture);  // neither picture is used again
  imageFree(&work);
  traceSceneEnd(3);
}
