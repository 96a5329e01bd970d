// The depth-tested, perspective-textured spans of the meshes, eight pixels a
// step with every value kept in registers. Most of a mesh's spans are a few
// pixels long, and a quarter of them lie wholly behind what is drawn: the
// depths come first, and a step none of whose pixels passes reads nothing
// more. The sums are those of spanFast's passes, lane by lane.
// Included by span_kernels.h inside its namespace, after spanBilinear8; no
// include guard (each copy of the kernels takes its own).
#if defined(__AVX2__)

// The integer constants of the eight-pixel steps that hold one value in
// every lane, read from memory. Not const: GCC builds such a constant in a
// general register and broadcasts it, three instructions at each use in the
// loop, where a load from memory folds into the instruction that uses it.
struct SpanSplats {
  alignas(32) int ff[8], lead0[8], fff[8], ffff[8], e126[8], mant[8], sixteen[8], eight[8], one[8], fifteen[8];
  alignas(32) int bias16[8];  // 0x8000 in each 16-bit lane
};
// The steps' splat constants; never written.
inline SpanSplats gSpanSplats = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                                 {127, 127, 127, 127, 127, 127, 127, 127},
                                 {0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF, 0xFFF},
                                 {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF},
                                 {126, 126, 126, 126, 126, 126, 126, 126},
                                 {0x7FFFFF, 0x7FFFFF, 0x7FFFFF, 0x7FFFFF, 0x7FFFFF, 0x7FFFFF, 0x7FFFFF, 0x7FFFFF},
                                 {16, 16, 16, 16, 16, 16, 16, 16},
                                 {8, 8, 8, 8, 8, 8, 8, 8},
                                 {1, 1, 1, 1, 1, 1, 1, 1},
                                 {15, 15, 15, 15, 15, 15, 15, 15},
                                 {(int)0x80008000, (int)0x80008000, (int)0x80008000, (int)0x80008000, (int)0x80008000,
                                  (int)0x80008000, (int)0x80008000, (int)0x80008000}};
inline __m256i spanSplat(const int (&v)[8]) { return _mm256_load_si256((const __m256i*)v); }
inline __m128i spanSplat4(const int (&v)[8]) { return _mm_load_si128((const __m128i*)v); }

// glideDepthFromOow on eight lanes, its selects in its order.
inline __m256i spanDepth8(__m256 oow) {
  const __m256i bits = _mm256_castps_si256(oow);
  const __m256i e = _mm256_and_si256(_mm256_srli_epi32(bits, 23), spanSplat(gSpanSplats.ff));
  const __m256i lead = _mm256_sub_epi32(spanSplat(gSpanSplats.lead0), e);
  __m256i v = _mm256_sub_epi32(_mm256_slli_epi32(lead, 12), _mm256_and_si256(_mm256_srli_epi32(bits, 11), spanSplat(gSpanSplats.fff)));
  const __m256i far = spanSplat(gSpanSplats.ffff);
  v = _mm256_andnot_si256(_mm256_cmpgt_epi32(e, spanSplat(gSpanSplats.e126)), v);  // oow >= 1: 0
  const __m256i nan = _mm256_and_si256(_mm256_cmpeq_epi32(e, spanSplat(gSpanSplats.ff)),
                                       _mm256_cmpgt_epi32(_mm256_and_si256(bits, spanSplat(gSpanSplats.mant)), _mm256_setzero_si256()));
  v = _mm256_blendv_epi8(v, far, nan);
  v = _mm256_blendv_epi8(v, far, _mm256_cmpgt_epi32(lead, spanSplat(gSpanSplats.sixteen)));
  v = _mm256_min_epi32(v, far);
  return _mm256_blendv_epi8(v, far, _mm256_srai_epi32(bits, 31));  // negative: behind the eye
}

// glideTexFixed on eight lanes.
inline __m256i spanTexFixed8(__m256 v) {
  v = _mm256_and_ps(v, _mm256_cmp_ps(v, v, _CMP_EQ_OQ));  // NaN to 0
  const __m256 lo = _mm256_set1_ps(-1048576.0f), hi = _mm256_set1_ps(1048576.0f);
  v = _mm256_blendv_ps(lo, v, _mm256_cmp_ps(v, lo, _CMP_GT_OQ));
  v = _mm256_blendv_ps(hi, v, _mm256_cmp_ps(v, hi, _CMP_LT_OQ));
  const __m256 f = _mm256_mul_ps(v, _mm256_set1_ps(16.0f));
  const __m256i i = _mm256_cvttps_epi32(f);
  // minus one (all bits set) where f lies below its truncation
  return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

// glideColourByte on eight lanes.
inline __m256i spanColourByte8(__m256 v) {
  const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f);
  v = _mm256_blendv_ps(zero, v, _mm256_cmp_ps(v, zero, _CMP_GT_OQ));
  v = _mm256_blendv_ps(top, v, _mm256_cmp_ps(v, top, _CMP_LT_OQ));
  return _mm256_cvttps_epi32(v);
}

// A span of at most one chunk whose steps may all run to a whole eight pixels
// on the row, bilinear, unblended, w-buffered with GREATER, with its oow
// varying along it. Col is kColTexConst or kColTexIter.
template <int Col>
void spanMeshGreater(const GlideSpan* s) {
  const GlideDraw* dw = s->d;
  const GlideTexture* tex = dw->tex;
  const int n = s->x1 - s->x0;
  FxU16* row = dw->colour + (size_t)s->y * gGlide.width + s->x0;
  FxU16* drow = gGlide.depth + (size_t)s->y * gGlide.width + s->x0;
  const bool depthWrite = dw->st.depthMask != 0;
  const __m256 lane = _mm256_set_ps(7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i laneIndex = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
  const __m128i bias = spanSplat4(gSpanSplats.bias16);
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < n; i += 8) {
    const __m256 fi = _mm256_add_ps(_mm256_set1_ps((float)i), lane);  // i + lane, exact
    const __m256 w = _mm256_add_ps(_mm256_set1_ps(s->p[kParOow]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParOow]), fi));
    const __m256i d32 = spanDepth8(w);
    const __m128i dn = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi32(d32, d32), 0x08));
    const __m128i ds = _mm_loadu_si128((const __m128i*)(drow + i));
    // The colour row read with the depths: both are mostly out of the first
    // caches (the ball covers the screen), and their waits then overlap.
    const __m128i old = _mm_loadu_si128((const __m128i*)(row + i));
    __m128i keep = i + 8 <= n ? _mm_set1_epi16(-1) : _mm_cmpgt_epi16(_mm_set1_epi16((short)(n - i)), laneIndex);
    keep = _mm_and_si128(keep, _mm_cmpgt_epi16(_mm_xor_si128(dn, bias), _mm_xor_si128(ds, bias)));
    if (_mm_testz_si128(keep, keep)) continue;
    if (depthWrite) _mm_storeu_si128((__m128i*)(drow + i), _mm_blendv_epi8(ds, dn, keep));

    const __m256 rw = _mm256_div_ps(_mm256_set1_ps(1.0f), w);
    const __m256 sw = _mm256_add_ps(_mm256_set1_ps(s->p[kParSow]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParSow]), fi));
    const __m256 tw = _mm256_add_ps(_mm256_set1_ps(s->p[kParTow]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParTow]), fi));
    const __m256i uf = _mm256_sub_epi32(spanTexFixed8(_mm256_mul_ps(_mm256_mul_ps(sw, rw), _mm256_set1_ps(tex->sScale))),
                                        spanSplat(gSpanSplats.eight));
    const __m256i vf = _mm256_sub_epi32(spanTexFixed8(_mm256_mul_ps(_mm256_mul_ps(tw, rw), _mm256_set1_ps(tex->tScale))),
                                        spanSplat(gSpanSplats.eight));
    const __m256i wm = _mm256_set1_epi32(tex->width - 1), hm = _mm256_set1_epi32(tex->height - 1);
    const __m128i wl = _mm_cvtsi32_si128(tex->widthLog2);
    const __m256i u0 = _mm256_srai_epi32(uf, 4), v0 = _mm256_srai_epi32(vf, 4);
    const __m256i one = spanSplat(gSpanSplats.one);
    const __m256i c0 = _mm256_and_si256(u0, wm), c1 = _mm256_and_si256(_mm256_add_epi32(u0, one), wm);
    const __m256i r0 = _mm256_sll_epi32(_mm256_and_si256(v0, hm), wl);
    const __m256i r1 = _mm256_sll_epi32(_mm256_and_si256(_mm256_add_epi32(v0, one), hm), wl);
    alignas(32) int o[32];  // texel offsets: rows 0 and 1 of c0, then of c1
    _mm256_store_si256((__m256i*)o, _mm256_add_epi32(r0, c0));
    _mm256_store_si256((__m256i*)(o + 8), _mm256_add_epi32(r1, c0));
    _mm256_store_si256((__m256i*)(o + 16), _mm256_add_epi32(r0, c1));
    _mm256_store_si256((__m256i*)(o + 24), _mm256_add_epi32(r1, c1));
    const bool pairs = _mm256_testz_si256(_mm256_cmpeq_epi32(c1, zero), _mm256_set1_epi32(-1));
    __asm__("" : "+m"(o));  // as in spanFast, a load per offset; nothing else is read again
    const __m256i fv = _mm256_and_si256(vf, spanSplat(gSpanSplats.fifteen));
    const __m256i wv0 = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(fv, 8), fv), spanSplat(gSpanSplats.sixteen));
    __m256i lo, hi;
    spanBilinear8(tex->texels, o, o + 8, o + 16, o + 24, pairs, false, _mm256_or_si256(wv0, _mm256_slli_epi32(wv0, 16)),
                  spanWeightPair(_mm256_and_si256(uf, spanSplat(gSpanSplats.fifteen))), &lo, &hi);

    if (Col == kColTexIter) {
      const __m256i ir = spanColourByte8(
          _mm256_add_ps(_mm256_set1_ps(s->p[kParR]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParR]), fi)));
      const __m256i ig = spanColourByte8(
          _mm256_add_ps(_mm256_set1_ps(s->p[kParG]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParG]), fi)));
      const __m256i ib = spanColourByte8(
          _mm256_add_ps(_mm256_set1_ps(s->p[kParB]), _mm256_mul_ps(_mm256_set1_ps(s->dp[kParB]), fi)));
      const __m256i ic = _mm256_or_si256(ib, _mm256_or_si256(_mm256_slli_epi32(ig, 8), _mm256_slli_epi32(ir, 16)));
      const __m256i one16 = _mm256_set1_epi16(1);
      lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, _mm256_add_epi16(_mm256_unpacklo_epi8(ic, zero), one16)), 8);
      hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, _mm256_add_epi16(_mm256_unpackhi_epi8(ic, zero), one16)), 8);
    } else {
      const FxU32 cons = dw->constantArgb;
      const __m256i c = _mm256_set1_epi64x((long long)((uint64_t)(((cons >> 16) & 0xFF) + 1) << 32 |
                                                       (uint64_t)(((cons >> 8) & 0xFF) + 1) << 16 | ((cons & 0xFF) + 1)));
      lo = _mm256_srli_epi16(_mm256_mullo_epi16(lo, c), 8);
      hi = _mm256_srli_epi16(_mm256_mullo_epi16(hi, c), 8);
    }

    // spanFast's dither and packing: pixels 0, 1 | 4, 5 in lo, 2, 3 | 6, 7 in hi.
    const __m256i kTop = _mm256_set_epi16(8192, 8192, 16384, 8192, 8192, 8192, 16384, 8192, 8192, 8192, 16384, 8192,
                                          8192, 8192, 16384, 8192);
    __m256i cq[2] = {lo, hi};
    for (int h = 0; h < 2; h++) {
      const __m256i v = cq[h];
      const __m256i t = _mm256_mulhi_epu16(v, kTop);
      __m256i f = t;
      if (!dw->ditherOff) {
        const int* const m = kDitherRows[s->y & 3];
        const short d0 = (short)m[(s->x0 + 2 * h) & 3], d1 = (short)m[(s->x0 + 2 * h + 1) & 3];
        const __m256i dith = _mm256_set_epi16(d1, d1, d1, d1, d0, d0, d0, d0, d1, d1, d1, d1, d0, d0, d0, d0);
        const __m256i two = _mm256_set_epi16(2, 2, 4, 2, 2, 2, 4, 2, 2, 2, 4, 2, 2, 2, 4, 2);
        const __m256i low = _mm256_set_epi16(512, 512, 1024, 512, 512, 512, 1024, 512, 512, 512, 1024, 512, 512, 512,
                                             1024, 512);
        const __m256i back = _mm256_set_epi16(8, 8, 4, 8, 8, 8, 4, 8, 8, 8, 4, 8, 8, 8, 4, 8);
        const __m256i rep = _mm256_set_epi16(2048, 2048, 1024, 2048, 2048, 2048, 1024, 2048, 2048, 2048, 1024, 2048,
                                             2048, 2048, 1024, 2048);
        const __m256i dd = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(v, two), _mm256_srli_epi16(v, 4)),
                             _mm256_add_epi16(_mm256_mulhi_epu16(v, low), dith)),
            4);
        const __m256i e = _mm256_cmpeq_epi16(_mm256_or_si256(_mm256_mullo_epi16(t, back), _mm256_mulhi_epu16(v, rep)), v);
        f = _mm256_blendv_epi8(dd, t, e);
      }
      const __m256i m = _mm256_madd_epi16(f, _mm256_set_epi16(0, 2048, 32, 1, 0, 2048, 32, 1, 0, 2048, 32, 1, 0, 2048, 32, 1));
      cq[h] = _mm256_add_epi32(m, _mm256_srli_epi64(m, 32));
    }
    __m256i px = _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(cq[0]), _mm256_castsi256_ps(cq[1]), _MM_SHUFFLE(2, 0, 2, 0)));
    px = _mm256_packus_epi32(px, px);
    const __m128i out = _mm256_castsi256_si128(_mm256_permute4x64_epi64(px, 0x08));
    _mm_storeu_si128((__m128i*)(row + i), _mm_blendv_epi8(old, out, keep));
  }
}

#elif defined(__wasm_simd128__)

// glideDepthFromOow on four lanes. Its selects folded: far (0xFFFF) where
// the bits, unsigned, lie above +infinity's (NaN, and every negative) or oow
// is below 2^-16 (exponent below 111); else 0 from 1 on, else the sum, at
// most 0xFFFF.
SPAN_WASM_INLINE v128_t spanWasmDepth4(v128_t oow) {
  const v128_t e = wasm_u32x4_shr(wasm_i32x4_shl(oow, 1), 24);
  const v128_t v = wasm_i32x4_sub(wasm_i32x4_shl(wasm_i32x4_sub(wasm_i32x4_splat(127), e), 12),
                                  wasm_v128_and(wasm_u32x4_shr(oow, 11), wasm_i32x4_splat(0xFFF)));
  const v128_t far = wasm_i32x4_splat(0xFFFF);
  const v128_t near = wasm_v128_andnot(wasm_i32x4_min(v, far), wasm_i32x4_gt(e, wasm_i32x4_splat(126)));
  const v128_t farMask = wasm_v128_or(wasm_u32x4_gt(oow, wasm_i32x4_splat(0x7F800000)), wasm_i32x4_lt(e, wasm_i32x4_splat(111)));
  return wasm_v128_or(near, wasm_v128_and(farMask, far));
}

// glideTexFixed on four lanes: NaN to 0, clamped by pmax / pmin (each the
// scalar select, a < b ? b : a and b < a ? b : a), floored in 1/16 texel.
SPAN_WASM_INLINE v128_t spanWasmTexFixed4(v128_t v) {
  v = wasm_v128_and(v, wasm_f32x4_eq(v, v));
  v = wasm_f32x4_pmin(wasm_f32x4_splat(1048576.0f), wasm_f32x4_pmax(wasm_f32x4_splat(-1048576.0f), v));
  const v128_t f = wasm_f32x4_mul(v, wasm_f32x4_splat(16.0f));
  const v128_t i = wasm_i32x4_trunc_sat_f32x4(f);
  return wasm_i32x4_add(i, wasm_f32x4_lt(f, wasm_f32x4_convert_i32x4(i)));  // minus one where truncation went up
}

// glideColourByte on four lanes.
SPAN_WASM_INLINE v128_t spanWasmColourByte4(v128_t v) {
  return wasm_i32x4_trunc_sat_f32x4(wasm_f32x4_pmin(wasm_f32x4_splat(255.0f), wasm_f32x4_pmax(wasm_f32x4_splat(0.0f), v)));
}

// The texels of two pixels on one row: left, right of the first, then of the
// second; o holds the left offsets (lanes k, k + 1), oR the right ones.
template <int K>
SPAN_WASM_INLINE v128_t spanWasmTexelPair2(const FxU32* texels, v128_t o, v128_t oR, bool pairs) {
  if (pairs) {
    const v128_t q = wasm_v128_load64_zero(texels + wasm_i32x4_extract_lane(o, K));
    return wasm_v128_load64_lane(texels + wasm_i32x4_extract_lane(o, K + 1), q, 1);
  }
  v128_t q = wasm_v128_load32_zero(texels + wasm_i32x4_extract_lane(o, K));
  q = wasm_v128_load32_lane(texels + wasm_i32x4_extract_lane(oR, K), q, 1);
  q = wasm_v128_load32_lane(texels + wasm_i32x4_extract_lane(o, K + 1), q, 2);
  return wasm_v128_load32_lane(texels + wasm_i32x4_extract_lane(oR, K + 1), q, 3);
}

// One texel row of four pixels (left offsets o, right oR) times its weights
// w (lanes 0..3 the left texels', 4..7 the right ones'), component by
// component: lanes 0..3 the left products, 4..7 the right ones.
SPAN_WASM_INLINE void spanWasmRow4(const FxU32* texels, v128_t o, v128_t oR, bool pairs, v128_t w, v128_t* b,
                                   v128_t* g, v128_t* r) {
  const v128_t q01 = spanWasmTexelPair2<0>(texels, o, oR, pairs), q23 = spanWasmTexelPair2<2>(texels, o, oR, pairs);
  const v128_t bg = wasm_i8x16_shuffle(q01, q23, 0, 8, 16, 24, 4, 12, 20, 28, 1, 9, 17, 25, 5, 13, 21, 29);
  const v128_t rr = wasm_i8x16_shuffle(q01, q23, 2, 10, 18, 26, 6, 14, 22, 30, 2, 10, 18, 26, 6, 14, 22, 30);
  *b = wasm_i16x8_add(*b, wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(bg), w));
  *g = wasm_i16x8_add(*g, wasm_i16x8_mul(wasm_u16x8_extend_high_u8x16(bg), w));
  *r = wasm_i16x8_add(*r, wasm_i16x8_mul(wasm_u16x8_extend_low_u8x16(rr), w));
}

// What a mesh span's steps share: its texture and the start and step of s/w
// and t/w.
struct SpanWasmMesh {
  const FxU32* texels;
  v128_t wm, hm;  // width - 1, height - 1
  int wl;
  v128_t sScale, tScale, ps, dps, pt, dpt;
};

// A component's bilinear sums of four pixels, the products of their left
// texels (lanes 0..3) and of their right ones (4..7), both rows added.
struct SpanWasmSums {
  v128_t b, g, r;
};

// The texels of four pixels at i + 0..3 (f) with oow w, and their weights:
// the sums of glideLerpTexels, in 16-bit lanes (each at most 255 * 256).
SPAN_WASM_INLINE SpanWasmSums spanWasmBilinear4(const SpanWasmMesh& k, v128_t f, v128_t w) {
  const v128_t rw = wasm_f32x4_div(wasm_f32x4_splat(1.0f), w), eight = wasm_i32x4_splat(8);
  const v128_t u = wasm_i32x4_sub(
      spanWasmTexFixed4(wasm_f32x4_mul(wasm_f32x4_mul(wasm_f32x4_add(k.ps, wasm_f32x4_mul(k.dps, f)), rw), k.sScale)), eight);
  const v128_t v = wasm_i32x4_sub(
      spanWasmTexFixed4(wasm_f32x4_mul(wasm_f32x4_mul(wasm_f32x4_add(k.pt, wasm_f32x4_mul(k.dpt, f)), rw), k.tScale)), eight);
  const v128_t one = wasm_i32x4_splat(1), zero = wasm_i32x4_splat(0);
  const v128_t u0 = wasm_i32x4_shr(u, 4), v0 = wasm_i32x4_shr(v, 4);
  const v128_t c0 = wasm_v128_and(u0, k.wm), c1 = wasm_v128_and(wasm_i32x4_add(u0, one), k.wm);
  const v128_t r0 = wasm_i32x4_shl(wasm_v128_and(v0, k.hm), k.wl);
  const v128_t r1 = wasm_i32x4_shl(wasm_v128_and(wasm_i32x4_add(v0, one), k.hm), k.wl);
  // no right-hand column wraps to the row's start: each row's two texels are one 64-bit load
  const bool pairs = !wasm_v128_any_true(wasm_i32x4_eq(c1, zero));
  // (16 - fu) on the left, fu on the right, times 16 - fv on row 0 and fv on row 1
  const v128_t fifteen = wasm_i32x4_splat(15), sixteen = wasm_i32x4_splat(16);
  const v128_t fu = wasm_v128_and(u, fifteen), fv = wasm_v128_and(v, fifteen), iv = wasm_i32x4_sub(sixteen, fv);
  const v128_t wu = wasm_i16x8_narrow_i32x4(wasm_i32x4_sub(sixteen, fu), fu);
  SpanWasmSums sums = {zero, zero, zero};
  spanWasmRow4(k.texels, wasm_i32x4_add(r0, c0), wasm_i32x4_add(r0, c1), pairs,
               wasm_i16x8_mul(wu, wasm_i16x8_narrow_i32x4(iv, iv)), &sums.b, &sums.g, &sums.r);
  spanWasmRow4(k.texels, wasm_i32x4_add(r1, c0), wasm_i32x4_add(r1, c1), pairs,
               wasm_i16x8_mul(wu, wasm_i16x8_narrow_i32x4(fv, fv)), &sums.b, &sums.g, &sums.r);
  return sums;
}

// Pixels 0..3 (a) and 4..7 (b) of a component, their left and right sums added.
SPAN_WASM_INLINE v128_t spanWasmJoin8(v128_t a, v128_t b) {
  return wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_shuffle(a, b, 0, 1, 2, 3, 8, 9, 10, 11),
                                       wasm_i16x8_shuffle(a, b, 4, 5, 6, 7, 12, 13, 14, 15)),
                        8);
}

// A component of eight pixels to its 5-bit field (Shift 3) or 6-bit one
// (Shift 2) with the dither offsets d: the tables' sums, lane by lane; a
// value that is already a widened field is stored as it is.
template <int Shift>
SPAN_WASM_INLINE v128_t spanWasmDitherField8(v128_t v, v128_t d, bool noDither) {
  const v128_t t = wasm_u16x8_shr(v, Shift);
  if (noDither) return t;
  const v128_t dd = wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_sub(wasm_i16x8_shl(v, 4 - Shift), wasm_u16x8_shr(v, 4)),
                                                  wasm_i16x8_add(wasm_u16x8_shr(v, 4 + Shift), d)),
                                   4);
  const v128_t back = wasm_v128_or(wasm_i16x8_shl(t, Shift), wasm_u16x8_shr(v, 8 - Shift));
  return wasm_v128_bitselect(t, dd, wasm_i16x8_eq(back, v));
}

// The dither offsets of eight pixels from column x & 3 of row y & 3, [y][x].
struct SpanWasmDither {
  short v[4][4][8];
};
constexpr SpanWasmDither spanWasmDitherTable() {
  SpanWasmDither t{};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      for (int l = 0; l < 8; l++) t.v[y][x][l] = (short)kDitherRows[y][(x + l) & 3];
  return t;
}
inline constexpr SpanWasmDither kSpanWasmDither = spanWasmDitherTable();

// One colour component of eight pixels iterated along the span, 0..255.
SPAN_WASM_INLINE v128_t spanWasmColour8(float p, float dp, v128_t fa, v128_t fb) {
  const v128_t pv = wasm_f32x4_splat(p), dv = wasm_f32x4_splat(dp);
  return wasm_u16x8_narrow_i32x4(spanWasmColourByte4(wasm_f32x4_add(pv, wasm_f32x4_mul(dv, fa))),
                                 spanWasmColourByte4(wasm_f32x4_add(pv, wasm_f32x4_mul(dv, fb))));
}

// A span of at most one chunk whose steps may all run to a whole eight pixels
// on the row, bilinear, unblended, w-buffered with GREATER, with its oow
// varying along it. Col is kColTexConst or kColTexIter. Each component of
// eight pixels in the 16-bit lanes of one register; the sums are spanFast's.
// Most spans are a few pixels long: the texels of four pixels none of which
// passes the depth test (or lies on the span) are not read.
template <int Col>
void spanMeshGreater(const GlideSpan* s) {
  const GlideDraw* dw = s->d;
  const GlideTexture* tex = dw->tex;
  const int n = s->x1 - s->x0;
  FxU16* row = dw->colour + (size_t)s->y * gGlide.width + s->x0;
  FxU16* drow = gGlide.depth + (size_t)s->y * gGlide.width + s->x0;
  const bool depthWrite = dw->st.depthMask != 0;
  const bool noDither = dw->ditherOff;
  const SpanWasmMesh k = {tex->texels,
                          wasm_i32x4_splat(tex->width - 1),
                          wasm_i32x4_splat(tex->height - 1),
                          tex->widthLog2,
                          wasm_f32x4_splat(tex->sScale),
                          wasm_f32x4_splat(tex->tScale),
                          wasm_f32x4_splat(s->p[kParSow]),
                          wasm_f32x4_splat(s->dp[kParSow]),
                          wasm_f32x4_splat(s->p[kParTow]),
                          wasm_f32x4_splat(s->dp[kParTow])};
  const v128_t lane = wasm_f32x4_make(0, 1, 2, 3);
  const v128_t laneIndex = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
  const v128_t pw = wasm_f32x4_splat(s->p[kParOow]), dpw = wasm_f32x4_splat(s->dp[kParOow]);
  const v128_t dith = wasm_v128_load(kSpanWasmDither.v[s->y & 3][s->x0 & 3]);
  const FxU32 cons = dw->constantArgb;
  for (int i = 0; i < n; i += 8) {
    const v128_t fa = wasm_f32x4_add(wasm_f32x4_splat((float)i), lane);  // i + lane, exact
    const v128_t fb = wasm_f32x4_add(wasm_f32x4_splat((float)(i + 4)), lane);
    const v128_t wa = wasm_f32x4_add(pw, wasm_f32x4_mul(dpw, fa)), wb = wasm_f32x4_add(pw, wasm_f32x4_mul(dpw, fb));
    const v128_t dn = wasm_u16x8_narrow_i32x4(spanWasmDepth4(wa), spanWasmDepth4(wb));
    const v128_t ds = wasm_v128_load(drow + i);
    v128_t keep = wasm_u16x8_gt(dn, ds);
    if (i + 8 > n) keep = wasm_v128_and(keep, wasm_i16x8_gt(wasm_i16x8_splat((short)(n - i)), laneIndex));
    if (!wasm_v128_any_true(keep)) continue;
    if (depthWrite) wasm_v128_store(drow + i, wasm_v128_bitselect(dn, ds, keep));

    const v128_t zero = wasm_i32x4_splat(0);
    SpanWasmSums a = {zero, zero, zero}, b = a;
    if (wasm_i64x2_extract_lane(keep, 0) != 0) a = spanWasmBilinear4(k, fa, wa);
    if (wasm_i64x2_extract_lane(keep, 1) != 0) b = spanWasmBilinear4(k, fb, wb);
    v128_t cb = spanWasmJoin8(a.b, b.b), cg = spanWasmJoin8(a.g, b.g), cr = spanWasmJoin8(a.r, b.r);
    if (Col == kColTexIter) {
      const v128_t one16 = wasm_i16x8_splat(1);
      cr = wasm_u16x8_shr(wasm_i16x8_mul(cr, wasm_i16x8_add(spanWasmColour8(s->p[kParR], s->dp[kParR], fa, fb), one16)), 8);
      cg = wasm_u16x8_shr(wasm_i16x8_mul(cg, wasm_i16x8_add(spanWasmColour8(s->p[kParG], s->dp[kParG], fa, fb), one16)), 8);
      cb = wasm_u16x8_shr(wasm_i16x8_mul(cb, wasm_i16x8_add(spanWasmColour8(s->p[kParB], s->dp[kParB], fa, fb), one16)), 8);
    } else {
      cr = wasm_u16x8_shr(wasm_i16x8_mul(cr, wasm_i16x8_splat((short)(((cons >> 16) & 0xFF) + 1))), 8);
      cg = wasm_u16x8_shr(wasm_i16x8_mul(cg, wasm_i16x8_splat((short)(((cons >> 8) & 0xFF) + 1))), 8);
      cb = wasm_u16x8_shr(wasm_i16x8_mul(cb, wasm_i16x8_splat((short)((cons & 0xFF) + 1))), 8);
    }
    const v128_t out = wasm_v128_or(wasm_v128_or(wasm_i16x8_shl(spanWasmDitherField8<3>(cr, dith, noDither), 11),
                                                 wasm_i16x8_shl(spanWasmDitherField8<2>(cg, dith, noDither), 5)),
                                    spanWasmDitherField8<3>(cb, dith, noDither));
    wasm_v128_store(row + i, wasm_v128_bitselect(out, wasm_v128_load(row + i), keep));
  }
}

#endif

// A single pixel of those spans, whatever its oow, in both builds: the
// general routine's short-span sums (its i = 0, so p + dp * 0, which a flat
// oow's p equals), with none of its set-up.
template <int Col>
void spanMeshPixel(const GlideSpan* s) {
  const GlideDraw* dw = s->d;
  const int x = s->x0;
  const size_t at = (size_t)s->y * gGlide.width + x;
  const float wv = s->p[kParOow] + s->dp[kParOow] * 0.0f;
  const FxU16 dn = glideDepthFromOow(wv);
  if (!(dn > gGlide.depth[at])) return;
  if (dw->st.depthMask) gGlide.depth[at] = dn;
  const GlideTexture* tex = dw->tex;
  const float w = 1.0f / wv;
  const int uf = glideTexFixed((s->p[kParSow] + s->dp[kParSow] * 0.0f) * w * tex->sScale) - 8;
  const int vf = glideTexFixed((s->p[kParTow] + s->dp[kParTow] * 0.0f) * w * tex->tScale) - 8;
  const int wm = tex->width - 1, hm = tex->height - 1;
  const int u0 = uf >> 4, v0 = vf >> 4;
  const int c0 = u0 & wm, c1 = (u0 + 1) & wm;
  const FxU32* r0 = tex->texels + ((v0 & hm) << tex->widthLog2);
  const FxU32* r1 = tex->texels + (((v0 + 1) & hm) << tex->widthLog2);
  const FxU32 t = glideLerpTexels(r0[c0], r0[c1], r1[c0], r1[c1], uf & 15, vf & 15);
  const int tr = (int)((t >> 16) & 0xFF), tg = (int)((t >> 8) & 0xFF), tb = (int)(t & 0xFF);
  int r, g, b;
  if (Col == kColTexIter) {
    r = (tr * (glideColourByte(s->p[kParR] + s->dp[kParR] * 0.0f) + 1)) >> 8;
    g = (tg * (glideColourByte(s->p[kParG] + s->dp[kParG] * 0.0f) + 1)) >> 8;
    b = (tb * (glideColourByte(s->p[kParB] + s->dp[kParB] * 0.0f) + 1)) >> 8;
  } else {
    const FxU32 cons = dw->constantArgb;
    r = (tr * ((int)((cons >> 16) & 0xFF) + 1)) >> 8;
    g = (tg * ((int)((cons >> 8) & 0xFF) + 1)) >> 8;
    b = (tb * ((int)(cons & 0xFF) + 1)) >> 8;
  }
  const int dx = x & 3, k = ((s->y & 3) << 2) + dx;
  dw->colour[at] = dw->ditherOff ? (FxU16)(gSpanTruncR[dx][r] | gSpanTruncG[dx][g] | gSpanTruncB[dx][b])
                                 : (FxU16)(gDitherR[k][r] | gDitherG[k][g] | gDitherB[k][b]);
}
