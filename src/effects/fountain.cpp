#include "fountain.h"

#include <cstdlib>
#include <ctime>

#include "glide.h"
#include "host.h"
#include "show.h"
#include "sprite.h"
#include "trig.h"

// The host owns the wall clock (so a fixed --clock reproduces a run); this
// stand-in answers only in programs that link no host, such as the tests.
__attribute__((weak)) uint32_t hostWallClockSeconds(void) { return (uint32_t)time(nullptr); }

// Four numbers per birth, in this order: dx, dy, dz, speed.
static void fountainBirth(Particle* p) {
  p->local[0] = p->local[1] = p->local[2] = 0.0f;
  p->brightness = 255.0f;
  p->direction[0] = (float)((showRandom() % 255) * 0.00125f - 0.16);
  p->direction[1] = -(showRandom() % 255) * (1.0f / 255.0f);
  p->direction[2] = (float)((showRandom() % 255) * 0.00125f - 0.16);
  p->speed = showRandom() * 0.001f;
}

void fountainInit(ParticleSystem* ps, int32_t count) {
  showSeed(hostWallClockSeconds());
  ps->origin[0] = ps->origin[1] = ps->origin[2] = 0.0f;
  ps->count = count;
  ps->particles = (Particle*)calloc(count > 0 ? (size_t)count : 1, sizeof(Particle));
  for (int32_t i = 0; i < count; i++) fountainBirth(&ps->particles[i]);
}

void fountainSetPosition(ParticleSystem* ps, int32_t x, int32_t y, int32_t z) {
  ps->origin[0] = (float)x;
  ps->origin[1] = (float)y;
  ps->origin[2] = (float)z;
}

void fountainMove(ParticleSystem* ps, int32_t dx, int32_t dy, int32_t dz) {
  ps->origin[0] += (float)dx;
  ps->origin[1] += (float)dy;
  ps->origin[2] += (float)dz;
}

void fountainUpdate(ParticleSystem* ps) {
  for (int32_t i = 0; i < ps->count; i++) {
    Particle* p = &ps->particles[i];
    for (int k = 0; k < 3; k++) p->local[k] += p->speed * p->direction[k];
    p->speed = (float)(p->speed * 0.93);
    p->brightness = (float)(p->brightness * 0.93);
    if (p->speed < 0.7) fountainBirth(p);
  }
}

// Turns v in place by three whole-degree angles with the given tables: about
// z by a, then y by b, then x by c (the turn meshes get).
static void fountainTurn(float* v, const float* s, const float* c, int32_t a, int32_t b, int32_t cc) {
  float x = v[0], y = v[1], z = v[2];
  float x1 = x * c[a] - y * s[a];
  float y1 = x * s[a] + y * c[a];
  float x2 = x1 * c[b] - z * s[b];
  float z1 = x1 * s[b] + z * c[b];
  float y2 = y1 * c[cc] - z1 * s[cc];
  float z2 = y1 * s[cc] + z1 * c[cc];
  v[0] = x2;
  v[1] = y2;
  v[2] = z2;
}

bool fountainRotate(ParticleSystem* ps, int32_t a, int32_t b, int32_t c) {
  if (a == 0 && b == 0 && c == 0) return false;
  for (int32_t i = 0; i < ps->count; i++) fountainTurn(ps->particles[i].local, gSinTable, gCosTable, a, b, c);
  return true;
}

void fountainToWorld(ParticleSystem* ps) {
  for (int32_t i = 0; i < ps->count; i++) {
    Particle* p = &ps->particles[i];
    for (int k = 0; k < 3; k++) p->view[k] = ps->origin[k] + p->local[k];
  }
}

void fountainToCamera(ParticleSystem* ps) {
  for (int32_t i = 0; i < ps->count; i++) {
    float* v = ps->particles[i].view;
    for (int k = 0; k < 3; k++) v[k] -= gCameraPos[k];
    fountainTurn(v, gSinNegTable, gCosNegTable, gCameraAngles[0], gCameraAngles[1], gCameraAngles[2]);
  }
}

// Truncates toward zero, holding values beyond any screen inside int32 range
// (a particle just in front of the projection centre projects enormous).
static int32_t fountainPixel(float v) {
  if (v > 1e9f) return 1000000000;
  if (v < -1e9f) return -1000000000;
  return (int32_t)v;
}

void fountainDraw(ParticleSystem* ps, TextureSlot* slot) {
  grDepthBufferFunction(GR_CMP_ALWAYS);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
  grTexSource(GR_TMU0, slot->startAddress, GR_MIPMAPLEVELMASK_BOTH, &slot->info);

  for (int32_t i = 0; i < ps->count; i++) {
    Particle* p = &ps->particles[i];
    float x = p->view[0], y = p->view[1], z = p->view[2];
    // At or behind the projection centre the sprite would divide by zero or
    // come out mirrored: such a particle is not drawn.
    if (z <= -500.0f) continue;
    float k = (float)(500.0 / (z + 500.0));
    p->screenX = x * k + 320.0f;
    p->screenY = y * k + 240.0f;
    p->w = 500.0f - z;

    uint32_t v = (uint32_t)(int32_t)p->brightness;  // red and green; blue 80, alpha 0 (RGBA)
    grConstantColorValue(((v | v << 8) << 16) | 0x5000);
    spriteDraw(fountainPixel(p->screenX), fountainPixel(p->screenY), fountainPixel(48.0f * k), p->w);
  }

  grDepthBufferFunction(GR_CMP_GREATER);
  grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
}
