// The span routines: the general one, which takes every state through the
// whole pipeline pixel by pixel, and routines specialised for the states the
// show draws with. A specialised routine computes exactly what the general
// one computes for its state (the tests hold them to that), with the state's
// decisions taken once per span and the per-pixel maths in two passes: the
// interpolated values of a chunk of pixels first, then texels, combine,
// depth, blend and store.
#include "span.h"

namespace {

bool gForceGeneral;  // tests: every span through the general routine

// Narrowing without dither, laid out like the dither tables (all four columns alike).
FxU16 gTruncR[4][256], gTruncG[4][256], gTruncB[4][256];
bool gTruncReady;  // the tables above are filled

enum { kTexNone, kTexPoint, kTexBilinear };
enum { kColIter, kColTexIter, kColTexConst, kColTex };
enum { kBlendOff, kBlendAdd, kBlendMul, kBlendAlpha };
enum { kDepthOff, kDepthAlways, kDepthGreater };

constexpr int kChunk = 64;

template <int Tex, int Col, int Blend, int Depth>
void spanFast(const GlideSpan* s) {
  const GlideTexture* tex = Tex != kTexNone ? glideTextureCurrent() : nullptr;
  const bool depthWrite = gGlide.st.depthMask != 0;
  const FxU32 cons = gGlide.constantArgb;
  const int cw[3] = {(int)((cons >> 16) & 0xFF) + 1, (int)((cons >> 8) & 0xFF) + 1, (int)(cons & 0xFF) + 1};
  const int alpha = (int)(cons >> 24);
  FxU16* row = glideBack() + s->y * GLIDE_WIDTH;
  FxU16* drow = gGlide.depth + s->y * GLIDE_WIDTH;
  const int base = (s->y & 3) << 2;
  const FxU16(*dR)[256] = gGlide.ditherOff ? gTruncR : gDitherR + base;
  const FxU16(*dG)[256] = gGlide.ditherOff ? gTruncG : gDitherG + base;
  const FxU16(*dB)[256] = gGlide.ditherOff ? gTruncB : gDitherB + base;
  const FxU32* texels = tex ? tex->texels : nullptr;
  const int wl = tex ? tex->widthLog2 : 0;
  const int wm = tex ? tex->width - 1 : 0, hm = tex ? tex->height - 1 : 0;
  const float sScale = tex ? tex->sScale : 0.0f, tScale = tex ? tex->tScale : 0.0f;

  int R[kChunk], G[kChunk], B[kChunk], U[kChunk], V[kChunk];
  float W[kChunk];
  FxU16 D[kChunk];
  for (int xs = s->x0; xs < s->x1; xs += kChunk) {
    const int n = s->x1 - xs < kChunk ? s->x1 - xs : kChunk;
    const int k0 = xs - s->x0;
    // Pass 1: the interpolated values, one simple loop each so that they vectorise.
    const float kf = (float)k0;
    if (Col == kColIter || Col == kColTexIter) {
      for (int i = 0; i < n; i++) R[i] = glideColourByte(s->p[kParR] + s->dp[kParR] * (kf + (float)i));
      for (int i = 0; i < n; i++) G[i] = glideColourByte(s->p[kParG] + s->dp[kParG] * (kf + (float)i));
      for (int i = 0; i < n; i++) B[i] = glideColourByte(s->p[kParB] + s->dp[kParB] * (kf + (float)i));
    }
    if (Depth != kDepthOff || Tex != kTexNone) {
      for (int i = 0; i < n; i++) W[i] = s->p[kParOow] + s->dp[kParOow] * (kf + (float)i);
    }
    if (Depth != kDepthOff) {
      for (int i = 0; i < n; i++) D[i] = glideDepthFromOow(W[i]);
    }
    if (Tex != kTexNone) {
      for (int i = 0; i < n; i++) {
        const float w = 1.0f / W[i];
        U[i] = glideTexFixed((s->p[kParSow] + s->dp[kParSow] * (kf + (float)i)) * w * sScale);
        V[i] = glideTexFixed((s->p[kParTow] + s->dp[kParTow] * (kf + (float)i)) * w * tScale);
      }
    }
    for (int i = 0; i < n; i++) {
      const int x = xs + i;
      if (Depth == kDepthGreater && !(D[i] > drow[x])) continue;
      if (Depth != kDepthOff && depthWrite) drow[x] = D[i];
      int r, g, b;
      if (Tex != kTexNone) {
        FxU32 t;
        if (Tex == kTexPoint) {
          t = texels[(((V[i] >> 4) & hm) << wl) | ((U[i] >> 4) & wm)];
        } else {
          const int uf = U[i] - 8, vf = V[i] - 8;
          const int u0 = uf >> 4, v0 = vf >> 4;
          const int c0 = u0 & wm, c1 = (u0 + 1) & wm;
          const FxU32* r0 = texels + ((v0 & hm) << wl);
          const FxU32* r1 = texels + (((v0 + 1) & hm) << wl);
          t = glideLerpTexels(r0[c0], r0[c1], r1[c0], r1[c1], uf & 15, vf & 15);
        }
        const int tr = (int)((t >> 16) & 0xFF), tg = (int)((t >> 8) & 0xFF), tb = (int)(t & 0xFF);
        if (Col == kColTexIter) {
          r = (tr * (R[i] + 1)) >> 8;
          g = (tg * (G[i] + 1)) >> 8;
          b = (tb * (B[i] + 1)) >> 8;
        } else if (Col == kColTexConst) {
          r = (tr * cw[0]) >> 8;
          g = (tg * cw[1]) >> 8;
          b = (tb * cw[2]) >> 8;
        } else {
          r = tr;
          g = tg;
          b = tb;
        }
      } else {
        r = R[i];
        g = G[i];
        b = B[i];
      }
      if (Blend != kBlendOff) {
        const FxU16 d = row[x];
        const int dr = gExpand5[d >> 11], dg = gExpand6[(d >> 5) & 63], db = gExpand5[d & 31];
        if (Blend == kBlendAdd) {
          r = r + dr > 255 ? 255 : r + dr;
          g = g + dg > 255 ? 255 : g + dg;
          b = b + db > 255 ? 255 : b + db;
        } else if (Blend == kBlendMul) {
          r = (dr * (r + 1)) >> 8;
          g = (dg * (g + 1)) >> 8;
          b = (db * (b + 1)) >> 8;
        } else {
          r = (r * (alpha + 1) + dr * (256 - alpha)) >> 8;
          g = (g * (alpha + 1) + dg * (256 - alpha)) >> 8;
          b = (b * (alpha + 1) + db * (256 - alpha)) >> 8;
        }
      }
      const int dx = x & 3;
      row[x] = (FxU16)(dR[dx][r] | dG[dx][g] | dB[dx][b]);
    }
  }
}

// The table of specialised routines: [texture][combine][blend][depth].
template <int Tex, int Col, int Blend>
constexpr GlideSpanFn kByDepth[3] = {spanFast<Tex, Col, Blend, kDepthOff>, spanFast<Tex, Col, Blend, kDepthAlways>,
                                     spanFast<Tex, Col, Blend, kDepthGreater>};

template <int Tex, int Col>
GlideSpanFn pickBlendDepth(int blend, int depth) {
  switch (blend) {
    case kBlendOff: return kByDepth<Tex, Col, kBlendOff>[depth];
    case kBlendAdd: return kByDepth<Tex, Col, kBlendAdd>[depth];
    case kBlendMul: return kByDepth<Tex, Col, kBlendMul>[depth];
    default: return kByDepth<Tex, Col, kBlendAlpha>[depth];
  }
}

template <int Tex>
GlideSpanFn pickCombine(int col, int blend, int depth) {
  switch (col) {
    case kColTexIter: return pickBlendDepth<Tex, kColTexIter>(blend, depth);
    case kColTexConst: return pickBlendDepth<Tex, kColTexConst>(blend, depth);
    default: return pickBlendDepth<Tex, kColTex>(blend, depth);
  }
}

void truncTablesInit(void) {
  for (int d = 0; d < 4; d++)
    for (int v = 0; v < 256; v++) {
      gTruncR[d][v] = (FxU16)((v >> 3) << 11);
      gTruncG[d][v] = (FxU16)((v >> 2) << 5);
      gTruncB[d][v] = (FxU16)(v >> 3);
    }
  gTruncReady = true;
}

}  // namespace

void glideSpanForceGeneral(bool on) { gForceGeneral = on; }

void glideSpanGeneral(const GlideSpan* s) {
  const GlideState* st = &gGlide.st;
  const GlideTexture* tex = gGlide.needTexture ? glideTextureCurrent() : nullptr;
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
      f.texel = glideSampleGeneral(tex, p[kParSow] * w, p[kParTow] * w);
    } else {
      f.texel = 0;
    }
    glidePixelGeneral(x, s->y, &f);
  }
}

GlideSpanFn glideSpanSelect(void) {
  if (gForceGeneral) return glideSpanGeneral;
  if (!gTruncReady) truncTablesInit();
  const GlideState* s = &gGlide.st;
  if (s->chromakeyMode || !s->colorMaskRgb || s->colorInvert) return glideSpanGeneral;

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
  else if (sf == GR_BLEND_SRC_ALPHA && df == GR_BLEND_ONE_MINUS_SRC_ALPHA && !s->alphaInvert &&
           ((s->alphaFunction == GR_COMBINE_FUNCTION_SCALE_OTHER && s->alphaFactor == GR_COMBINE_FACTOR_ONE &&
             s->alphaOther == GR_COMBINE_OTHER_CONSTANT) ||
            (s->alphaFunction == GR_COMBINE_FUNCTION_LOCAL && s->alphaLocal == GR_COMBINE_LOCAL_CONSTANT)))
    blend = kBlendAlpha;  // alpha from the constant colour
  else
    return glideSpanGeneral;

  if (col == kColIter) return pickBlendDepth<kTexNone, kColIter>(blend, depth);

  // Textured: the unit passes its texel on, wrapping in both directions.
  if (s->texRgbFunction != GR_COMBINE_FUNCTION_LOCAL || s->texAlphaFunction != GR_COMBINE_FUNCTION_LOCAL ||
      s->texRgbInvert || s->texAlphaInvert || s->texClampS != GR_TEXTURECLAMP_WRAP ||
      s->texClampT != GR_TEXTURECLAMP_WRAP)
    return glideSpanGeneral;
  if (s->texMagFilter == GR_TEXTUREFILTER_BILINEAR) return pickCombine<kTexBilinear>(col, blend, depth);
  return pickCombine<kTexPoint>(col, blend, depth);
}
