// The texture table: 3DF files downloaded once into TMU 0 memory, shared by name.
#pragma once

#include <cstdint>

#include "glide.h"

struct TextureSlot {
  char name[20];  // requested file name (table slots only), zero-terminated
  GrTexInfo info;
  uint32_t startAddress;  // in TMU 0 memory
};

#define TEXTURE_SLOTS 256

extern TextureSlot gTextures[TEXTURE_SLOTS];  // shared slots, filled from 0, never emptied
extern int32_t gTextureCount;                // slots of gTextures in use
extern uint32_t gTexMemNext;                 // next free TMU 0 address

bool texLoad(const char* name, TextureSlot* slot, int32_t tmu);
int32_t texFindOrLoad(const char* name);
