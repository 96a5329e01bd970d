// Scene 4: a flower drawn as glowing points, two copies on alternate
// refreshes, drifting away and tumbling; at pattern 11 the points break
// loose as a swarm that chases a figure eight.
#include "scene_common.h"

#include <cstdlib>

// Flat projection of every camera-space vertex, each drawn as an additive
// sprite whose size shrinks with depth.
static void flowerDrawPoints(Mesh* flower) {
  for (int32_t i = 0; i < flower->vertexCount; i++) {
    const MeshVertex* v = &flower->viewVertices[i];
    float a = 500.0f / (v->z + 800.0f);
    float sx = a * v->x + 320.0f;
    float sy = a * v->y + 240.0f;
    flower->screenVertices[i].x = sx;
    flower->screenVertices[i].y = sy;
    spriteDraw((int32_t)sx, (int32_t)sy, (int32_t)(32.0f * a), 100.0f);
  }
}

static void flowerTumble(Mesh* flower, int32_t a, int32_t b, int32_t c) {
  meshRotate(flower, a, b, c);
  meshRotateNormals(flower, a, b, c);
  meshToWorld(flower);
  meshToCamera(flower);
}

static void flowerDrift(Mesh* a, Mesh* b, int32_t* step) {
  int32_t move = flowerDriftStep(step);
  meshMove(a, 0, 0, move);
  meshMove(b, 0, 0, move);
}

void sceneFlowerSwarm(void) {
  traceSceneStart(4);
  traceSetPhase(0);

  int32_t driftStep = 50;
  grDisableAllEffects();
  grDepthBufferFunction(GR_CMP_ALWAYS);

  TextureSlot spriteTexture = {};
  TextureSlot coverTexture = {};
  texLoad("textures\\lens1.3df", &spriteTexture, 0);
  texLoad("textures\\kelvo.3df", &coverTexture, 0);
  grTexSource(GR_TMU0, spriteTexture.startAddress, GR_MIPMAPLEVELMASK_BOTH, &spriteTexture.info);

  Mesh flowerA = {};
  Mesh flowerB = {};
  meshLoadD3o(&flowerA, "3dobjects\\flower.d3o", 60.0f, nullptr);
  meshCopy(&flowerA, &flowerB);
  meshSetPosition(&flowerA, 0, 0, -600);
  meshSetPosition(&flowerB, 0, 0, -600);

  Swarm swarm = {};
  swarmInit(&swarm, &spriteTexture, &coverTexture, flowerA.vertexCount);
  swarm.size = 20.0f;

  // The second copy stays this far turned against the first.
  flowerTumble(&flowerB, 2, 4, 8);

  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);

  // Phase 1: A and B on alternate refreshes.
  traceSetPhase(1);
  if (gMusicStatus.pattern != 11) {
    do {
      grBufferClear(0, 0, 0);
      flowerTumble(&flowerA, 4, 8, 16);
      flowerDrawPoints(&flowerA);
      grBufferSwap(1);
      grBufferClear(0, 0, 0);
      flowerDrift(&flowerA, &flowerB, &driftStep);
      flowerTumble(&flowerB, 4, 8, 16);
      flowerDrawPoints(&flowerB);
      scenePoll();
      grBufferSwap(1);
      flowerDrift(&flowerA, &flowerB, &driftStep);
    } while (gMusicStatus.pattern != 11);
  }

  // Hand-over: each point becomes a member where B drew it, moving with the
  // speed it had between the two copies.
  for (int32_t i = 0; i < swarm.count; i++) {
    const ScreenVertex* a = &flowerA.screenVertices[i];
    const ScreenVertex* b = &flowerB.screenVertices[i];
    swarm.members[i].x = b->x;
    swarm.members[i].y = b->y;
    swarm.members[i].vx = 2.0f * (b->x - a->x);
    swarm.members[i].vy = 2.0f * (b->y - a->y);
  }

  // Phase 2: the swarm; its sprites start growing after 101 frames.
  traceSetPhase(2);
  int32_t swarmFrame = 0;
  if (gMusicStatus.pattern != 13) {
    do {
      if (swarmFrame > 100) swarm.size = swarm.size + 0.08f;
      swarmFrame++;
      grBufferClear(0, 0, 0);
      swarmChase(&swarm);
      scenePoll();
      grBufferSwap(1);
    } while (gMusicStatus.pattern != 13);
  }

  // Nothing later uses the flowers or the members; the textures stay.
  meshFree(&flowerA);
  meshFree(&flowerB);
  free(swarm.members);
  swarm.members = nullptr;
  traceSceneEnd(4);
}
