// The specialised span routines, written once and compiled twice: for the
// baseline instruction set and for AVX2 (span_avx2.cpp), picked at run time.
// The includer defines SPAN_KERNEL_NS, the namespace the copy lives in.
// Both copies do the same float operations in the same order (no fused
// multiply-add), so they draw the same pixels.
// No include guard: each inclusion opens its own namespace.
#include <cstddef>

#include "span.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif
#if defined(__wasm_simd128__)
#include "span_wasm.h"
#endif

#ifndef RETRACE_SPAN_KERNELS_SHARED
#define RETRACE_SPAN_KERNELS_SHARED
enum { kTexNone, kTexPoint, kTexBilinear };
enum { kColIter, kColTexIter, kColTexConst, kColTex };
enum { kBlendOff, kBlendAdd, kBlendMul, kBlendAlpha, kBlendDstMul };
enum { kDepthOff, kDepthAlways, kDepthGreater };

// Narrowing without dither, laid out like the dither tables (all four columns alike).
extern FxU16 gSpanTruncR[4][256], gSpanTruncG[4][256], gSpanTruncB[4][256];
#endif

namespace SPAN_KERNEL_NS {

// The routine for one state, from the decisions glideSpanSelect takes.
GlideSpanFn spanPick(int tex, int col, int blend, int depth);

#if defined(SPAN_KERNEL_BODY)

constexpr int kChunk = 64;
// Spans shorter than this skip the chunked passes; with the masked
// steps only the very shortest do.
constexpr int kShortSpan = 8, kShortPadded = 4;
// The shortest span that the register-only mesh steps take (span_mesh.h).
constexpr int kMeshMin = 2;
// The widest step of the integer pass: eight pixels with AVX2, four with SSE2.
#if defined(__AVX2__)
constexpr int kStep = 8;
#elif defined(__SSE2__)
constexpr int kStep = 4;
#else
constexpr int kStep = 1;
#endif

// The board's dither matrix, [y & 3][x & 3].
constexpr int kDitherRows[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// A destination pixel that the blend gives back unchanged whatever the
// source: white under addition (every component saturates at 255, which the
// dither stores as it is), black under either multiply. Overlapping additive
// sprites burn large areas white, and the swarm's cover multiplies a mostly
// black frame: such pixels need no texels and no sums.
template <int Blend>
constexpr bool kKeepsFixed = Blend == kBlendAdd || Blend == kBlendMul || Blend == kBlendDstMul;
template <int Blend>
constexpr FxU16 kFixedPixel = Blend == kBlendAdd ? 0xFFFF : 0;

// Whether pixels p[0 .. n-1] all hold v.
inline bool spanAllEqual(const FxU16* p, int n, FxU16 v) {
  int i = 0;
#if defined(__SSE2__)
  const __m128i want = _mm_set1_epi16((short)v);
  for (; i + 8 <= n; i += 8)
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128((const __m128i*)(p + i)), want)) != 0xFFFF) return false;
#endif
  for (; i < n; i++)
    if (p[i] != v) return false;
  return true;
}

#if defined(__AVX2__)
// The mixing of spanBilinear8, from each pixel's four texels t00 t10 t01 t11
// in q[0..7].
inline void spanBilinearMix8(const __m128i* q, bool flatV, __m256i wv, __m256i wu, __m256i* lo, __m256i* hi) {
  // bytes to b of t00 t01 t10 t11, then g, r, a: pairs down the rows
  const __m256i order = _mm256_broadcastsi128_si256(_mm_set_epi8(15, 7, 11, 3, 14, 6, 10, 2, 13, 5, 9, 1, 12, 4, 8, 0));
  __m256i sum[4];
  for (int k = 0; k < 4; k++) {
    // pixels k and k + 4 in the low and high lanes
    const __m256i pick = _mm256_set_epi32(k + 4, k + 4, k + 4, k + 4, k, k, k, k);
    const __m256i t = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(q[k]), q[k + 4], 1), order);
    const __m256i v = _mm256_maddubs_epi16(t, flatV ? wv : _mm256_permutevar8x32_epi32(wv, pick));
    sum[k] = _mm256_madd_epi16(v, _mm256_permutevar8x32_epi32(wu, pick));
  }
  *lo = _mm256_srli_epi16(_mm256_packus_epi32(sum[0], sum[1]), 8);
  *hi = _mm256_srli_epi16(_mm256_packus_epi32(sum[2], sum[3]), 8);
}

// Bilinear texels of eight pixels, for the eight-pixel steps: the texel
// offsets of each pixel's left (c0) and right (c1) columns on its rows 0 and
// 1, its vertical weight word (16 - fv) | fv << 8 in both halves of a 32-bit
// lane (one for all when flatV) and its horizontal one (16 - fu) | fu << 16.
// The four texels of a pixel share a 128-bit lane, t00 t10 t01 t11, and are
// mixed down the rows, then across: (16 - fu) ((16 - fv) t00 + fv t01) + fu
// ((16 - fv) t10 + fv t11), the sum of the four products the weights of
// glideLerpTexels give, with no step past 16 bits. Out: pixels 0, 1 | 4, 5 and
// 2, 3 | 6, 7, each as b, g, r, a in 16-bit lanes.
inline void spanBilinear8(const FxU32* texels, const int* o00, const int* o01, const int* o10, const int* o11,
                          bool pairs, bool flatV, __m256i wv, __m256i wu, __m256i* lo, __m256i* hi) {
  __m128i q[8];
  if (pairs) {
    // no right-hand column wraps to the row's start: each row's two texels are one 64-bit load
    for (int k = 0; k < 8; k++)
      q[k] = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64((const __m128i*)(texels + o00[k]))),
                                           (const double*)(texels + o01[k])));
  } else {
    for (int k = 0; k < 8; k++)
      q[k] = _mm_set_epi32((int)texels[o11[k]], (int)texels[o01[k]], (int)texels[o10[k]], (int)texels[o00[k]]);
  }
  spanBilinearMix8(q, flatV, wv, wu, lo, hi);
}

// Whether either column of any of eight pixels lies in below + 1 .. above - 1
// (the lit columns of fixed texel rows).
[[gnu::always_inline]] inline bool spanAnyLit8(__m256i c0, __m256i c1, __m256i below, __m256i above) {
  const __m256i lit = _mm256_or_si256(_mm256_and_si256(_mm256_cmpgt_epi32(c0, below), _mm256_cmpgt_epi32(above, c0)),
                                      _mm256_and_si256(_mm256_cmpgt_epi32(c1, below), _mm256_cmpgt_epi32(above, c1)));
  return !_mm256_testz_si256(lit, lit);
}

// Texel offsets of eight pixels on fixed rows row0 and row1 into o[32]: c0 on
// both rows, then c1 where some right-hand column wraps to the row's start;
// true when none does (each row's two texels then lie side by side).
[[gnu::always_inline]] inline bool spanRowOffsets8(__m256i c0, __m256i c1, int row0, int row1, int* o) {
  _mm256_store_si256((__m256i*)o, _mm256_add_epi32(c0, _mm256_set1_epi32(row0)));
  _mm256_store_si256((__m256i*)(o + 8), _mm256_add_epi32(c0, _mm256_set1_epi32(row1)));
  const bool pairs = _mm256_testz_si256(_mm256_cmpeq_epi32(c1, _mm256_setzero_si256()), _mm256_set1_epi32(-1));
  if (!pairs) {
    _mm256_store_si256((__m256i*)(o + 16), _mm256_add_epi32(c1, _mm256_set1_epi32(row0)));
    _mm256_store_si256((__m256i*)(o + 24), _mm256_add_epi32(c1, _mm256_set1_epi32(row1)));
  }
  return pairs;
}

// (16 - f) | f << 16 in each 32-bit lane, f = 0..15
inline __m256i spanWeightPair(__m256i f) {
  return _mm256_sub_epi32(_mm256_add_epi32(_mm256_slli_epi32(f, 16), _mm256_set1_epi32(16)), f);
}

// The sprite steps' widening and dither. spanFast's eight-pixel steps spell
// the same sums out in place: through these helpers the compiler laid out its
// code for every other state anew, the meshes' included, for no gain.
// Eight destination pixels widened from 565 to 8 bits per component, as b, g,
// r, a in 16-bit lanes: pixels 0, 1 | 4, 5 in *dl and 2, 3 | 6, 7 in *dh, the
// order of spanBilinear8. Each field is moved to the top of its lane, then
// its top bits are repeated below.
inline void spanWiden8(__m128i old, __m256i* dl, __m256i* dh) {
  const __m256i gLanes8 = _mm256_set_epi16(0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0);
  // pixels 0..3 in the low half's first 64 bits, 4..7 in the high half's
  const __m256i o = _mm256_permute4x64_epi64(_mm256_castsi128_si256(old), 0x50);
  const __m256i p2 = _mm256_unpacklo_epi16(o, o);
  const __m256i mul = _mm256_set_epi16(0, 1, 32, 2048, 0, 1, 32, 2048, 0, 1, 32, 2048, 0, 1, 32, 2048);
  const __m256i top = _mm256_set_epi16(0, (short)0xF800, (short)0xFC00, (short)0xF800, 0, (short)0xF800,
                                       (short)0xFC00, (short)0xF800, 0, (short)0xF800, (short)0xFC00,
                                       (short)0xF800, 0, (short)0xF800, (short)0xFC00, (short)0xF800);
  __m256i l = _mm256_and_si256(_mm256_mullo_epi16(_mm256_unpacklo_epi32(p2, p2), mul), top);
  __m256i h = _mm256_and_si256(_mm256_mullo_epi16(_mm256_unpackhi_epi32(p2, p2), mul), top);
  *dl = _mm256_or_si256(_mm256_srli_epi16(l, 8), _mm256_or_si256(_mm256_and_si256(gLanes8, _mm256_srli_epi16(l, 14)),
                                                                 _mm256_andnot_si256(gLanes8, _mm256_srli_epi16(l, 13))));
  *dh = _mm256_or_si256(_mm256_srli_epi16(h, 8), _mm256_or_si256(_mm256_and_si256(gLanes8, _mm256_srli_epi16(h, 14)),
                                                                 _mm256_andnot_si256(gLanes8, _mm256_srli_epi16(h, 13))));
}

// Eight pixels' components 0..255 (in spanWiden8's order) dithered with the
// offsets dither8 of pairs (0, 1) and (2, 3) of each group of four, or
// truncated, and packed as 565 in pixel order.
[[gnu::always_inline]] inline __m128i spanDitherPack8(__m256i lo, __m256i hi, const __m256i* dither8, bool noDither) {
  // The dither of the four-pixel loop with the 5-bit (b, r) and 6-bit
  // (g) lanes in one: each lane's shifts by 2 or 3, 6 or 7 and 5 or 6 as
  // multiplies by its own powers of two (v <= 255 keeps every product
  // exact in 16 bits, or in the high half for the right shifts).
  const __m256i kTop = _mm256_set_epi16(8192, 8192, 16384, 8192, 8192, 8192, 16384, 8192, 8192, 8192, 16384,
                                        8192, 8192, 8192, 16384, 8192);  // v >> 3, v >> 2
  __m256i c[2] = {lo, hi};
  for (int h = 0; h < 2; h++) {
    const __m256i v = c[h];
    const __m256i t = _mm256_mulhi_epu16(v, kTop);
    __m256i f = t;
    if (!noDither) {
      const __m256i two = _mm256_set_epi16(2, 2, 4, 2, 2, 2, 4, 2, 2, 2, 4, 2, 2, 2, 4, 2);  // 2v, 4v
      const __m256i low = _mm256_set_epi16(512, 512, 1024, 512, 512, 512, 1024, 512, 512, 512, 1024, 512, 512,
                                           512, 1024, 512);  // v >> 7, v >> 6
      const __m256i back = _mm256_set_epi16(8, 8, 4, 8, 8, 8, 4, 8, 8, 8, 4, 8, 8, 8, 4, 8);  // t << 3, t << 2
      const __m256i rep = _mm256_set_epi16(2048, 2048, 1024, 2048, 2048, 2048, 1024, 2048, 2048, 2048, 1024,
                                           2048, 2048, 2048, 1024, 2048);  // v >> 5, v >> 6
      const __m256i dd = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(v, two), _mm256_srli_epi16(v, 4)),
                           _mm256_add_epi16(_mm256_mulhi_epu16(v, low), dither8[h])),
          4);
      // a value that is already a widened component is stored as it is
      const __m256i e = _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_mullo_epi16(t, back), _mm256_mulhi_epu16(v, rep)), v);
      f = _mm256_blendv_epi8(dd, t, e);
    }
    const __m256i m = _mm256_madd_epi16(
        f, _mm256_set_epi16(0, 2048, 32, 1, 0, 2048, 32, 1, 0, 2048, 32, 1, 0, 2048, 32, 1));
    c[h] = _mm256_add_epi32(m, _mm256_srli_epi64(m, 32));  // pixels in 32-bit lanes 0 and 2 of each half
  }
  __m256i px = _mm256_castps_si256(
      _mm256_shuffle_ps(_mm256_castsi256_ps(c[0]), _mm256_castsi256_ps(c[1]), _MM_SHUFFLE(2, 0, 2, 0)));
  px = _mm256_packus_epi32(px, px);  // every pixel fits 16 bits unsigned
  return _mm256_castsi256_si128(_mm256_permute4x64_epi64(px, 0x08));
}
#endif

// Whether oow keeps one value along the span: p + 0 * k is p for every
// finite non-zero p, so a zero step means one value (NaN, infinities and the
// two zeros stay on the per-pixel path, where the sum can differ from p).
inline bool spanFlatW(const GlideSpan* s) {
  const float w = s->p[kParOow];
  return s->dp[kParOow] == 0.0f && w - w == 0.0f && w != 0.0f;
}

#include "span_mesh.h"

#if defined(__AVX2__)
// The dither offsets of the eight-pixel steps, [y & 3][x & 3] of a span's
// first pixel: pairs (0, 1) and (2, 3) of each group of four, each offset in
// the four lanes of its pixel's components, in both halves.
struct SpanDither8 {
  alignas(32) short v[4][4][2][16];
};
constexpr SpanDither8 spanDither8Table() {
  SpanDither8 t{};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      for (int h = 0; h < 2; h++)
        for (int l = 0; l < 16; l++) t.v[y][x][h][l] = (short)kDitherRows[y][(x + 2 * h + (l >> 2 & 1)) & 3];
  return t;
}
inline constexpr SpanDither8 kSpanDither8 = spanDither8Table();
#endif

#include "span_gouraud.h"

#if defined(__AVX2__)

// Added sprites: one oow, t fixed along the span (flatRows) and no depth
// written, with room on the row for a whole last step.
// The general routine's eight-pixel steps with its set-up cut to what they
// read: s worked out for the span in one pass, then steps that pass over
// white pixels, black columns and black sums. False where it does not apply.
template <int Col>
inline bool spanSpriteAdd(const GlideSpan* s) {
  const int n = s->x1 - s->x0;
  const float oow = s->p[kParOow];
  const int nAll = (n + 7) & ~7;  // the pixels the steps work out, the last step's masked ones too
  if (!spanFlatW(s) || s->dp[kParTow] != 0.0f || n <= 0 || s->x0 + nAll > gGlide.width) return false;
  const GlideDraw* dw = s->d;
  const GlideTexture* tex = dw->tex;
  const float w = 1.0f / oow;
  // s at the first and the last pixel, t at the first, each as glideTexFixed
  // is given it: lanes s, t, s, t of (p + dp k) w scale for k = 0, 0, nAll - 1, 0
  // (s and t, and their scales, lie side by side)
  static_assert(kParTow == kParSow + 1 && offsetof(GlideTexture, tScale) == offsetof(GlideTexture, sScale) + sizeof(float));
  const __m128 p2 = _mm_castpd_ps(_mm_load_sd((const double*)(s->p + kParSow)));
  const __m128 dp2 = _mm_castpd_ps(_mm_load_sd((const double*)(s->dp + kParSow)));
  const __m128 scale2 = _mm_castpd_ps(_mm_load_sd((const double*)&tex->sScale));
  const __m128 ends = _mm_mul_ps(
      _mm_mul_ps(_mm_add_ps(_mm_movelh_ps(p2, p2), _mm_mul_ps(_mm_movelh_ps(dp2, dp2), _mm_set_ps(0.0f, (float)(nAll - 1), 0.0f, 0.0f))),
                 _mm_set1_ps(w)),
      _mm_movelh_ps(scale2, scale2));
  const int vRow = glideTexFixed(_mm_cvtss_f32(_mm_shuffle_ps(ends, ends, 1)));
  const int hm = tex->height - 1, wl = tex->widthLog2;
  const int v0 = (vRow - 8) >> 4, ra = v0 & hm, rb = (v0 + 1) & hm;
  const int litLo = tex->litLo[ra] < tex->litLo[rb] ? tex->litLo[ra] : tex->litLo[rb];
  const int litHi = tex->litHi[ra] > tex->litHi[rb] ? tex->litHi[ra] : tex->litHi[rb];
  if (litLo > litHi) return true;  // both rows black
  FxU16* const start = dw->colour + (size_t)s->y * gGlide.width + s->x0;
  const float sow = s->p[kParSow], dsow = s->dp[kParSow], sScale = tex->sScale;
  // s moves one way along the span (each operation rounds monotonically), so
  // its two ends bound every pixel's. Where both lie in 0 .. 2^20, so do all:
  // glideTexFixed then neither clamps nor meets NaN, and 16 s truncated is its
  // floor. 16 s is also s worked out with 16 sScale (a power of two commutes
  // with rounding; below the normal floats both give 0).
  // (lanes 0 and 2 of ends)
  const int inRange = _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(ends, _mm_setzero_ps()), _mm_cmplt_ps(ends, _mm_set1_ps(1048576.0f))));
  const bool plain = (inRange & 5) == 5 && sScale <= 65536.0f;
  const __m128i laneIndex = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
  // chunks start 64 apart: the same dither column as the span's first pixel
  for (int c = 0; c < n; c += kChunk) {
    FxU16* const row = start + c;
    const int m = n - c < kChunk ? n - c : kChunk;  // the chunk's pixels
    const int nw = (m + 7) & ~7;

    // s in 1/16 texel, as glideTexFixed works it out, and whether every pixel
    // of the chunk is already white (one loop: its end is hard to foretell)
    alignas(32) int U[kChunk];
    {
      __m128i moves = _mm_setzero_si128();
      const __m256 ps = _mm256_set1_ps(sow), dps = _mm256_set1_ps(dsow), wv = _mm256_set1_ps(w);
      if (plain) {
        const __m256 scale16 = _mm256_set1_ps(sScale * 16.0f);
        __m256 k = _mm256_add_ps(_mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0), _mm256_set1_ps((float)c));
        for (int i = 0; i < nw; i += 8, k = _mm256_add_ps(k, _mm256_set1_ps(8.0f))) {
          _mm256_store_si256((__m256i*)(U + i),
                             _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(ps, _mm256_mul_ps(dps, k)), wv), scale16)));
          const __m128i keep = _mm_cmpgt_epi16(_mm_set1_epi16((short)(m - i)), laneIndex);
          const __m128i old = _mm_loadu_si128((const __m128i*)(row + i));
          moves = _mm_or_si128(moves, _mm_andnot_si128(_mm_cmpeq_epi16(old, _mm_set1_epi16(-1)), keep));
        }
      } else {
        const __m256 scale = _mm256_set1_ps(sScale);
        const __m256 lo = _mm256_set1_ps(-1048576.0f), hi = _mm256_set1_ps(1048576.0f), sixteen = _mm256_set1_ps(16.0f);
        __m256i k = _mm256_add_epi32(_mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0), _mm256_set1_epi32(c));
        for (int i = 0; i < nw; i += 8, k = _mm256_add_epi32(k, _mm256_set1_epi32(8))) {
          __m256 v = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(ps, _mm256_mul_ps(dps, _mm256_cvtepi32_ps(k))), wv), scale);
          v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_ORD_Q));  // NaN to 0
          v = _mm256_blendv_ps(lo, v, _mm256_cmp_ps(v, lo, _CMP_GT_OQ));
          v = _mm256_blendv_ps(hi, v, _mm256_cmp_ps(v, hi, _CMP_LT_OQ));
          const __m256 f = _mm256_mul_ps(v, sixteen);
          const __m256i t = _mm256_cvttps_epi32(f);
          // toward zero, then down where that went up: the mask is -1
          _mm256_store_si256((__m256i*)(U + i), _mm256_add_epi32(t, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(t), _CMP_LT_OQ))));
          const __m128i keep = _mm_cmpgt_epi16(_mm_set1_epi16((short)(m - i)), laneIndex);
          const __m128i old = _mm_loadu_si128((const __m128i*)(row + i));
          moves = _mm_or_si128(moves, _mm_andnot_si128(_mm_cmpeq_epi16(old, _mm_set1_epi16(-1)), keep));
        }
      }
      if (_mm_testz_si128(moves, moves)) continue;
    }

    const FxU32* const r0 = tex->texels + (ra << wl);
    const FxU32* const r1 = tex->texels + (rb << wl);
    const int fv = (vRow - 8) & 15;
    const __m256i wvRows = _mm256_set1_epi16((short)((16 - fv) | fv << 8));
    const __m256i wmv = _mm256_set1_epi32(tex->width - 1);
    // A pixel's right-hand column is its left one's next, or column 0 where the
    // left one is the last: both are black where the left one lies outside
    // litLo - 1 .. litHi, or outside litLo - 1 .. the last column when column 0 is lit.
    const int leftHi = litLo == 0 ? tex->width - 1 : litHi;
    const __m256i below = _mm256_set1_epi32(litLo - 2), above = _mm256_set1_epi32(leftHi + 1);
    const bool noDither = dw->ditherOff;
    const __m256i* dither8 = (const __m256i*)kSpanDither8.v[s->y & 3][s->x0 & 3];
    // the constant's components plus one, b, g, r (and 0 for a) in each 64 bits
    const __m256i cw = _mm256_broadcastq_epi64(_mm_add_epi16(_mm_cvtepu8_epi16(_mm_cvtsi32_si128((int)(dw->constantArgb & 0xFFFFFF))),
                                                             _mm_set_epi16(0, 0, 0, 0, 0, 1, 1, 1)));
    // the pixels from the step to the chunk's end, in each lane
    __m128i left = _mm_set1_epi16((short)m);
    for (int i = 0; i < nw; i += 8, left = _mm_sub_epi16(left, _mm_set1_epi16(8))) {
      const __m128i keep = _mm_cmpgt_epi16(left, laneIndex);
      const __m128i old = _mm_loadu_si128((const __m128i*)(row + i));
      const __m128i moves = _mm_andnot_si128(_mm_cmpeq_epi16(old, _mm_set1_epi16(-1)), keep);
      if (_mm_testz_si128(moves, moves)) continue;
      const __m256i uf = _mm256_sub_epi32(_mm256_load_si256((const __m256i*)(U + i)), _mm256_set1_epi32(8));
      const __m256i u0 = _mm256_srai_epi32(uf, 4);
      const __m256i c0 = _mm256_and_si256(u0, wmv);
      const __m256i lit = _mm256_and_si256(_mm256_cmpgt_epi32(c0, below), _mm256_cmpgt_epi32(above, c0));
      if (_mm256_testz_si256(lit, lit)) continue;
      // each pixel's left column, then its right one where some right-hand
      // column wraps to the row's start (elsewhere each row's two texels lie
      // side by side: one 64-bit load)
      alignas(32) int a[16];
      _mm256_store_si256((__m256i*)a, c0);
      const __m256i wraps = _mm256_cmpeq_epi32(c0, wmv);
      const bool pairs = _mm256_testz_si256(wraps, wraps);
      if (!pairs) _mm256_store_si256((__m256i*)(a + 8), _mm256_and_si256(_mm256_add_epi32(u0, _mm256_set1_epi32(1)), wmv));
      __asm__("" ::"m"(a) : "memory");  // as in spanFast: the columns read back as loads
      // each pixel's t00 t10 t01 t11 (left and right of row 0, then of row 1)
      __m128i q[8];
      if (pairs) {
        for (int k = 0; k < 8; k++)
          q[k] = _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64((const __m128i*)(r0 + a[k]))),
                                               (const double*)(r1 + a[k])));
      } else {
        for (int k = 0; k < 8; k++)
          q[k] = _mm_set_epi32((int)r1[a[k + 8]], (int)r1[a[k]], (int)r0[a[k + 8]], (int)r0[a[k]]);
      }
      // down the rows with the one vertical weight, then across with each pixel's own
      __m256i lo, hi;
      spanBilinearMix8(q, true, wvRows, spanWeightPair(_mm256_and_si256(uf, _mm256_set1_epi32(15))), &lo, &hi);
      if (Col == kColTexConst) {
        lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, cw), 8);
        hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, cw), 8);
      }
      const __m256i any = _mm256_or_si256(lo, hi);
      if (_mm256_testz_si256(any, any)) continue;  // adding black changes nothing
      __m256i dl, dh;
      spanWiden8(old, &dl, &dh);
      const __m256i top8 = _mm256_set1_epi16(255);
      lo = _mm256_min_epi16(_mm256_add_epi16(lo, dl), top8);
      hi = _mm256_min_epi16(_mm256_add_epi16(hi, dh), top8);
      const __m128i out = spanDitherPack8(lo, hi, dither8, noDither);
      _mm_storeu_si128((__m128i*)(row + i), _mm_or_si128(_mm_and_si128(keep, out), _mm_andnot_si128(keep, old)));
    }
  }
  return true;
}
#endif

#include "span_sprite_wasm.h"

template <int Tex, int Col, int Blend, int Depth>
void spanFast(const GlideSpan* s) {
  const GlideDraw* dw = s->d;
  const GlideTexture* tex = Tex != kTexNone ? dw->tex : nullptr;
  const bool depthWrite = dw->st.depthMask != 0;
  const FxU32 cons = dw->constantArgb;
  const int cw[3] = {(int)((cons >> 16) & 0xFF) + 1, (int)((cons >> 8) & 0xFF) + 1, (int)(cons & 0xFF) + 1};
  const int alpha = (int)(cons >> 24);
  FxU16* row = dw->colour + (size_t)s->y * gGlide.width;
  FxU16* drow = gGlide.depth + (size_t)s->y * gGlide.width;
  const int base = (s->y & 3) << 2;
  const FxU16(*dR)[256] = dw->ditherOff ? gSpanTruncR : gDitherR + base;
  const FxU16(*dG)[256] = dw->ditherOff ? gSpanTruncG : gDitherG + base;
  const FxU16(*dB)[256] = dw->ditherOff ? gSpanTruncB : gDitherB + base;
  const bool noDither = dw->ditherOff;
  const bool flatW = spanFlatW(s);
  const FxU32* texels = tex ? tex->texels : nullptr;
  const int wl = tex ? tex->widthLog2 : 0;
  const int wm = tex ? tex->width - 1 : 0, hm = tex ? tex->height - 1 : 0;
  const float sScale = tex ? tex->sScale : 0.0f, tScale = tex ? tex->tScale : 0.0f;
  // Screen-aligned spans (sprites): one oow and a zero step of t, so that t's
  // sum p + dp * k is the same for every k >= 0 (a signed zero times k keeps
  // its sign) and every pixel samples the same two texel rows.
  const bool flatRows = Tex == kTexBilinear && flatW && s->dp[kParTow] == 0.0f;
  int vRow = 0, row0 = 0, row1 = 0;
  // Added to the frame, a pixel whose four texels are all black changes
  // nothing; along fixed rows that holds for any pixel whose two columns both
  // lie outside the rows' lit columns litLo .. litHi.
  const bool litSkip = Blend == kBlendAdd && flatRows;
  int litLo = 0, litHi = -1;
  if (flatRows) {
    vRow = glideTexFixed((s->p[kParTow] + s->dp[kParTow] * 0.0f) * (1.0f / s->p[kParOow]) * tScale);
    const int v0 = (vRow - 8) >> 4;
    row0 = (v0 & hm) << wl;
    row1 = ((v0 + 1) & hm) << wl;
    const int a = v0 & hm, b = (v0 + 1) & hm;
    litLo = tex->litLo[a] < tex->litLo[b] ? tex->litLo[a] : tex->litLo[b];
    litHi = tex->litHi[a] > tex->litHi[b] ? tex->litHi[a] : tex->litHi[b];
    if (litSkip && litLo > litHi && (Depth == kDepthOff || !depthWrite)) return;  // both rows black
  }

  // One pixel from its interpolated values, the last few of a chunk and the
  // pixels of short spans.
  auto shade = [&](int x, int ir, int ig, int ib, FxU16 dn, int uq, int vq) {
    if (Depth == kDepthGreater && !(dn > drow[x])) return;
    if (Depth != kDepthOff && depthWrite) drow[x] = dn;
    if (kKeepsFixed<Blend> && row[x] == kFixedPixel<Blend>) return;
    int r, g, b;
    if (Tex != kTexNone) {
      FxU32 t;
      if (Tex == kTexPoint) {
        t = texels[(((vq >> 4) & hm) << wl) | ((uq >> 4) & wm)];
      } else {
        const int uf = uq - 8, vf = vq - 8;
        const int u0 = uf >> 4, v0 = vf >> 4;
        const int c0 = u0 & wm, c1 = (u0 + 1) & wm;
        const FxU32* r0 = texels + ((v0 & hm) << wl);
        const FxU32* r1 = texels + (((v0 + 1) & hm) << wl);
        t = glideLerpTexels(r0[c0], r0[c1], r1[c0], r1[c1], uf & 15, vf & 15);
      }
      const int tr = (int)((t >> 16) & 0xFF), tg = (int)((t >> 8) & 0xFF), tb = (int)(t & 0xFF);
      if (Col == kColTexIter) {
        r = (tr * (ir + 1)) >> 8;
        g = (tg * (ig + 1)) >> 8;
        b = (tb * (ib + 1)) >> 8;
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
      r = ir;
      g = ig;
      b = ib;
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
      } else if (Blend == kBlendDstMul) {
        r = (r * (dr + 1)) >> 8;
        g = (g * (dg + 1)) >> 8;
        b = (b * (db + 1)) >> 8;
      } else {
        r = (r * (alpha + 1) + dr * (256 - alpha)) >> 8;
        g = (g * (alpha + 1) + dg * (256 - alpha)) >> 8;
        b = (b * (alpha + 1) + db * (256 - alpha)) >> 8;
      }
    }
    const int dx = x & 3;
    row[x] = (FxU16)(dR[dx][r] | dG[dx][g] | dB[dx][b]);
  };

  // Short spans (the many small triangles of the meshes) go pixel by pixel
  // with the same sums as the chunked passes: for the first chunk k0 is 0 and
  // kf + i is exactly i, and a flat oow's sum p + 0 * i is p.
  // The widest steps run to the span's end under a mask: the lanes past it
  // read the pixels that follow on the row and store them back as they were.
  // Only where those lie on the same row: the next row may belong to another
  // thread.
  const bool padTail = kStep > 1 && s->x0 + ((s->x1 - s->x0 + kStep - 1) & ~(kStep - 1)) <= gGlide.width;
  if (s->x1 - s->x0 < (padTail ? kShortPadded : kShortSpan)) {
    for (int i = 0; i < s->x1 - s->x0; i++) {
      const float fi = (float)i;
      const int x = s->x0 + i;
      int ir = 0, ig = 0, ib = 0, uq = 0, vq = 0;
      FxU16 dn = 0;
      float wv = 1.0f;
      if (Depth != kDepthOff || Tex != kTexNone) wv = flatW ? s->p[kParOow] : s->p[kParOow] + s->dp[kParOow] * fi;
      if (Depth != kDepthOff) {
        dn = glideDepthFromOow(wv);
        if (Depth == kDepthGreater && !(dn > drow[x])) continue;
      }
      if (Col == kColIter || Col == kColTexIter) {
        ir = glideColourByte(s->p[kParR] + s->dp[kParR] * fi);
        ig = glideColourByte(s->p[kParG] + s->dp[kParG] * fi);
        ib = glideColourByte(s->p[kParB] + s->dp[kParB] * fi);
      }
      if (Tex != kTexNone) {
        const float w = 1.0f / wv;
        uq = glideTexFixed((s->p[kParSow] + s->dp[kParSow] * fi) * w * sScale);
        vq = glideTexFixed((s->p[kParTow] + s->dp[kParTow] * fi) * w * tScale);
      }
      shade(x, ir, ig, ib, dn, uq, vq);
    }
    return;
  }

  int R[kChunk], G[kChunk], B[kChunk], U[kChunk], V[kChunk];
  float W[kChunk];
  FxU16 D[kChunk];
#if defined(__SSE2__)
  // For the four-at-a-time pass: iterated colour packed as in an ARGB word,
  // texel offsets and bilinear fractions.
  FxU32 IC[kChunk];
  int O00[kChunk], O10[kChunk], O01[kChunk], O11[kChunk], FU[kChunk], FV[kChunk];
  const int* const kMatrixRow = kDitherRows[s->y & 3];
#endif
#if defined(__wasm_simd128__)
  // The dither offsets of pixel pairs (0, 1) and (2, 3) of each group of four,
  // from the span's first column (chunks and groups start four apart).
  v128_t dither4[2];
  for (int h = 0; h < 2; h++) {
    const short d0 = (short)kMatrixRow[(s->x0 + 2 * h) & 3], d1 = (short)kMatrixRow[(s->x0 + 2 * h + 1) & 3];
    dither4[h] = wasm_i16x8_make(d0, d0, d0, d0, d1, d1, d1, d1);
  }
#endif
#if defined(__AVX2__)
  // The dither offsets of pixel pairs (0, 1) and (2, 3) of each group of four,
  // from the span's first column (chunks and groups start four apart).
  __m256i dither8[2];
  for (int h = 0; h < 2; h++) {
    const short d0 = (short)kMatrixRow[(s->x0 + 2 * h) & 3], d1 = (short)kMatrixRow[(s->x0 + 2 * h + 1) & 3];
    dither8[h] = _mm256_set_epi16(d1, d1, d1, d1, d0, d0, d0, d0, d1, d1, d1, d1, d0, d0, d0, d0);
  }
#endif
  for (int xs = s->x0; xs < s->x1; xs += kChunk) {
    const int n = s->x1 - xs < kChunk ? s->x1 - xs : kChunk;
    // Pixels worked out in the first pass: n, or n rounded up to a whole
    // step where the last step runs masked over the row's end.
    const int nw = padTail ? (n + kStep - 1) & ~(kStep - 1) : n;
    const int k0 = xs - s->x0;
    // Where the chunk writes no depth and every pixel already holds the
    // blend's fixed value, nothing in it would change.
    if (kKeepsFixed<Blend> && (Depth == kDepthOff || !depthWrite) && spanAllEqual(row + xs, n, kFixedPixel<Blend>))
      continue;
    // Pass 1: the interpolated values, one simple loop each so that they vectorise.
    const float kf = (float)k0;
    if (Col == kColIter || Col == kColTexIter) {
      for (int i = 0; i < nw; i++) R[i] = glideColourByte(s->p[kParR] + s->dp[kParR] * (kf + (float)i));
      for (int i = 0; i < nw; i++) G[i] = glideColourByte(s->p[kParG] + s->dp[kParG] * (kf + (float)i));
      for (int i = 0; i < nw; i++) B[i] = glideColourByte(s->p[kParB] + s->dp[kParB] * (kf + (float)i));
    }
    if (flatW) {
      // One oow for the whole span (sprites, screen-aligned squares): the same
      // reciprocal and depth for every pixel, worked out once.
      if (Depth != kDepthOff) {
        const FxU16 d = glideDepthFromOow(s->p[kParOow]);
        for (int i = 0; i < nw; i++) D[i] = d;
      }
      if (Tex != kTexNone) {
        const float w = 1.0f / s->p[kParOow];
        for (int i = 0; i < nw; i++) U[i] = glideTexFixed((s->p[kParSow] + s->dp[kParSow] * (kf + (float)i)) * w * sScale);
        if (flatRows) {
          for (int i = 0; i < nw; i++) V[i] = vRow;
        } else {
          for (int i = 0; i < nw; i++) V[i] = glideTexFixed((s->p[kParTow] + s->dp[kParTow] * (kf + (float)i)) * w * tScale);
        }
      }
    } else {
      if (Depth != kDepthOff || Tex != kTexNone) {
        for (int i = 0; i < nw; i++) W[i] = s->p[kParOow] + s->dp[kParOow] * (kf + (float)i);
      }
      if (Depth != kDepthOff) {
        for (int i = 0; i < nw; i++) D[i] = glideDepthFromOow(W[i]);
      }
      if (Tex != kTexNone) {
        for (int i = 0; i < nw; i++) {
          const float w = 1.0f / W[i];
          U[i] = glideTexFixed((s->p[kParSow] + s->dp[kParSow] * (kf + (float)i)) * w * sScale);
          V[i] = glideTexFixed((s->p[kParTow] + s->dp[kParTow] * (kf + (float)i)) * w * tScale);
        }
      }
    }
    int i = 0;
#if defined(__SSE2__)
    if (Col == kColIter || Col == kColTexIter) {
      for (int j = 0; j < nw; j++) IC[j] = (FxU32)B[j] | (FxU32)G[j] << 8 | (FxU32)R[j] << 16;
    }
    if (Tex == kTexPoint) {
      for (int j = 0; j < nw; j++) O00[j] = (((V[j] >> 4) & hm) << wl) | ((U[j] >> 4) & wm);
    } else if (Tex == kTexBilinear && flatRows) {
      const int fv = (vRow - 8) & 15;
      // With AVX2 the eight-pixel steps take their texels straight from U.
      for (int j = kStep == 8 ? nw & ~7 : 0; j < nw; j++) {
        const int uf = U[j] - 8;
        const int u0 = uf >> 4;
        const int c0 = u0 & wm, c1 = (u0 + 1) & wm;
        O00[j] = row0 + c0;
        O10[j] = row0 + c1;
        O01[j] = row1 + c0;
        O11[j] = row1 + c1;
        FU[j] = uf & 15;
        FV[j] = fv;
      }
    } else if (Tex == kTexBilinear) {
      for (int j = 0; j < nw; j++) {
        const int uf = U[j] - 8, vf = V[j] - 8;
        const int u0 = uf >> 4, v0 = vf >> 4;
        const int c0 = u0 & wm, c1 = (u0 + 1) & wm;
        const int r0 = (v0 & hm) << wl, r1 = ((v0 + 1) & hm) << wl;
        O00[j] = r0 + c0;
        O10[j] = r0 + c1;
        O01[j] = r1 + c0;
        O11[j] = r1 + c1;
        FU[j] = uf & 15;
        FV[j] = vf & 15;
      }
    }
#if defined(__AVX2__)
    // Eight pixels at a time: the four-pixel maths below in 256-bit registers.
    // Each 128-bit half holds four pixels (0..3 and 4..7); the per-half steps
    // are the four-pixel loop's, and pixels four apart share a dither column.
    {
      const __m256i zero8 = _mm256_setzero_si256();
      const __m128i bias8 = _mm_set1_epi16((short)0x8000);
      const __m256i gLanes8 = _mm256_set_epi16(0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0);
      const __m128i laneIndex = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
      for (; i + 8 <= nw; i += 8) {
        const int x = xs + i;
        // the pixels that are written: all eight, or those before the span's end
        __m128i keep = i + 8 <= n ? _mm_set1_epi16(-1) : _mm_cmpgt_epi16(_mm_set1_epi16((short)(n - i)), laneIndex);
        if (Depth != kDepthOff) {
          const __m128i dn = _mm_loadu_si128((const __m128i*)(D + i));
          const __m128i ds = _mm_loadu_si128((const __m128i*)(drow + x));
          if (Depth == kDepthGreater) {
            keep = _mm_and_si128(keep, _mm_cmpgt_epi16(_mm_xor_si128(dn, bias8), _mm_xor_si128(ds, bias8)));
            if (_mm_movemask_epi8(keep) == 0) continue;
          }
          if (depthWrite) {
            const __m128i nd = _mm_or_si128(_mm_and_si128(keep, dn), _mm_andnot_si128(keep, ds));
            _mm_storeu_si128((__m128i*)(drow + x), nd);
          }
        }
        const __m128i old = _mm_loadu_si128((const __m128i*)(row + x));
        if (kKeepsFixed<Blend>) {
          const __m128i moves = _mm_andnot_si128(_mm_cmpeq_epi16(old, _mm_set1_epi16((short)kFixedPixel<Blend>)), keep);
          if (_mm_testz_si128(moves, moves)) continue;
        }
        __m256i lo, hi;
        if (Tex == kTexBilinear && flatRows) {
          // One oow and fixed rows (the sprites): the two rows' texels of each
          // pixel's two columns in one 128-bit lane, t00 t10 t01 t11, mixed
          // down the rows with the span's one fv, then across with each
          // pixel's fu: ((16 - fu) (16 - fv) t00 + fu (16 - fv) t10 + (16 - fu) fv t01
          // + fu fv t11), the same integer sum as the gathered path.
          const __m256i uf = _mm256_sub_epi32(_mm256_loadu_si256((const __m256i*)(U + i)), _mm256_set1_epi32(8));
          const __m256i u0 = _mm256_srai_epi32(uf, 4);
          const __m256i wmv = _mm256_set1_epi32(wm);
          const __m256i c0 = _mm256_and_si256(u0, wmv);
          const __m256i c1 = _mm256_and_si256(_mm256_add_epi32(u0, _mm256_set1_epi32(1)), wmv);
          if (litSkip) {
            const __m256i below = _mm256_set1_epi32(litLo - 1), above = _mm256_set1_epi32(litHi + 1);
            if (!spanAnyLit8(c0, c1, below, above)) continue;
          }
          alignas(32) int o[32];
          const bool pairs = spanRowOffsets8(c0, c1, row0, row1, o);
          // The offsets read back from memory: a load each, where taking them
          // out of the register costs two.
          __asm__("" ::"m"(o) : "memory");
          const int fv = (vRow - 8) & 15;
          spanBilinear8(texels, o, o + 8, o + 16, o + 24, pairs, true, _mm256_set1_epi16((short)((16 - fv) | fv << 8)),
                        spanWeightPair(_mm256_and_si256(uf, _mm256_set1_epi32(15))), &lo, &hi);
        } else if (litSkip) {
          // the columns c0 = O00 - row0 and c1 = O10 - row0 against the lit ones
          const __m256i r0 = _mm256_set1_epi32(row0), below = _mm256_set1_epi32(litLo - 1),
                        above = _mm256_set1_epi32(litHi + 1);
          const __m256i c0 = _mm256_sub_epi32(_mm256_loadu_si256((const __m256i*)(O00 + i)), r0);
          const __m256i c1 = _mm256_sub_epi32(_mm256_loadu_si256((const __m256i*)(O10 + i)), r0);
          if (!spanAnyLit8(c0, c1, below, above)) continue;
        }
        if (Tex == kTexNone) {
          const __m256i ic = _mm256_loadu_si256((const __m256i*)(IC + i));
          lo = _mm256_unpacklo_epi8(ic, zero8);
          hi = _mm256_unpackhi_epi8(ic, zero8);
        } else {
          if (Tex == kTexPoint) {
            const __m256i t =
                _mm256_i32gather_epi32((const int*)texels, _mm256_loadu_si256((const __m256i*)(O00 + i)), 4);
            lo = _mm256_unpacklo_epi8(t, zero8);
            hi = _mm256_unpackhi_epi8(t, zero8);
          } else if (!flatRows) {
            const __m256i fu = _mm256_loadu_si256((const __m256i*)(FU + i));
            const __m256i fv = _mm256_loadu_si256((const __m256i*)(FV + i));
            const __m256i o00 = _mm256_loadu_si256((const __m256i*)(O00 + i));
            const __m256i o10 = _mm256_loadu_si256((const __m256i*)(O10 + i));
            const bool pairs =
                _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_sub_epi32(o10, o00), _mm256_set1_epi32(1))) == -1;
            // the byte weights 16 - fv, fv in each 16-bit half
            const __m256i w = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fv, 8), fv), _mm256_set1_epi32(16));
            const __m256i wv = _mm256_or_si256(w, _mm256_slli_epi32(w, 16));
            spanBilinear8(texels, O00 + i, O01 + i, O10 + i, O11 + i, pairs, false, wv, spanWeightPair(fu), &lo, &hi);
          }
          if (Col == kColTexIter) {
            const __m256i ic = _mm256_loadu_si256((const __m256i*)(IC + i));
            const __m256i one = _mm256_set1_epi16(1);
            lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, _mm256_add_epi16(_mm256_unpacklo_epi8(ic, zero8), one)), 8);
            hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, _mm256_add_epi16(_mm256_unpackhi_epi8(ic, zero8), one)), 8);
          } else if (Col == kColTexConst) {
            const __m256i c = _mm256_set_epi16(0, (short)cw[0], (short)cw[1], (short)cw[2], 0, (short)cw[0],
                                               (short)cw[1], (short)cw[2], 0, (short)cw[0], (short)cw[1], (short)cw[2],
                                               0, (short)cw[0], (short)cw[1], (short)cw[2]);
            lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, c), 8);
            hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, c), 8);
          }
        }
        // Adding black changes nothing: the destination widened from 565 comes
        // back through the dither as it was. Sprites are mostly black around.
        if (Blend == kBlendAdd) {
          const __m256i any = _mm256_or_si256(lo, hi);
          if (_mm256_testz_si256(any, any)) continue;
        }
        if (Blend != kBlendOff) {
          // pixels 0..3 in the low half's first 64 bits, 4..7 in the high half's
          const __m256i o = _mm256_permute4x64_epi64(_mm256_castsi128_si256(old), 0x50);
          const __m256i p2 = _mm256_unpacklo_epi16(o, o);
          const __m256i mul = _mm256_set_epi16(0, 1, 32, 2048, 0, 1, 32, 2048, 0, 1, 32, 2048, 0, 1, 32, 2048);
          const __m256i top = _mm256_set_epi16(0, (short)0xF800, (short)0xFC00, (short)0xF800, 0, (short)0xF800,
                                               (short)0xFC00, (short)0xF800, 0, (short)0xF800, (short)0xFC00,
                                               (short)0xF800, 0, (short)0xF800, (short)0xFC00, (short)0xF800);
          __m256i dl = _mm256_and_si256(_mm256_mullo_epi16(_mm256_unpacklo_epi32(p2, p2), mul), top);
          __m256i dh = _mm256_and_si256(_mm256_mullo_epi16(_mm256_unpackhi_epi32(p2, p2), mul), top);
          dl = _mm256_or_si256(_mm256_srli_epi16(dl, 8),
                               _mm256_or_si256(_mm256_and_si256(gLanes8, _mm256_srli_epi16(dl, 14)),
                                               _mm256_andnot_si256(gLanes8, _mm256_srli_epi16(dl, 13))));
          dh = _mm256_or_si256(_mm256_srli_epi16(dh, 8),
                               _mm256_or_si256(_mm256_and_si256(gLanes8, _mm256_srli_epi16(dh, 14)),
                                               _mm256_andnot_si256(gLanes8, _mm256_srli_epi16(dh, 13))));
          if (Blend == kBlendAdd) {
            const __m256i top8 = _mm256_set1_epi16(255);
            lo = _mm256_min_epi16(_mm256_add_epi16(lo, dl), top8);
            hi = _mm256_min_epi16(_mm256_add_epi16(hi, dh), top8);
          } else if (Blend == kBlendMul) {
            const __m256i one = _mm256_set1_epi16(1);
            lo = _mm256_srli_epi16(_mm256_mullo_epi16(dl, _mm256_add_epi16(lo, one)), 8);
            hi = _mm256_srli_epi16(_mm256_mullo_epi16(dh, _mm256_add_epi16(hi, one)), 8);
          } else if (Blend == kBlendDstMul) {
            const __m256i one = _mm256_set1_epi16(1);
            lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, _mm256_add_epi16(dl, one)), 8);
            hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, _mm256_add_epi16(dh, one)), 8);
          } else {
            const __m256i ws = _mm256_set1_epi16((short)(alpha + 1)), wd = _mm256_set1_epi16((short)(256 - alpha));
            lo = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(lo, ws), _mm256_mullo_epi16(dl, wd)), 8);
            hi = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(hi, ws), _mm256_mullo_epi16(dh, wd)), 8);
          }
        }
        const __m128i out = spanDitherPack8(lo, hi, dither8, noDither);
        _mm_storeu_si128((__m128i*)(row + x), _mm_or_si128(_mm_and_si128(keep, out), _mm_andnot_si128(keep, old)));
      }
    }
#endif
    // Pass 2 four pixels at a time: the integer maths of the scalar loop below
    // in 16-bit lanes, each pixel's components in the order b, g, r, a.
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias16 = _mm_set1_epi16((short)0x8000);
#if !defined(__wasm_simd128__)
    const __m128i gLanes = _mm_set_epi16(0, 0, -1, 0, 0, 0, -1, 0);
#endif
    const __m128i laneIndex4 = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
    // Without AVX2, the last step runs masked past the span's end (nw); with
    // it, the eight-pixel steps have done that and only an unpadded span's
    // last four remain.
    for (; i + 4 <= nw; i += 4) {
      const int x = xs + i;
      // lanes 0..3: the pixels that are written, all four or those before the span's end
      __m128i keep = i + 4 <= n ? _mm_set1_epi16(-1) : _mm_cmpgt_epi16(_mm_set1_epi16((short)(n - i)), laneIndex4);
      if (Depth != kDepthOff) {
        const __m128i dn = _mm_loadl_epi64((const __m128i*)(D + i));
        const __m128i ds = _mm_loadl_epi64((const __m128i*)(drow + x));
        if (Depth == kDepthGreater) {
          keep = _mm_and_si128(keep, _mm_cmpgt_epi16(_mm_xor_si128(dn, bias16), _mm_xor_si128(ds, bias16)));
          if ((_mm_movemask_epi8(keep) & 0xFF) == 0) continue;
        }
        if (depthWrite) {
          const __m128i nd = _mm_or_si128(_mm_and_si128(keep, dn), _mm_andnot_si128(keep, ds));
          _mm_storel_epi64((__m128i*)(drow + x), nd);
        }
      }
      const __m128i old = _mm_loadl_epi64((const __m128i*)(row + x));
      if (kKeepsFixed<Blend>) {
        const __m128i moves = _mm_andnot_si128(_mm_cmpeq_epi16(old, _mm_set1_epi16((short)kFixedPixel<Blend>)), keep);
        if ((_mm_movemask_epi8(moves) & 0xFF) == 0) continue;
      }
      if (litSkip) {  // as in the eight-pixel steps
        const __m128i r0 = _mm_set1_epi32(row0), below = _mm_set1_epi32(litLo - 1), above = _mm_set1_epi32(litHi + 1);
        const __m128i c0 = _mm_sub_epi32(_mm_loadu_si128((const __m128i*)(O00 + i)), r0);
        const __m128i c1 = _mm_sub_epi32(_mm_loadu_si128((const __m128i*)(O10 + i)), r0);
        const __m128i lit = _mm_or_si128(_mm_and_si128(_mm_cmpgt_epi32(c0, below), _mm_cmpgt_epi32(above, c0)),
                                         _mm_and_si128(_mm_cmpgt_epi32(c1, below), _mm_cmpgt_epi32(above, c1)));
        if (_mm_movemask_epi8(lit) == 0) continue;
      }
      __m128i lo, hi;
      if (Tex == kTexNone) {
        const __m128i ic = _mm_loadu_si128((const __m128i*)(IC + i));
        lo = _mm_unpacklo_epi8(ic, zero);
        hi = _mm_unpackhi_epi8(ic, zero);
      } else {
        if (Tex == kTexPoint) {
          const __m128i t = _mm_set_epi32((int)texels[O00[i + 3]], (int)texels[O00[i + 2]], (int)texels[O00[i + 1]],
                                          (int)texels[O00[i]]);
          lo = _mm_unpacklo_epi8(t, zero);
          hi = _mm_unpackhi_epi8(t, zero);
        } else {
          const __m128i fu = _mm_loadu_si128((const __m128i*)(FU + i));
          const __m128i fv = _mm_loadu_si128((const __m128i*)(FV + i));
          const __m128i s16 = _mm_set1_epi32(16);
          const __m128i iu = _mm_sub_epi32(s16, fu), iv = _mm_sub_epi32(s16, fv);
          const __m128i wq[4] = {_mm_mullo_epi16(iu, iv), _mm_mullo_epi16(fu, iv), _mm_mullo_epi16(iu, fv),
                                 _mm_mullo_epi16(fu, fv)};
          // As in the eight-pixel steps: where no pixel's right-hand texel
          // wraps, each texel and its right neighbour are one 64-bit load, half
          // the fetches (the integer sums do not depend on the order).
          __m128i tq[4];
          const __m128i o00 = _mm_loadu_si128((const __m128i*)(O00 + i));
          const __m128i o10 = _mm_loadu_si128((const __m128i*)(O10 + i));
          if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_sub_epi32(o10, o00), _mm_set1_epi32(1))) == 0xFFFF) {
            for (int r = 0; r < 2; r++) {
              const int* o = (r == 0 ? O00 : O01) + i;
              // (left, right) of pixels 0, 1 and of 2, 3, then the lefts and the rights in pixel order
              const __m128i pa = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(texels + o[0])),
                                                    _mm_loadl_epi64((const __m128i*)(texels + o[1])));
              const __m128i pb = _mm_unpacklo_epi64(_mm_loadl_epi64((const __m128i*)(texels + o[2])),
                                                    _mm_loadl_epi64((const __m128i*)(texels + o[3])));
              const __m128 fa = _mm_castsi128_ps(pa), fb = _mm_castsi128_ps(pb);
              tq[2 * r] = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(2, 0, 2, 0)));
              tq[2 * r + 1] = _mm_castps_si128(_mm_shuffle_ps(fa, fb, _MM_SHUFFLE(3, 1, 3, 1)));
            }
          } else {
            const int* const offs[4] = {O00, O10, O01, O11};
            for (int q = 0; q < 4; q++) {
              const int* o = offs[q] + i;
              tq[q] = _mm_set_epi32((int)texels[o[3]], (int)texels[o[2]], (int)texels[o[1]], (int)texels[o[0]]);
            }
          }
          __m128i accLo = zero, accHi = zero;
          for (int q = 0; q < 4; q++) {
            const __m128i t = tq[q];
            const __m128i w16 = _mm_packs_epi32(wq[q], wq[q]);
            const __m128i w2 = _mm_unpacklo_epi16(w16, w16);
            accLo = _mm_add_epi16(accLo, _mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi32(w2, w2)));
            accHi = _mm_add_epi16(accHi, _mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi32(w2, w2)));
          }
          lo = _mm_srli_epi16(accLo, 8);
          hi = _mm_srli_epi16(accHi, 8);
        }
        if (Col == kColTexIter) {
          const __m128i ic = _mm_loadu_si128((const __m128i*)(IC + i));
          const __m128i one = _mm_set1_epi16(1);
          lo = _mm_srli_epi16(_mm_mullo_epi16(lo, _mm_add_epi16(_mm_unpacklo_epi8(ic, zero), one)), 8);
          hi = _mm_srli_epi16(_mm_mullo_epi16(hi, _mm_add_epi16(_mm_unpackhi_epi8(ic, zero), one)), 8);
        } else if (Col == kColTexConst) {
          const __m128i c = _mm_set_epi16(0, (short)cw[0], (short)cw[1], (short)cw[2], 0, (short)cw[0], (short)cw[1],
                                          (short)cw[2]);
          lo = _mm_srli_epi16(_mm_mullo_epi16(lo, c), 8);
          hi = _mm_srli_epi16(_mm_mullo_epi16(hi, c), 8);
        }
      }
      // As in the eight-pixel steps: adding black changes nothing.
      if (Blend == kBlendAdd &&
          _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_or_si128(lo, hi), zero)) == 0xFFFF)
        continue;
      if (Blend != kBlendOff) {
#if defined(__wasm_simd128__)
        const __m128i dl = (__m128i)spanWasmWiden<0>((v128_t)old), dh = (__m128i)spanWasmWiden<1>((v128_t)old);
#else
        // The destination widened to 8 bits: each field moved to the top of its
        // lane, then its top bits repeated below.
        const __m128i p2 = _mm_unpacklo_epi16(old, old);
        const __m128i mul = _mm_set_epi16(0, 1, 32, 2048, 0, 1, 32, 2048);
        const __m128i top = _mm_set_epi16(0, (short)0xF800, (short)0xFC00, (short)0xF800, 0, (short)0xF800,
                                          (short)0xFC00, (short)0xF800);
        __m128i dl = _mm_and_si128(_mm_mullo_epi16(_mm_unpacklo_epi32(p2, p2), mul), top);
        __m128i dh = _mm_and_si128(_mm_mullo_epi16(_mm_unpackhi_epi32(p2, p2), mul), top);
        dl = _mm_or_si128(_mm_srli_epi16(dl, 8), _mm_or_si128(_mm_and_si128(gLanes, _mm_srli_epi16(dl, 14)),
                                                              _mm_andnot_si128(gLanes, _mm_srli_epi16(dl, 13))));
        dh = _mm_or_si128(_mm_srli_epi16(dh, 8), _mm_or_si128(_mm_and_si128(gLanes, _mm_srli_epi16(dh, 14)),
                                                              _mm_andnot_si128(gLanes, _mm_srli_epi16(dh, 13))));
#endif
        if (Blend == kBlendAdd) {
          const __m128i top8 = _mm_set1_epi16(255);
          lo = _mm_min_epi16(_mm_add_epi16(lo, dl), top8);
          hi = _mm_min_epi16(_mm_add_epi16(hi, dh), top8);
        } else if (Blend == kBlendMul) {
          const __m128i one = _mm_set1_epi16(1);
          lo = _mm_srli_epi16(_mm_mullo_epi16(dl, _mm_add_epi16(lo, one)), 8);
          hi = _mm_srli_epi16(_mm_mullo_epi16(dh, _mm_add_epi16(hi, one)), 8);
        } else if (Blend == kBlendDstMul) {
          const __m128i one = _mm_set1_epi16(1);
          lo = _mm_srli_epi16(_mm_mullo_epi16(lo, _mm_add_epi16(dl, one)), 8);
          hi = _mm_srli_epi16(_mm_mullo_epi16(hi, _mm_add_epi16(dh, one)), 8);
        } else {
          const __m128i ws = _mm_set1_epi16((short)(alpha + 1)), wd = _mm_set1_epi16((short)(256 - alpha));
          lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, ws), _mm_mullo_epi16(dl, wd)), 8);
          hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, ws), _mm_mullo_epi16(dh, wd)), 8);
        }
      }
#if defined(__wasm_simd128__)
      const __m128i px = (__m128i)spanWasmPack565(spanWasmDither((v128_t)lo, dither4[0], noDither),
                                                  spanWasmDither((v128_t)hi, dither4[1], noDither));
#else
      // Dither to 5 and 6 bits (values that are already widened 565 components
      // pass unchanged), then pack the three fields.
      __m128i c[2] = {lo, hi};
      for (int h = 0; h < 2; h++) {
        const __m128i v = c[h];
        __m128i c5, c6;
        if (noDither) {
          c5 = _mm_srli_epi16(v, 3);
          c6 = _mm_srli_epi16(v, 2);
        } else {
          const int d0 = kMatrixRow[(x + 2 * h) & 3], d1 = kMatrixRow[(x + 2 * h + 1) & 3];
          const __m128i d = _mm_set_epi16((short)d1, (short)d1, (short)d1, (short)d1, (short)d0, (short)d0, (short)d0,
                                          (short)d0);
          const __m128i v16 = _mm_srli_epi16(v, 4);
          c5 = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(v, v), v16), _mm_add_epi16(_mm_srli_epi16(v, 7), d)), 4);
          c6 = _mm_srli_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(v, 2), v16), _mm_add_epi16(_mm_srli_epi16(v, 6), d)), 4);
          const __m128i t5 = _mm_srli_epi16(v, 3), t6 = _mm_srli_epi16(v, 2);
          const __m128i e5 = _mm_cmpeq_epi16(_mm_or_si128(_mm_slli_epi16(t5, 3), _mm_srli_epi16(v, 5)), v);
          const __m128i e6 = _mm_cmpeq_epi16(_mm_or_si128(_mm_slli_epi16(t6, 2), _mm_srli_epi16(v, 6)), v);
          c5 = _mm_or_si128(_mm_and_si128(e5, t5), _mm_andnot_si128(e5, c5));
          c6 = _mm_or_si128(_mm_and_si128(e6, t6), _mm_andnot_si128(e6, c6));
        }
        const __m128i f = _mm_or_si128(_mm_and_si128(gLanes, c6), _mm_andnot_si128(gLanes, c5));
        const __m128i m = _mm_madd_epi16(f, _mm_set_epi16(0, 2048, 32, 1, 0, 2048, 32, 1));
        c[h] = _mm_add_epi32(m, _mm_srli_epi64(m, 32));  // pixels in 32-bit lanes 0 and 2
      }
      __m128i px = _mm_castps_si128(
          _mm_shuffle_ps(_mm_castsi128_ps(c[0]), _mm_castsi128_ps(c[1]), _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i b32 = _mm_set1_epi32(0x8000);
      px = _mm_sub_epi32(px, b32);
      px = _mm_add_epi16(_mm_packs_epi32(px, px), bias16);
#endif
      _mm_storel_epi64((__m128i*)(row + x), _mm_or_si128(_mm_and_si128(keep, px), _mm_andnot_si128(keep, old)));
    }
#endif
    for (; i < n; i++) {
      const bool iter = Col == kColIter || Col == kColTexIter;
      shade(xs + i, iter ? R[i] : 0, iter ? G[i] : 0, iter ? B[i] : 0, Depth != kDepthOff ? D[i] : 0,
            Tex != kTexNone ? U[i] : 0, Tex != kTexNone ? V[i] : 0);
    }
  }
}

// Added sprites that write no depth take the lean steps, before the set-up
// of the general routine.
#if defined(__AVX2__) || defined(__wasm_simd128__)
template <int Col, int Depth>
void spanAddSprites(const GlideSpan* s) {
  if ((Depth == kDepthOff || !s->d->st.depthMask) && spanSpriteAdd<Col>(s)) return;
  spanFast<kTexBilinear, Col, kBlendAdd, Depth>(s);
}

// Opaque untextured spans with oow varying take the eight-pixel steps
// whole, on the row, before the set-up of the general routine.
// (AVX2 only: the page's build draws them through the general routine.)
#if defined(__AVX2__)
constexpr bool kGouraudSteps = true;
#else
constexpr bool kGouraudSteps = false;
#endif
template <int Blend>
void spanIterGreater(const GlideSpan* s) {
#if defined(__AVX2__)
  const int n = s->x1 - s->x0;
  if ((Blend == kBlendOff || s->d->constantArgb >> 24 == 255) && !spanFlatW(s) && n > 0 && n <= kChunk &&
      s->x0 + ((n + 7) & ~7) <= gGlide.width) {
    spanGouraudGreater(s);
    return;
  }
#endif
  spanFast<kTexNone, kColIter, Blend, kDepthGreater>(s);
}

// The lines' one-pixel spans, opaque and untextured (translucency at alpha
// 255 stores the source: (c * 256 + d) >> 8 is c for d <= 255), drawn with
// spanFast's sums for a first pixel, without its set-up.
template <int Blend, int Depth>
void spanIterPixel(const GlideSpan* s) {
  const GlideDraw* dw = s->d;
  if (s->x1 - s->x0 != 1 || (Blend == kBlendAlpha && dw->constantArgb >> 24 != 255)) {
    spanFast<kTexNone, kColIter, Blend, Depth>(s);
    return;
  }
  const size_t at = (size_t)s->y * gGlide.width + s->x0;
  if (Depth == kDepthAlways && dw->st.depthMask)
    gGlide.depth[at] = glideDepthFromOow(spanFlatW(s) ? s->p[kParOow] : s->p[kParOow] + s->dp[kParOow] * 0.0f);
  const int r = glideColourByte(s->p[kParR] + s->dp[kParR] * 0.0f);
  const int g = glideColourByte(s->p[kParG] + s->dp[kParG] * 0.0f);
  const int b = glideColourByte(s->p[kParB] + s->dp[kParB] * 0.0f);
  const int dx = s->x0 & 3, base = (s->y & 3) << 2;
  dw->colour[at] = dw->ditherOff ? (FxU16)(gSpanTruncR[dx][r] | gSpanTruncG[dx][g] | gSpanTruncB[dx][b])
                                 : (FxU16)(gDitherR[base + dx][r] | gDitherG[base + dx][g] | gDitherB[base + dx][b]);
}

// The meshes' spans: eight-pixel steps that stay on the row, oow not flat;
// single pixels on their own. Before the set-up of the general routine, and
// outside it: its entry alone, laying out its stack, costs a short span a
// tenth of its time.
template <int Col>
void spanMeshSpans(const GlideSpan* s) {
  const int n = s->x1 - s->x0;
  if (!spanFlatW(s) && n >= kMeshMin && n <= kChunk && s->x0 + ((n + 7) & ~7) <= gGlide.width) {
    spanMeshGreater<Col>(s);
    return;
  }
  if (n == 1) {
    spanMeshPixel<Col>(s);
    return;
  }
  spanFast<kTexBilinear, Col, kBlendOff, kDepthGreater>(s);
}

template <int Tex, int Col, int Blend, int Depth>
constexpr GlideSpanFn kSpanFor =
    Tex == kTexBilinear && Blend == kBlendOff && Depth == kDepthGreater && (Col == kColTexConst || Col == kColTexIter)
        ? spanMeshSpans<Col>
    : Tex == kTexBilinear && Blend == kBlendAdd && (Col == kColTexConst || Col == kColTex) && Depth != kDepthGreater
        ? spanAddSprites<Col, Depth>
    : Tex == kTexNone && (Blend == kBlendOff || Blend == kBlendAlpha) && Depth == kDepthGreater
        ? (kGouraudSteps ? spanIterGreater<Blend> : spanFast<Tex, Col, Blend, Depth>)
    : Tex == kTexNone && (Blend == kBlendOff || Blend == kBlendAlpha)
        ? spanIterPixel<Blend, Depth>
        : spanFast<Tex, Col, Blend, Depth>;
#else
template <int Tex, int Col, int Blend, int Depth>
constexpr GlideSpanFn kSpanFor = spanFast<Tex, Col, Blend, Depth>;
#endif

// The table of specialised routines: [texture][combine][blend][depth].
template <int Tex, int Col, int Blend>
constexpr GlideSpanFn kByDepth[3] = {kSpanFor<Tex, Col, Blend, kDepthOff>, kSpanFor<Tex, Col, Blend, kDepthAlways>,
                                     kSpanFor<Tex, Col, Blend, kDepthGreater>};

template <int Tex, int Col>
GlideSpanFn pickBlendDepth(int blend, int depth) {
  switch (blend) {
    case kBlendOff: return kByDepth<Tex, Col, kBlendOff>[depth];
    case kBlendAdd: return kByDepth<Tex, Col, kBlendAdd>[depth];
    case kBlendMul: return kByDepth<Tex, Col, kBlendMul>[depth];
    case kBlendDstMul: return kByDepth<Tex, Col, kBlendDstMul>[depth];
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

GlideSpanFn spanPick(int tex, int col, int blend, int depth) {
  if (tex == kTexNone) return pickBlendDepth<kTexNone, kColIter>(blend, depth);
  if (tex == kTexBilinear) return pickCombine<kTexBilinear>(col, blend, depth);
  return pickCombine<kTexPoint>(col, blend, depth);
}

#endif  // SPAN_KERNEL_BODY

}  // namespace SPAN_KERNEL_NS
