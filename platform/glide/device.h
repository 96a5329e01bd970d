// The board's private state: render state, buffers, texture memory and the
// values derived from the state that the rasteriser reads on every pixel.
#pragma once

#include <bit>
#include <cstdint>

#include "glide.h"

// Interpolated parameters, in the order the rasteriser keeps them.
enum { kParR, kParG, kParB, kParA, kParOow, kParSow, kParTow, kParZ, kParCount };

// A decoded texture level: ARGB8888 texels (a << 24 | r << 16 | g << 8 | b).
struct GlideTexture {
  const FxU32* texels;  // width * height
  int width, height;    // powers of two
  int widthLog2, heightLog2;
  float sScale, tScale;  // texel units per unit of s and t (width / 256, height / 256)
};

struct GlideDevice {
  GlideState st;  // the state exactly as the calls set it
  GrColorFormat_t colorFormat;
  bool open;

  // Where each vertex parameter lies in the caller's vertex, -1 when not registered.
  int offXY, offZ, offQ, offA, offRGB, offST0;

  FxU16 colour[2][GLIDE_WIDTH * GLIDE_HEIGHT];
  int front;  // index of the front buffer; the other one is the back buffer
  FxU16 depth[GLIDE_WIDTH * GLIDE_HEIGHT];

  FxU8 tmu[GLIDE_TMU_MEMORY];
  FxU32 palette[256];     // downloaded palette, 0xAARRGGBB
  GuNccTable ncc;         // downloaded narrow-channel table
  FxU32 tmuGeneration;    // bumped by every download, so decoded textures know they are stale

  // LFB lock
  bool lfbLocked;
  GrLock_t lfbType;
  GrBuffer_t lfbBuffer;
  GrLfbWriteMode_t lfbWriteMode;
  GrOriginLocation_t lfbOrigin;
  bool lfbPipeline;

  bool ditherOff;  // the 4x4 dither is on unless the host turns it off
  bool noBoard;
  GlideSwapHook swapHook;
  void* swapUser;
  GlideDrawHook drawHook;
  void* drawUser;

  // Derived from st (recomputed by glideDerive after each state call).
  FxU32 constantArgb;  // constant colour as 0xAARRGGBB
  FxU32 chromaRgb;     // key colour as 0x00RRGGBB
  int clipX0, clipY0, clipX1, clipY1;  // half-open, within the screen; empty when x0 >= x1
  bool needTexture;    // some combine input reads the texture unit
};

// The one board. Static storage: about 7 MiB.
extern GlideDevice gGlide;

// Recomputes the derived values after a state change.
void glideDerive(void);

inline FxU16* glideBack(void) { return gGlide.colour[gGlide.front ^ 1]; }

// Pixel pipeline (pixel.cpp)
extern FxU16 gDitherR[16][256];  // red already shifted into bits 15..11
extern FxU16 gDitherG[16][256];  // green in bits 10..5
extern FxU16 gDitherB[16][256];  // blue in bits 4..0
extern FxU8 gExpand5[32];        // 5-bit component widened to 8 bits
extern FxU8 gExpand6[64];
void glidePixelTablesInit(void);
FxU32 glideColourToArgb(GrColor_t c);  // from the window's colour format
bool glideDepthCompare(int function, FxU32 incoming, FxU32 stored);

// One fragment through the general pipeline: combine, chroma key, depth,
// blend, dither and store. x and y are on screen and inside the clip window.
struct GlideFragment {
  int r, g, b, a;  // iterated, 0..255
  FxU32 texel;     // ARGB from the texture unit's sampler
  FxU32 depth;     // 16-bit depth value of this pixel
};
void glidePixelGeneral(int x, int y, const GlideFragment* f);
// The combine stage alone: the pixel's colour (0x00RRGGBB) and alpha; false
// when the chroma key rejects it.
bool glideCombine(const GlideFragment* f, FxU32* rgb, int* alpha);
// The blend and dither stage alone, used by the LFB pipeline: src is 0x00RRGGBB, alpha 0..255.
FxU16 glideBlendDither(int x, int y, FxU32 srcRgb, int srcAlpha, FxU16 dst);

// Textures (texture.cpp)
const GlideTexture* glideTextureCurrent(void);  // decoded source texture, never null
FxU32 glideSampleGeneral(const GlideTexture* t, float s, float t_);  // s, t in 0..256 units
FxU32 glideTexUnitCombine(FxU32 texel);  // the texture unit's own combine
void glideTexturesReset(void);

// Rasteriser (raster.cpp)
void glideRasterReset(void);

// The w-buffer's 16-bit floating form: 4 bits of exponent (leading zero bits
// of oow below 1.0) and 12 bits of inverted mantissa. It grows as oow shrinks;
// oow >= 1 saturates to 0, oow below 2^-16 (and zero, negative or NaN) to 0xFFFF.
// Branch-free so that span loops over it vectorise.
inline FxU16 glideDepthFromOow(float oow) {
  const FxU32 bits = __builtin_bit_cast(FxU32, oow);
  const int e = (int)((bits >> 23) & 0xFF);
  const int lead = 127 - e;  // 1 for [0.5, 1)
  int v = lead * 4096 - (int)((bits >> 11) & 0xFFF);
  v = e >= 127 ? 0 : v;                               // oow >= 1
  v = (e == 255 && (bits & 0x7FFFFF)) ? 0xFFFF : v;  // NaN: far
  v = lead > 16 ? 0xFFFF : v;                         // below 2^-16, and zero
  v = v > 0xFFFF ? 0xFFFF : v;
  v = (int32_t)bits < 0 ? 0xFFFF : v;                 // negative: behind the eye
  return (FxU16)v;
}
