#include "swarm.h"

#include <cstdlib>

#include "glide.h"
#include "show.h"
#include "sprite.h"
#include "trig.h"

int32_t gSwarmAngle = 0;  // the target's phase, degrees 1..360 once running; carries across scenes

static void swarmSelect(TextureSlot* slot) {
  grTexSource(GR_TMU0, slot->startAddress, GR_MIPMAPLEVELMASK_BOTH, &slot->info);
}

void swarmInit(Swarm* swarm, TextureSlot* spriteTexture, TextureSlot* coverTexture, int32_t count) {
  swarm->members = (SwarmPoint*)malloc((count > 0 ? (size_t)count : 1) * sizeof(SwarmPoint));
  swarm->count = count;
  swarm->spriteTexture = spriteTexture;
  swarm->coverTexture = coverTexture;
  // Four numbers a member, in this order: whole-pixel position, whole-pixel
  // velocity from -5 to 4.
  for (int32_t i = 0; i < count; i++) {
    SwarmPoint* m = &swarm->members[i];
    m->x = (float)(showRandom() % 640);
    m->y = (float)(showRandom() % 480);
    m->vx = (float)(showRandom() % 10 - 5);
    m->vy = (float)(showRandom() % 10 - 5);
  }
}

// Nudges a velocity by 0.15 pixels per frame towards the target; nothing
// limits or damps it, so the flock overshoots and swirls.
static void swarmSteer(float position, float target, float* velocity) {
  if (position < target)
    *velocity += 0.15f;
  else if (position > target)
    *velocity -= 0.15f;
}

void swarmChase(Swarm* swarm) {
  gSwarmAngle = gSwarmAngle % 360 + 1;
  int32_t a = gSwarmAngle;
  // An upright figure eight, 400 by 400 pixels about the screen centre, one
  // lap per 360 frames.
  swarm->targetX = 320.0f + 200.0f * gSinTable[(2 * a) % 360];
  swarm->targetY = 240.0f + 200.0f * gCosTable[a];

  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
  swarmSelect(swarm->spriteTexture);
  for (int32_t i = 0; i < swarm->count; i++) {
    SwarmPoint* m = &swarm->members[i];
    m->x += m->vx;
    m->y += m->vy;
    swarmSteer(m->x, swarm->targetX, &m->vx);
    swarmSteer(m->y, swarm->targetY, &m->vy);
    spriteDraw((int32_t)m->x, (int32_t)m->y, (int32_t)swarm->size, 100.0f);
  }

  // The cover multiplies the frame by its texture: dark texels darken it.
  grAlphaBlendFunction(GR_BLEND_DST_COLOR, GR_BLEND_ZERO, GR_BLEND_ZERO, GR_BLEND_ZERO);
  swarmSelect(swarm->coverTexture);
  spriteDraw(320, 240, 320, 100.0f);
}

void swarmSeek(Swarm* swarm, const Mesh* mesh) {
  swarmSelect(swarm->spriteTexture);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);

  int32_t vertices = mesh && mesh->screenVertices ? mesh->vertexCount : 0;
  for (int32_t i = 0; i < swarm->count; i++) {
    SwarmPoint* m = &swarm->members[i];
    if (i < vertices) {
      const ScreenVertex* s = &mesh->screenVertices[i];
      m->x += m->vx;
      m->y += m->vy;
      m->x += (s->x - m->x) / 2.0f;
      m->y += (s->y - m->y) / 2.0f;
    }
    spriteDraw((int32_t)m->x, (int32_t)m->y, (int32_t)swarm->size, 100.0f);
  }
}
