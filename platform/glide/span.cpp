// The span routines: the general one, which takes every state through the
// whole pipeline pixel by pixel, and the choice among the routines
// specialised for the states the show draws with (span_kernels.h). A
// specialised routine computes exactly what the general one computes for its
// state (the tests hold them to that), with the state's decisions taken once
// per span and the per-pixel maths in two passes: the interpolated values of
// a chunk of pixels first, then texels, combine, depth, blend and store.
#include <cstdlib>

#define SPAN_KERNEL_NS spanBase
#define SPAN_KERNEL_BODY
#include "span_kernels.h"
#undef SPAN_KERNEL_BODY
#undef SPAN_KERNEL_NS

#define SPAN_KERNEL_NS spanAvx2
#include "span_kernels.h"
#undef SPAN_KERNEL_NS

FxU16 gSpanTruncR[4][256], gSpanTruncG[4][256], gSpanTruncB[4][256];

namespace {

bool gForceGeneral;  // tests: every span through the general routine
bool gTruncReady;    // the truncation tables are filled
#if defined(__x86_64__)
// 1 when the processor runs the AVX2 copy of the routines, 0 when not, -1 before the first look.
int gHaveAvx2 = -1;
#endif

void spanNothing(const GlideSpan*) {}

GlideSpanFn spanPickFor(int tex, int col, int blend, int depth) {
#if defined(__x86_64__)
  // RETRACE_NO_AVX2 in the environment keeps to the baseline copy, so that
  // it can be run and tested on a processor that has AVX2.
  if (gHaveAvx2 < 0) gHaveAvx2 = __builtin_cpu_supports("avx2") && !getenv("RETRACE_NO_AVX2") ? 1 : 0;
  if (gHaveAvx2) return spanAvx2::spanPick(tex, col, blend, depth);
#endif
  return spanBase::spanPick(tex, col, blend, depth);
}

void truncTablesInit(void) {
  for (int d = 0; d < 4; d++)
    for (int v = 0; v < 256; v++) {
      gSpanTruncR[d][v] = (FxU16)((v >> 3) << 11);
      gSpanTruncG[d][v] = (FxU16)((v >> 2) << 5);
      gSpanTruncB[d][v] = (FxU16)(v >> 3);
    }
  gTruncReady = true;
}

}  // namespace

void glideSpanForceGeneral(bool on) {
  gForceGeneral = on;
  glideStateChanged();
}

void glideSpanGeneral(const GlideSpan* s) {
  const GlideDraw* d = s->d;
  const GlideState* st = &d->st;
  const GlideTexture* tex = d->needTexture ? d->tex : nullptr;
  const bool zbuf = st->depthMode == GR_DEPTHBUFFER_ZBUFFER || st->depthMode == GR_DEPTHBUFFER_ZBUFFER_COMPARE_TO_BIAS;
  for (int x = s->x0; x < s->x1; x++) {
    const float k = (float)(x - s->x0);
    float p[kParCount];
    for (int i = 0; i < kParCount; i++) p[i] = s->p[i] + s->dp[i] * k;
    GlideFragment f;
    f.r = glideColourByte(p[kParR]);
    f.g = glideColourByte(p[kParG]);
    f.b = glideColourByte(p[kParB]);
    f.a = glideColourByte(p[kParA]);
    if (zbuf) {
      const float z = p[kParZ];
      f.depth = !(z > 0.0f) ? 0u : z >= 65535.0f ? 65535u : (FxU32)z;
    } else {
      f.depth = glideDepthFromOow(p[kParOow]);
    }
    if (tex) {
      const float w = 1.0f / p[kParOow];  // perspective: s = sow / oow
      f.texel = glideSampleGeneral(st, tex, p[kParSow] * w, p[kParTow] * w);
    } else {
      f.texel = 0;
    }
    glidePixelGeneral(d, x, s->y, &f);
  }
}

GlideSpanFn glideSpanSelect(void) {
  if (gForceGeneral) return glideSpanGeneral;
  if (!gTruncReady) truncTablesInit();
  const GlideState* s = &gGlide.d.st;
  if (!s->colorMaskRgb || s->colorInvert) return glideSpanGeneral;
  if (s->chromakeyMode) {
    // The key compares the colour combine's other input; when that is the
    // constant colour the answer is the same for every pixel.
    if (s->colorOther != GR_COMBINE_OTHER_CONSTANT) return glideSpanGeneral;
    if ((gGlide.d.constantArgb & 0xFFFFFF) == gGlide.d.chromaRgb) return spanNothing;
  }

  // Depth: off, or the w-buffer with ALWAYS or GREATER.
  int depth;
  if (s->depthMode == GR_DEPTHBUFFER_DISABLE) depth = kDepthOff;
  else if (s->depthMode == GR_DEPTHBUFFER_WBUFFER && s->depthFunction == GR_CMP_ALWAYS) depth = kDepthAlways;
  else if (s->depthMode == GR_DEPTHBUFFER_WBUFFER && s->depthFunction == GR_CMP_GREATER) depth = kDepthGreater;
  else return glideSpanGeneral;

  // Colour combine
  int col;
  const int fn = s->colorFunction, factor = s->colorFactor, other = s->colorOther;
  if ((fn == GR_COMBINE_FUNCTION_LOCAL && s->colorLocal == GR_COMBINE_LOCAL_ITERATED) ||
      (fn == GR_COMBINE_FUNCTION_SCALE_OTHER && factor == GR_COMBINE_FACTOR_ONE && other == GR_COMBINE_OTHER_ITERATED))
    col = kColIter;
  else if (fn == GR_COMBINE_FUNCTION_SCALE_OTHER && other == GR_COMBINE_OTHER_TEXTURE && factor == GR_COMBINE_FACTOR_ONE)
    col = kColTex;
  else if (fn == GR_COMBINE_FUNCTION_SCALE_OTHER && other == GR_COMBINE_OTHER_TEXTURE &&
           factor == GR_COMBINE_FACTOR_LOCAL)
    col = s->colorLocal == GR_COMBINE_LOCAL_ITERATED ? kColTexIter : kColTexConst;
  else
    return glideSpanGeneral;

  // Blend
  int blend;
  const int sf = s->blendRgbSf, df = s->blendRgbDf;
  if (sf == GR_BLEND_ONE && df == GR_BLEND_ZERO) blend = kBlendOff;
  else if (sf == GR_BLEND_ONE && df == GR_BLEND_ONE) blend = kBlendAdd;
  else if (sf == GR_BLEND_ZERO && df == GR_BLEND_SRC_COLOR) blend = kBlendMul;
  else if (sf == GR_BLEND_DST_COLOR && df == GR_BLEND_ZERO) blend = kBlendDstMul;
  else if (sf == GR_BLEND_SRC_ALPHA && df == GR_BLEND_ONE_MINUS_SRC_ALPHA && !s->alphaInvert &&
           ((s->alphaFunction == GR_COMBINE_FUNCTION_SCALE_OTHER && s->alphaFactor == GR_COMBINE_FACTOR_ONE &&
             s->alphaOther == GR_COMBINE_OTHER_CONSTANT) ||
            (s->alphaFunction == GR_COMBINE_FUNCTION_LOCAL && s->alphaLocal == GR_COMBINE_LOCAL_CONSTANT)))
    blend = kBlendAlpha;  // alpha from the constant colour
  else
    return glideSpanGeneral;

  if (col == kColIter) return spanPickFor(kTexNone, col, blend, depth);

  // Textured: the unit passes its texel on, wrapping in both directions.
  if (s->texRgbFunction != GR_COMBINE_FUNCTION_LOCAL || s->texAlphaFunction != GR_COMBINE_FUNCTION_LOCAL ||
      s->texRgbInvert || s->texAlphaInvert || s->texClampS != GR_TEXTURECLAMP_WRAP ||
      s->texClampT != GR_TEXTURECLAMP_WRAP)
    return glideSpanGeneral;
  return spanPickFor(s->texMagFilter == GR_TEXTUREFILTER_BILINEAR ? kTexBilinear : kTexPoint, col, blend, depth);
}
