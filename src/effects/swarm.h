// The swarm: a flock of glowing sprites in screen space chasing a target
// along a figure eight, or gathering onto a mesh's projected vertices.
#pragma once

#include <cstdint>

#include "mesh.h"
#include "texture.h"

struct SwarmPoint {
  float x, y;    // screen pixels
  float vx, vy;  // pixels per frame
};

struct Swarm {
  SwarmPoint* members;         // count members, allocated by swarmInit, never released
  float targetX, targetY;      // current target in pixels (swarmChase)
  TextureSlot* spriteTexture;  // every member's sprite
  TextureSlot* coverTexture;   // the full-screen cover
  int32_t count;               // number of members
  float size;                  // half side of a member's sprite; set by the caller
};

extern int32_t gSwarmAngle;  // target phase in whole degrees; 0 at start, advanced by swarmChase only

void swarmInit(Swarm* swarm, TextureSlot* spriteTexture, TextureSlot* coverTexture, int32_t count);
void swarmChase(Swarm* swarm);
// Members without a vertex (the mesh has fewer) are left where they are.
void swarmSeek(Swarm* swarm, const Mesh* mesh);
