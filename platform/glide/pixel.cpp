// The pixel pipeline: colour and alpha combine, chroma key, depth test,
// blending, dither and the store into the back buffer.
#include <cstring>

#include "device.h"

FxU16 gDitherR[16][256];
FxU16 gDitherG[16][256];
FxU16 gDitherB[16][256];
FxU8 gExpand5[32];
FxU8 gExpand6[64];

// The board's 4x4 ordered dither matrix, indexed [y & 3][x & 3].
static const int kDitherMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

void glidePixelTablesInit(void) {
  for (int i = 0; i < 32; i++) gExpand5[i] = (FxU8)(i << 3 | i >> 2);
  for (int i = 0; i < 64; i++) gExpand6[i] = (FxU8)(i << 2 | i >> 4);
  for (int y = 0; y < 4; y++) {
    for (int x = 0; x < 4; x++) {
      const int d = kDitherMatrix[y][x];
      const int idx = y << 2 | x;
      for (int v = 0; v < 256; v++) {
        int c5 = (2 * v - v / 16 + v / 128 + d) / 16;
        int c6 = (4 * v - v / 16 + v / 64 + d) / 16;
        // A value that is already a widened 565 component carries no extra
        // precision to spread, so it is stored as it is: a 565 picture written
        // through the pipeline, or blended with weight 0, comes out unchanged.
        if (gExpand5[v >> 3] == v) c5 = v >> 3;
        if (gExpand6[v >> 2] == v) c6 = v >> 2;
        gDitherR[idx][v] = (FxU16)(c5 << 11);
        gDitherG[idx][v] = (FxU16)(c6 << 5);
        gDitherB[idx][v] = (FxU16)c5;
      }
    }
  }
}

bool glideDepthCompare(int function, FxU32 incoming, FxU32 stored) {
  switch (function) {
    case GR_CMP_NEVER: return false;
    case GR_CMP_LESS: return incoming < stored;
    case GR_CMP_EQUAL: return incoming == stored;
    case GR_CMP_LEQUAL: return incoming <= stored;
    case GR_CMP_GREATER: return incoming > stored;
    case GR_CMP_NOTEQUAL: return incoming != stored;
    case GR_CMP_GEQUAL: return incoming >= stored;
    default: return true;
  }
}

namespace {

inline int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// f * x with the board's weight f + 1 (f = 255 is exact), truncating toward zero.
inline int scale(int x, int f) {
  const int w = f + 1;
  return x >= 0 ? (x * w) >> 8 : -((-x * w) >> 8);
}

// One component through a combine function. f is the factor 0..255.
inline int combineFn(int fn, int local, int localAlpha, int other, int f) {
  switch (fn) {
    case GR_COMBINE_FUNCTION_ZERO: return 0;
    case GR_COMBINE_FUNCTION_LOCAL: return local;
    case GR_COMBINE_FUNCTION_LOCAL_ALPHA: return localAlpha;
    case GR_COMBINE_FUNCTION_SCALE_OTHER: return scale(other, f);
    case GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL: return scale(other, f) + local;
    case GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA: return scale(other, f) + localAlpha;
    case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL: return scale(other - local, f);
    case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL: return scale(other - local, f) + local;
    case GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA:
      return scale(other - local, f) + localAlpha;
    case GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL: return scale(-local, f) + local;
    case GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA: return scale(-local, f) + localAlpha;
    default: return 0;
  }
}

inline int finish(int v, bool invert) { return clamp255(invert ? 255 - v : v); }

struct Rgba {
  int c[4];  // r, g, b, a
};

inline Rgba unpack(FxU32 argb) {
  return Rgba{{(int)(argb >> 16) & 0xFF, (int)(argb >> 8) & 0xFF, (int)argb & 0xFF, (int)(argb >> 24)}};
}

// Factor value for colour component i (3 = alpha) of a combine unit.
inline int factorValue(int factor, int i, const Rgba& local, const Rgba& other, const Rgba& tex) {
  int v;
  switch (factor & 7) {
    case GR_COMBINE_FACTOR_ZERO: v = 0; break;
    case GR_COMBINE_FACTOR_LOCAL: v = local.c[i]; break;
    case GR_COMBINE_FACTOR_OTHER_ALPHA: v = other.c[3]; break;
    case GR_COMBINE_FACTOR_LOCAL_ALPHA: v = local.c[3]; break;
    case GR_COMBINE_FACTOR_TEXTURE_ALPHA: v = tex.c[3]; break;
    case GR_COMBINE_FACTOR_TEXTURE_RGB: v = tex.c[i]; break;
    default: v = 0; break;
  }
  // 0x8 and above are the "one minus" forms; ONE (0x8) is one minus zero.
  return factor & 8 ? 255 - v : v;
}

// Blend weight out of 256 for one component: values weigh v + 1, "one minus" 256 - v.
inline int blendWeight(int factor, bool isSource, int i, const Rgba& src, const Rgba& dst) {
  switch (factor) {
    case GR_BLEND_ZERO: return 0;
    case GR_BLEND_ONE: return 256;
    case GR_BLEND_SRC_ALPHA: return src.c[3] + 1;
    case GR_BLEND_ONE_MINUS_SRC_ALPHA: return 256 - src.c[3];
    case GR_BLEND_DST_ALPHA: return dst.c[3] + 1;
    case GR_BLEND_ONE_MINUS_DST_ALPHA: return 256 - dst.c[3];
    case GR_BLEND_SRC_COLOR:  // DST_COLOR as a source factor
      return (isSource ? dst.c[i] : src.c[i]) + 1;
    case GR_BLEND_ONE_MINUS_SRC_COLOR:  // ONE_MINUS_DST_COLOR as a source factor
      return 256 - (isSource ? dst.c[i] : src.c[i]);
    case GR_BLEND_ALPHA_SATURATE:  // PREFOG_COLOR as a destination factor: no fog, so the source
      if (isSource) {
        const int f = src.c[3] < 255 - dst.c[3] ? src.c[3] : 255 - dst.c[3];
        return i == 3 ? 256 : f + 1;
      }
      return src.c[i] + 1;
    default: return 0;
  }
}

}  // namespace

// The board keeps no alpha plane beside the depth buffer: destination alpha reads as 255.
FxU16 glideBlendDitherWith(const GlideDraw* dr, int x, int y, FxU32 srcRgb, int srcAlpha, FxU16 dstPixel) {
  const GlideState* s = &dr->st;
  Rgba src = unpack(srcRgb);
  src.c[3] = srcAlpha;
  int out[3];
  if (s->blendRgbSf == GR_BLEND_ONE && s->blendRgbDf == GR_BLEND_ZERO) {
    out[0] = src.c[0];
    out[1] = src.c[1];
    out[2] = src.c[2];
  } else {
    Rgba dst{{gExpand5[dstPixel >> 11], gExpand6[(dstPixel >> 5) & 63], gExpand5[dstPixel & 31], 255}};
    for (int i = 0; i < 3; i++) {
      const int ws = blendWeight(s->blendRgbSf, true, i, src, dst);
      const int wd = blendWeight(s->blendRgbDf, false, i, src, dst);
      out[i] = clamp255((src.c[i] * ws + dst.c[i] * wd) >> 8);
    }
  }
  if (dr->ditherOff) return (FxU16)((out[0] >> 3) << 11 | (out[1] >> 2) << 5 | out[2] >> 3);
  const int d = (y & 3) << 2 | (x & 3);
  return (FxU16)(gDitherR[d][out[0]] | gDitherG[d][out[1]] | gDitherB[d][out[2]]);
}

bool glideCombineWith(const GlideDraw* d, const GlideFragment* f, FxU32* rgbOut, int* alphaOut) {
  const GlideState* s = &d->st;
  const Rgba iter{{f->r, f->g, f->b, f->a}};
  const Rgba cons = unpack(d->constantArgb);
  const Rgba tex = unpack(glideTexUnitCombine(s, f->texel));

  // Colour combine sources
  const Rgba& cLocal = s->colorLocal == GR_COMBINE_LOCAL_ITERATED ? iter : cons;
  const Rgba& cOther = s->colorOther == GR_COMBINE_OTHER_ITERATED  ? iter
                       : s->colorOther == GR_COMBINE_OTHER_TEXTURE ? tex
                                                                   : cons;
  // Alpha combine; the depth source gives the top 8 bits of the pixel's depth.
  const int aLocal = s->alphaLocal == GR_COMBINE_LOCAL_ITERATED   ? iter.c[3]
                     : s->alphaLocal == GR_COMBINE_LOCAL_CONSTANT ? cons.c[3]
                                                                  : (int)(f->depth >> 8);
  const int aOther = s->alphaOther == GR_COMBINE_OTHER_ITERATED  ? iter.c[3]
                     : s->alphaOther == GR_COMBINE_OTHER_TEXTURE ? tex.c[3]
                                                                 : cons.c[3];
  // Both units see the alpha combine's inputs as the local and other alphas.
  Rgba cl = cLocal;
  cl.c[3] = aLocal;
  Rgba co = cOther;
  co.c[3] = aOther;
  const int fa = factorValue(s->alphaFactor, 3, cl, co, tex);
  *alphaOut = finish(combineFn(s->alphaFunction, aLocal, aLocal, aOther, fa), s->alphaInvert);

  int rgb[3];
  for (int i = 0; i < 3; i++) {
    const int fc = factorValue(s->colorFactor, i, cl, co, tex);
    rgb[i] = finish(combineFn(s->colorFunction, cl.c[i], aLocal, co.c[i], fc), s->colorInvert);
  }
  *rgbOut = (FxU32)rgb[0] << 16 | (FxU32)rgb[1] << 8 | (FxU32)rgb[2];

  // Chroma key compares the colour combine's other input.
  if (s->chromakeyMode) {
    const FxU32 key = (FxU32)co.c[0] << 16 | (FxU32)co.c[1] << 8 | (FxU32)co.c[2];
    if (key == d->chromaRgb) return false;
  }
  return true;
}

void glidePixelGeneral(const GlideDraw* d, int x, int y, const GlideFragment* f) {
  const GlideState* s = &d->st;
  FxU32 rgb;
  int alpha;
  if (!glideCombineWith(d, f, &rgb, &alpha)) return;
  const size_t idx = (size_t)y * gGlide.width + x;
  if (s->depthMode != GR_DEPTHBUFFER_DISABLE) {
    // The compare-to-bias modes compare against a bias of 0 in place of the pixel's depth.
    const bool toBias = s->depthMode == GR_DEPTHBUFFER_ZBUFFER_COMPARE_TO_BIAS ||
                        s->depthMode == GR_DEPTHBUFFER_WBUFFER_COMPARE_TO_BIAS;
    if (!glideDepthCompare(s->depthFunction, toBias ? 0 : f->depth, gGlide.depth[idx])) return;
    if (s->depthMask) gGlide.depth[idx] = (FxU16)f->depth;
  }
  if (!s->colorMaskRgb) return;
  FxU16* dst = d->colour + idx;
  *dst = glideBlendDitherWith(d, x, y, rgb, alpha, *dst);
}
