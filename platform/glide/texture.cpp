// Texture memory of TMU 0, downloads, the texel formats and the sampler.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "device.h"
#include "span.h"

namespace {

// A few decoded textures, so that selecting the same texture for every face
// does not decode it again. Keyed by address, description and the download
// generation of the memory it was decoded from.
struct DecodedTexture {
  bool used;
  FxU32 start;
  GrTexInfo info;
  // Any download, table load or reset raises gGlide.tmuGeneration, so an entry decoded before it
  // no longer matches, even if its own bytes did not change.
  FxU32 generation;
  // Owned by the entry and kept when it is replaced, so the block is reused; tex.texels points at
  // this same block.
  FxU32* texels;
  int capacity;  // texels allocated
  GlideTexture tex;
  FxU32 inStream;  // gGlideFlushCount when last handed to a draw: a stream may refer to it
};
constexpr int kCacheSize = 16;
// Static storage starts zeroed, which decodeCurrent relies on: used is false, capacity 0, and the
// first free() gets a null pointer.
DecodedTexture gCache[kCacheSize];  // decoded textures, replaced round robin
int gCacheNext;                     // next entry to replace
const GlideTexture* gCurrent;       // decoded source texture, null when it must be looked up again
DecodedTexture* gCurrentEntry;      // its cache entry, null for the black texture
// Alpha is zero as well as the colour.
FxU32 gBlackTexel = 0;              // the texel of a texture that cannot be addressed
GlideTexture gBlack = {&gBlackTexel, 1, 1, 0, 0, 1.0f / 256.0f, 1.0f / 256.0f, {}, {}};  // its lone texel counted as lit

// The guard before sizes are worked out or tables indexed: sides stay within 1..256 and the aspect
// within 8:1 either way. The two unassigned format numbers in the range pass here and decode to
// zero.
bool infoValid(const GrTexInfo* info) {
  return info && info->largeLodLog2 >= 0 && info->largeLodLog2 <= 8 && info->smallLodLog2 >= 0 &&
         info->smallLodLog2 <= info->largeLodLog2 && info->aspectRatioLog2 >= -3 &&
         info->aspectRatioLog2 <= 3 && info->format >= 0 && info->format <= GR_TEXFMT_AP_88;
}

// lod gives the longer side and aspect shortens the other: positive narrows the height, negative
// the width. The short side stops at 1: lod 8 with aspect 3 is 256 x 32, while lod 1 with aspect 3
// would shift 2 down to 0 and becomes 2 x 1.
void levelSize(int lod, int aspect, int* w, int* h) {
  const int side = 1 << lod;
  if (aspect >= 0) {
    *w = side;
    *h = side >> aspect > 0 ? side >> aspect : 1;
  } else {
    *h = side;
    *w = side >> -aspect > 0 ? side >> -aspect : 1;
  }
}

// Depends on the order of the format constants: those from GR_TEXFMT_ARGB_8332 up are the 16-bit
// ones.
int bytesPerTexel(int format) { return format >= GR_TEXFMT_ARGB_8332 ? 2 : 1; }

bool levelSelected(int lod, FxU32 evenOdd) {
  const FxU32 mask = (lod & 1) ? GR_MIPMAPLEVELMASK_ODD : GR_MIPMAPLEVELMASK_EVEN;
  return (evenOdd & mask) != 0;
}

// Nothing is masked, so each component must already be 0..255; a larger or negative one would
// spill into its neighbours.
inline FxU32 argb(int a, int r, int g, int b) {
  return (FxU32)a << 24 | (FxU32)r << 16 | (FxU32)g << 8 | (FxU32)b;
}

// Repeats the three bits down the byte so that 0 stays 0 and 7 reaches 255: 5 (101) gives 160 | 20
// | 2 = 182.
inline int expand3(int v) { return v << 5 | v << 2 | v >> 1; }
inline int clampByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

FxU32 decodeNcc(int v) {
  const GuNccTable* t = &gGlide.ncc;
  const int y = t->yRGB[v >> 4], i = (v >> 2) & 3, q = v & 3;
  return argb(255, clampByte(y + t->iRGB[i][0] + t->qRGB[q][0]), clampByte(y + t->iRGB[i][1] + t->qRGB[q][1]),
              clampByte(y + t->iRGB[i][2] + t->qRGB[q][2]));
}

// Blue has only two bits; times 0x55 they become 0, 85, 170 or 255.
FxU32 decode332(int v) { return argb(255, expand3(v >> 5), expand3((v >> 2) & 7), (v & 3) * 0x55); }

// One texel of any format as ARGB8888. 16-bit texels are in host order.
FxU32 decodeTexel(int format, FxU32 v) {
  // Palette and NCC colours are resolved here, into the decoded texels, so a new table has no
  // effect until the texture is decoded again. Four-bit fields are widened by 17, which repeats
  // the nibble: 8 becomes 136 and 15 becomes 255.
  switch (format) {
    case GR_TEXFMT_RGB_332: return decode332((int)v);
    case GR_TEXFMT_YIQ_422: return decodeNcc((int)v);
    case GR_TEXFMT_ALPHA_8: return argb((int)v, (int)v, (int)v, (int)v);
    case GR_TEXFMT_INTENSITY_8: return argb(255, (int)v, (int)v, (int)v);
    case GR_TEXFMT_ALPHA_INTENSITY_44: {
      const int a = (int)(v >> 4) * 17, i = (int)(v & 15) * 17;
      return argb(a, i, i, i);
    }
    // The palette entry's own top byte is dropped: this format is opaque, while AP_88 takes its
    // alpha from the texel's high byte.
    case GR_TEXFMT_P_8: return 0xFF000000u | (gGlide.palette[v & 0xFF] & 0xFFFFFF);
    case GR_TEXFMT_ARGB_8332: return (v >> 8) << 24 | (decode332((int)(v & 0xFF)) & 0xFFFFFF);
    case GR_TEXFMT_AYIQ_8422: return (v >> 8) << 24 | (decodeNcc((int)(v & 0xFF)) & 0xFFFFFF);
    case GR_TEXFMT_RGB_565:
      return argb(255, gExpand5[v >> 11], gExpand6[(v >> 5) & 63], gExpand5[v & 31]);
    case GR_TEXFMT_ARGB_1555:
      return argb(v & 0x8000 ? 255 : 0, gExpand5[(v >> 10) & 31], gExpand5[(v >> 5) & 31], gExpand5[v & 31]);
    case GR_TEXFMT_ARGB_4444:
      return argb((int)(v >> 12) * 17, (int)((v >> 8) & 15) * 17, (int)((v >> 4) & 15) * 17, (int)(v & 15) * 17);
    case GR_TEXFMT_ALPHA_INTENSITY_88: {
      const int i = (int)(v & 0xFF);
      return argb((int)(v >> 8), i, i, i);
    }
    case GR_TEXFMT_AP_88: return (v >> 8) << 24 | (gGlide.palette[v & 0xFF] & 0xFFFFFF);
    default: return 0;  // formats 6 and 7 do not exist
  }
}

const GlideTexture* decodeCurrent(void) {
  const GlideState* s = &gGlide.d.st;
  const GrTexInfo* info = &s->texInfo;
  gCurrentEntry = nullptr;
  if (!infoValid(info)) return &gBlack;
  // smallLodLog2 and the data pointer are left out of the comparison: only the largest level is
  // decoded, and it is read from TMU memory.
  for (int i = 0; i < kCacheSize; i++) {
    DecodedTexture* e = &gCache[i];
    if (e->used && e->start == s->texStartAddress && e->generation == gGlide.tmuGeneration &&
        e->info.largeLodLog2 == info->largeLodLog2 && e->info.aspectRatioLog2 == info->aspectRatioLog2 &&
        e->info.format == info->format)
      return &e->tex;
  }
  DecodedTexture* e = &gCache[gCacheNext];
  gCacheNext = (gCacheNext + 1) % kCacheSize;
  // Recorded draws may still sample the entry about to be replaced.
  if (e->used && gGlideFlushCount - e->inStream <= 1) glideFlush();
  int w, h;
  levelSize(info->largeLodLog2, info->aspectRatioLog2, &w, &h);
  // The block is allocated at the largest size, 256 x 256, whatever this texture needs, so an
  // entry that has one never has to grow. If the allocation fails, the entry is marked empty and
  // the black texture stands in.
  if (e->capacity < w * h) {
    free(e->texels);
    e->texels = (FxU32*)malloc(sizeof(FxU32) * 256 * 256);
    e->capacity = e->texels ? 256 * 256 : 0;
    if (!e->texels) {
      e->used = false;
      return &gBlack;
    }
  }
  e->used = true;
  gCurrentEntry = e;
  e->start = s->texStartAddress;
  e->info = *info;
  e->generation = gGlide.tmuGeneration;
  const int bpp = bytesPerTexel(info->format);
  for (int i = 0; i < w * h; i++) {
    // Texels past the end of memory read as zero rather than from outside it.
    const uint64_t addr = (uint64_t)s->texStartAddress + (uint64_t)i * (uint64_t)bpp;
    // The zero still goes through decodeTexel, so a P_8 texel past the end shows palette entry 0
    // with alpha 255, not necessarily black.
    FxU32 v = 0;
    // The sum is 64-bit so that a start address near 2^32 cannot wrap back into memory; both bytes
    // of a 16-bit texel must fit.
    if (addr + (uint64_t)bpp <= GLIDE_TMU_MEMORY) {
      if (bpp == 1) {
        v = gGlide.tmu[addr];
      } else {
        FxU16 t;
        // The start address may be odd, so the two bytes are copied rather than read through an
        // FxU16 pointer.
        memcpy(&t, gGlide.tmu + addr, 2);
        v = t;
      }
    }
    e->texels[i] = decodeTexel(info->format, v);
  }
  // Notes for each row the first and last texel whose colour is not black, whatever its alpha.
  // Black texels between them count as inside: lit texels at 2 and 4 give 2..4. A wholly black row
  // keeps lo = w and hi = -1, an empty range.
  for (int y = 0; y < h; y++) {
    int lo = w, hi = -1;
    for (int x = 0; x < w; x++)
      if (e->texels[y * w + x] & 0xFFFFFF) {
        lo = lo < x ? lo : x;
        hi = x;
      }
    e->tex.litLo[y] = (int16_t)lo;
    e->tex.litHi[y] = (int16_t)hi;
  }
  e->tex.texels = e->texels;
  e->tex.width = w;
  e->tex.height = h;
  int wl = 0, hl = 0;
  while ((1 << wl) < w) wl++;
  while ((1 << hl) < h) hl++;
  e->tex.widthLog2 = wl;
  e->tex.heightLog2 = hl;
  // The larger side spans 0..256 in s or t; the smaller one 256 / aspect.
  const int big = w > h ? w : h;
  // Both axes use the larger side: for 64 x 32 the scale is 0.25, so s of 0..256 covers 64 texels
  // and t of 0..128 covers 32.
  e->tex.sScale = (float)big / 256.0f;
  e->tex.tScale = (float)big / 256.0f;
  return &e->tex;
}

// Texel index along one axis after wrap, clamp or mirror.
inline int address(int i, int size, int mode) {
  switch (mode) {
    case GR_TEXTURECLAMP_CLAMP: return i < 0 ? 0 : i >= size ? size - 1 : i;
    case GR_TEXTURECLAMP_MIRROR_EXT: {
      // The pattern repeats every 2 * size texels, its second half reversed. With size 4, i = 5
      // gives 7 - 5 = 2, and i = -1 masks to 7 and gives 0. Both masks, here and in the wrap
      // below, need size to be a power of two.
      const int m = i & (2 * size - 1);
      return m >= size ? 2 * size - 1 - m : m;
    }
    // Other modes wrap; the mask handles negative indices too: -1 with size 4 gives 3.
    default: return i & (size - 1);
  }
}

}  // namespace

// Decoding is put off until a draw asks for the texture, so several downloads or source changes in
// a row cost one decode. The result is never null: a bad description or a failed allocation yields
// the black texture.
const GlideTexture* glideTextureCurrent(void) {
  if (!gCurrent) gCurrent = decodeCurrent();
  if (gCurrentEntry) gCurrentEntry->inStream = gGlideFlushCount;
  return gCurrent;
}

// Only the magnification filter is consulted, and t holds a single level, so no mipmap is chosen.
FxU32 glideSampleGeneral(const GlideState* st, const GlideTexture* t, float s, float tc) {
  const float u = s * t->sScale, v = tc * t->tScale;
  if (st->texMagFilter == GR_TEXTUREFILTER_BILINEAR) {
    // Texel centres sit at half-texel positions: step back half a texel first.
    const int uf = glideTexFixed(u) - 8, vf = glideTexFixed(v) - 8;
    // Coordinates are in sixteenths of a texel: u = 2.0 is 32, less 8 is 24, so u0 = 1 and fu = 8,
    // halfway between texels 1 and 2. Near the left edge u0 becomes -1, which address() must bring
    // back into range.
    const int u0 = uf >> 4, v0 = vf >> 4, fu = uf & 15, fv = vf & 15;
    const int x0 = address(u0, t->width, st->texClampS), x1 = address(u0 + 1, t->width, st->texClampS);
    const int y0 = address(v0, t->height, st->texClampT), y1 = address(v0 + 1, t->height, st->texClampT);
    const FxU32* p = t->texels;
    return glideLerpTexels(p[y0 * t->width + x0], p[y0 * t->width + x1], p[y1 * t->width + x0],
                      p[y1 * t->width + x1], fu, fv);
  }
  const int x = address(glideTexFixed(u) >> 4, t->width, st->texClampS);
  const int y = address(glideTexFixed(v) >> 4, t->height, st->texClampT);
  return t->texels[y * t->width + x];
}

FxU32 glideTexUnitCombine(const GlideState* s, FxU32 texel) {
  // Passing the local texel through unchanged is the identity, so the per-channel work is skipped.
  if (s->texRgbFunction == GR_COMBINE_FUNCTION_LOCAL && s->texAlphaFunction == GR_COMBINE_FUNCTION_LOCAL &&
      !s->texRgbInvert && !s->texAlphaInvert)
    return texel;
  // TMU 0 has no unit upstream: its other input is 0, detail and LOD fraction are 0.
  int c[4] = {(int)(texel >> 16) & 0xFF, (int)(texel >> 8) & 0xFF, (int)texel & 0xFF, (int)(texel >> 24)};
  int out[4];
  for (int i = 0; i < 4; i++) {
    const int fn = i == 3 ? s->texAlphaFunction : s->texRgbFunction;
    const int factor = i == 3 ? s->texAlphaFactor : s->texRgbFactor;
    const bool invert = i == 3 ? s->texAlphaInvert : s->texRgbInvert;
    int f;
    // The low three bits choose the factor and bit 3 takes its complement. A zero factor with bit
    // 3 set gives f = 255, full scale.
    switch (factor & 7) {
      case GR_COMBINE_FACTOR_LOCAL: f = c[i]; break;
      case GR_COMBINE_FACTOR_LOCAL_ALPHA: f = c[3]; break;
      default: f = 0; break;
    }
    if (factor & 8) f = 255 - f;
    // Adding one makes full scale exact: f = 255 multiplies by 256 and the shift by 8 returns x
    // itself, while f = 0 brings any byte to 0.
    const int w = f + 1;
    const int local = c[i], localAlpha = c[3], other = 0;
    // Negative values are scaled by magnitude so that they round toward zero: -3 at w = 128 gives
    // -1, where shifting the negative product would give -2.
    auto sc = [w](int x) { return x >= 0 ? (x * w) >> 8 : -((-x * w) >> 8); };
    int v;
    switch (fn) {
      case GR_COMBINE_FUNCTION_ZERO: v = 0; break;
      case GR_COMBINE_FUNCTION_LOCAL: v = local; break;
      case GR_COMBINE_FUNCTION_LOCAL_ALPHA: v = localAlpha; break;
      case GR_COMBINE_FUNCTION_SCALE_OTHER: v = sc(other); break;
      case GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL: v = sc(other) + local; break;
      case GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA: v = sc(other) + localAlpha; break;
      case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL: v = sc(other - local); break;
      case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL: v = sc(other - local) + local; break;
      case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA: v = sc(other - local) + localAlpha; break;
      case GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL: v = sc(-local) + local; break;
      case GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA: v = sc(-local) + localAlpha; break;
      default: v = 0; break;
    }
    // A subtraction may have left v negative: -50 inverts to 305, which clampByte brings to 255;
    // without inversion it becomes 0.
    if (invert) v = 255 - v;
    out[i] = clampByte(v);
  }
  return argb(out[3], out[0], out[1], out[2]);
}

void glideTexturesReset(void) {
  memset(gGlide.tmu, 0, sizeof gGlide.tmu);
  memset(gGlide.palette, 0, sizeof gGlide.palette);
  memset(&gGlide.ncc, 0, sizeof gGlide.ncc);
  // Cached entries are not freed; the new generation keeps them from matching the cleared memory.
  gGlide.tmuGeneration++;
  gCurrent = nullptr;
  glideStateChanged();
}

// Sums the selected levels and rounds up to a multiple of 8: one-byte square levels 3 to 1 take 64
// + 16 + 4 = 84, so 88. An invalid description gives 0.
FxU32 grTexTextureMemRequired(FxU32 evenOdd, GrTexInfo* info) {
  if (!infoValid(info)) return 0;
  FxU32 bytes = 0;
  for (int lod = info->largeLodLog2; lod >= info->smallLodLog2; lod--) {
    if (!levelSelected(lod, evenOdd)) continue;
    int w, h;
    levelSize(lod, info->aspectRatioLog2, &w, &h);
    bytes += (FxU32)(w * h * bytesPerTexel(info->format));
  }
  return (bytes + 7u) & ~7u;
}

void grTexDownloadMipMap(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info) {
  if (tmu != GR_TMU0) {
    fprintf(stderr, "grTexDownloadMipMap: this board has one texture unit; TMU %d refused\n", (int)tmu);
    return;
  }
  if (!infoValid(info) || !info->data) {
    fprintf(stderr, "grTexDownloadMipMap: texture description or texels missing; refused\n");
    return;
  }
  const FxU32 need = grTexTextureMemRequired(evenOdd, info);
  // The start is tested first so that the subtraction cannot wrap. need is the rounded size, so a
  // download can be refused though its texels alone would just fit.
  if (startAddress > GLIDE_TMU_MEMORY || need > GLIDE_TMU_MEMORY - startAddress) {
    fprintf(stderr, "grTexDownloadMipMap: %u bytes at 0x%x run past the %u bytes of TMU 0; refused\n",
            (unsigned)need, (unsigned)startAddress, (unsigned)GLIDE_TMU_MEMORY);
    return;
  }
  const FxU8* src = (const FxU8*)info->data;
  FxU32 at = startAddress;
  const int bpp = bytesPerTexel(info->format);
  for (int lod = info->largeLodLog2; lod >= info->smallLodLog2; lod--) {
    int w, h;
    levelSize(lod, info->aspectRatioLog2, &w, &h);
    const FxU32 bytes = (FxU32)(w * h * bpp);
    if (levelSelected(lod, evenOdd)) {
      memcpy(gGlide.tmu + at, src, bytes);
      at += bytes;
    }
    // The source holds every level from large to small, so src moves past the unselected ones too,
    // while at moves only for those stored. With levels 3 to 1 and only even ones selected, 64
    // one-byte texels are skipped and level 2 lands at startAddress.
    src += bytes;
  }
  gGlide.tmuGeneration++;
  gCurrent = nullptr;
  glideStateChanged();
}

// The description is stored without being validated; a bad one shows up as the black texture when
// it is decoded.
void grTexSource(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info) {
  if (tmu != GR_TMU0 || !info) return;
  GlideState* s = &gGlide.d.st;
  if (s->texStartAddress == startAddress && s->texInfo.largeLodLog2 == info->largeLodLog2 &&
      s->texInfo.smallLodLog2 == info->smallLodLog2 && s->texInfo.aspectRatioLog2 == info->aspectRatioLog2 &&
      s->texInfo.format == info->format) {
    s->texInfo.data = info->data;
    return;  // the same texture again: keep the decoded one
  }
  s->texStartAddress = startAddress;
  s->texInfo = *info;
  gCurrent = nullptr;
  glideStateChanged();
}

// The decoded texels do not depend on the filter, so gCurrent is kept; the same holds for the
// combine and clamp settings below.
void grTexFilterMode(GrChipID_t tmu, GrTextureFilterMode_t minFilter, GrTextureFilterMode_t magFilter) {
  if (tmu != GR_TMU0) return;
  gGlide.d.st.texMinFilter = minFilter;
  gGlide.d.st.texMagFilter = magFilter;
  glideStateChanged();
}

void grTexCombine(GrChipID_t tmu, GrCombineFunction_t rgbFunction, GrCombineFactor_t rgbFactor,
                  GrCombineFunction_t alphaFunction, GrCombineFactor_t alphaFactor, FxBool rgbInvert,
                  FxBool alphaInvert) {
  if (tmu != GR_TMU0) return;
  GlideState* s = &gGlide.d.st;
  s->texRgbFunction = rgbFunction;
  s->texRgbFactor = rgbFactor;
  s->texAlphaFunction = alphaFunction;
  s->texAlphaFactor = alphaFactor;
  s->texRgbInvert = rgbInvert ? 1 : 0;
  s->texAlphaInvert = alphaInvert ? 1 : 0;
  glideStateChanged();
}

void grTexClampMode(GrChipID_t tmu, GrTextureClampMode_t s, GrTextureClampMode_t t) {
  if (tmu != GR_TMU0) return;
  gGlide.d.st.texClampS = s;
  gGlide.d.st.texClampT = t;
  glideStateChanged();
}

void grTexDownloadTable(GrTexTable_t type, void* data) {
  if (!data) return;
  if (type == GR_TEXTABLE_PALETTE) {
    // Copies the whole table, so data must point at a full one of the given type.
    memcpy(gGlide.palette, ((const GuTexPalette*)data)->data, sizeof gGlide.palette);
  } else if (type == GR_TEXTABLE_NCC0) {
    memcpy(&gGlide.ncc, data, sizeof gGlide.ncc);
  } else {
    return;  // NCC1 belongs to a second table this device does not keep
  }
  // Every cached texture goes stale, even of formats that use no table, because the generation is
  // shared by them all.
  gGlide.tmuGeneration++;
  gCurrent = nullptr;
  glideStateChanged();
}
