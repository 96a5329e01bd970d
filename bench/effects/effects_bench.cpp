// Frame costs of the sprite effects on the software device, rasterising
// included: one sprite, a fountain frame, a swarm frame, the trail ring.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "fountain.h"
#include "glide.h"
#include "show.h"
#include "sprite.h"
#include "swarm.h"
#include "trail.h"
#include "trig.h"

namespace {

// Times effect code through Google Benchmark, with each benchmark calling deviceOpen before its
// loop. Only the first call sets up the device, so clip window, blend and colour combine carry
// over from one benchmark to the next. A benchmark that changes any of these puts the deviceOpen
// values back after its loop, and a new one must do the same or it skews those that run later.
TextureSlot gGlow;  // a 256x256 RGB565 texture in TMU memory
FxU16 gGlowTexels[256 * 256];

void deviceOpen() {
  static bool open = false;
  if (open) return;
  open = true;
  grGlideInit();
  grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_RGBA, GR_ORIGIN_UPPER_LEFT, 2, 1);
  // Byte offsets into a vertex of 4-byte floats: x and y at 0, q at 8, r, g, b at 12, then two s,
  // t pairs at 24 and 32, 40 bytes in all.
  grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_Q, 8, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST0, 24, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST1, 32, GR_PARAM_ENABLE);
  grClipWindow(0, 100, 639, 379);
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
  trigTablesBuild();
  // The product wraps as unsigned 32-bit and its top 16 bits become the texel, giving a scattered
  // but repeatable pattern: i = 1 gives 40503.
  for (int i = 0; i < 256 * 256; i++) gGlowTexels[i] = (FxU16)(i * 2654435761u >> 16);
  gGlow.info = {GR_LOD_LOG2_256, GR_LOD_LOG2_256, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, gGlowTexels};
  gGlow.startAddress = 0;
  grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &gGlow.info);
  grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &gGlow.info);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
}

void BM_SpriteHalf20(benchmark::State& state) {
  deviceOpen();
  for (auto _ : state) spriteDraw(320, 240, 20, 100.0f);
}
BENCHMARK(BM_SpriteHalf20);

// Scene 7's frame without its picture: 60 particles moved, projected, drawn.
void BM_FountainFrame60(benchmark::State& state) {
  deviceOpen();
  grClipWindow(0, 0, 639, 479);
  // These globals hold the same rows as the device's clip window, so the two are changed together
  // here and restored together below.
  gClipMinY = 0, gClipMaxY = 479;
  ParticleSystem ps{};
  fountainInit(&ps, 60);
  fountainMove(&ps, -75, -22, 0);
  for (auto _ : state) {
    // The particles carry over between iterations, so later laps time a fountain already in
    // motion.
    fountainUpdate(&ps);
    fountainToWorld(&ps);
    fountainToCamera(&ps);
    fountainDraw(&ps, &gGlow);
  }
  free(ps.particles);
  grClipWindow(0, 100, 639, 379);
  gClipMinY = 100, gClipMaxY = 379;
}
BENCHMARK(BM_FountainFrame60);

// A swarm of a flower's size chasing the target, cover included.
void BM_SwarmChase(benchmark::State& state) {
  deviceOpen();
  Swarm s{};
  // Seeded before swarmInit so that both arguments start from the same seed.
  showSeed(1);
  swarmInit(&s, &gGlow, &gGlow, (int32_t)state.range(0));
  s.size = 20.0f;
  for (auto _ : state) swarmChase(&s);
  free(s.members);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
}
BENCHMARK(BM_SwarmChase)->Arg(0)->Arg(300);

// Scene 3's ring: five trails of 30, banded with 30 steps.
void BM_TrailRing(benchmark::State& state) {
  deviceOpen();
  grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  float follow[5][3], anchor[5][3];
  Trail trails[5];
  for (int k = 0; k < 5; k++) {
    // Table indices 0, 72, 144, 216 and 288 are a fifth of 360 apart.
    anchor[k][0] = 60.0f * gCosTable[k * 72];
    anchor[k][1] = 60.0f * gSinTable[k * 72];
    anchor[k][2] = 0.0f;
    follow[k][0] = 0.3f * gCosTable[k * 72];
    follow[k][1] = 1.0f;
    follow[k][2] = 0.3f * gSinTable[k * 72];
    trailInit(&trails[k], 30, -20, follow[k], anchor[k]);
  }
  for (auto _ : state) {
    for (int k = 0; k < 5; k++) trailFollow(&trails[k]);
    // One call draws all five trails, after every one has moved.
    trailsDrawBand(trails, 5, 30);
  }
  for (int k = 0; k < 5; k++) trailFree(&trails[k]);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
}
BENCHMARK(BM_TrailRing);

}  // namespace

BENCHMARK_MAIN();
