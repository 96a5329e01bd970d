#include "texture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gu3df.h"

TextureSlot gTextures[TEXTURE_SLOTS];  // shared slots, filled in request order
int32_t gTextureCount = 0;             // slots of gTextures handed out so far
uint32_t gTexMemNext = 0;              // next free byte of TMU 0 memory

// A slot that could not be filled looks like a never-used table slot: a 1x1
// format-0 texture at address 0. The name stays as the caller left it.
static void texClearSlot(TextureSlot* slot) {
  memset(&slot->info, 0, sizeof slot->info);
  slot->startAddress = 0;
}

bool texLoad(const char* name, TextureSlot* slot, int32_t tmu) {
  // The texture unit's filtering, combine and clamping are set here and only
  // here, whether or not the file turns up.
  grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
  grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
               GR_COMBINE_FACTOR_ZERO, FXFALSE, FXFALSE);
  grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);

  Gu3dfInfo fileInfo;
  memset(&fileInfo, 0, sizeof fileInfo);
  if (!gu3dfGetInfo(name, &fileInfo)) {
    // A file that is there but cannot be used is named with the reason; only
    // a missing one gets the old message.
    if (glide3dfProblem())
      printf("Can't use Texture (%s) file: %s\n", name, glide3dfProblem());
    else
      printf("Can't find Texture (%s) file\n", name);
    texClearSlot(slot);
    return false;
  }

  GrTexInfo info;
  info.smallLodLog2 = fileInfo.header.small_lod;
  info.largeLodLog2 = fileInfo.header.large_lod;
  info.aspectRatioLog2 = fileInfo.header.aspect_ratio;
  info.format = fileInfo.header.format;
  info.data = nullptr;

  // Texture memory is never given back, so a texture that does not fit in
  // what is left is refused before anything is allocated or downloaded.
  FxU32 required = grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &info);
  if (required > GLIDE_TMU_MEMORY || gTexMemNext > GLIDE_TMU_MEMORY - required) {
    printf("Texture (%s) does not fit in texture memory\n", name);
    texClearSlot(slot);
    return false;
  }

  // Zeroed: whatever the second reading cannot fill is black, never stale heap.
  fileInfo.data = calloc(fileInfo.mem_required ? fileInfo.mem_required : 1, 1);
  if (!fileInfo.data) {
    printf("Out of memory for Texture (%s)\n", name);
    texClearSlot(slot);
    return false;
  }
  if (!gu3dfLoad(name, &fileInfo))
    printf("Damaged Texture (%s) file: %s\n", name,
           glide3dfProblem() ? glide3dfProblem() : "it went missing while it was read");

  info.data = fileInfo.data;
  slot->info = info;
  slot->startAddress = gTexMemNext;
  grTexDownloadMipMap(tmu == 1 ? GR_TMU1 : GR_TMU0, gTexMemNext, GR_MIPMAPLEVELMASK_BOTH, &slot->info);
  gTexMemNext += required;
  return true;
}

int32_t texFindOrLoad(const char* name) {
  for (int32_t i = 0; i < gTextureCount; i++) {
    if (strcmp(gTextures[i].name, name) == 0) return i;
  }
  // Refusals hand back slot 0 and leave the table as it was.
  if (strlen(name) >= sizeof gTextures[0].name) {
    printf("Texture name too long (%s)\n", name);
    return 0;
  }
  if (gTextureCount >= TEXTURE_SLOTS) {
    printf("Texture table full, can't add (%s)\n", name);
    return 0;
  }
  // A missing file still takes its slot, so the message comes only once.
  TextureSlot* slot = &gTextures[gTextureCount];
  texLoad(name, slot, 0);
  strcpy(slot->name, name);
  return gTextureCount++;
}
