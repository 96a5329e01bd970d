// The particle fountain: particles leave an origin upwards, slow and dim by
// the same factor every frame, and are born again once they are slow.
#pragma once

#include <cstdint>

#include "texture.h"

struct Particle {
  float speed;          // distance per frame, in units of direction
  float brightness;     // 0-255, sets the sprite's colour
  float direction[3];   // fixed from birth to rebirth
  float local[3];       // relative to the origin, in the fountain's own frame
  float view[3];        // world position, then camera space
  float screenX, screenY;  // sprite centre in pixels (fountainDraw)
  float w;                 // sprite depth (fountainDraw)
};

struct ParticleSystem {
  float origin[3];       // world position of the fountain
  int32_t count;         // number of particles
  Particle* particles;   // count records, allocated by fountainInit, never released
};

// Per frame: fountainUpdate, fountainRotate (if wanted), fountainToWorld,
// fountainToCamera, fountainDraw.
void fountainInit(ParticleSystem* ps, int32_t count);
void fountainSetPosition(ParticleSystem* ps, int32_t x, int32_t y, int32_t z);
void fountainMove(ParticleSystem* ps, int32_t dx, int32_t dy, int32_t dz);
void fountainUpdate(ParticleSystem* ps);
bool fountainRotate(ParticleSystem* ps, int32_t a, int32_t b, int32_t c);
void fountainToWorld(ParticleSystem* ps);
void fountainToCamera(ParticleSystem* ps);
void fountainDraw(ParticleSystem* ps, TextureSlot* slot);
