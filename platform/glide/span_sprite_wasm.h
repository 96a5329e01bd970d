// Added sprites in the page's build (wasm SIMD): one oow, t fixed along the
// span (every pixel samples the same two texel rows) and no depth written.
// Eight pixels a step, s worked out in the step itself so that pixels
// already burnt white cost one load and a compare, and steps over black
// columns or black sums stop before the blend. After the texels, each
// component of the eight pixels has a register of its own (blue, green,
// red): the widening, sums, dither and packing then take true shifts and no
// lane is spent on alpha. The sums are spanFast's, lane by lane: s as
// glideTexFixed works it out, the bilinear weights of glideLerpTexels (an
// integer sum whatever its order), the blend and dither of its four-pixel
// steps.
// Included by span_kernels.h inside its namespace, after span_mesh.h, whose
// wasm helpers it shares (glideTexFixed on four lanes, the dither of a
// component and its table); no include guard.
#if defined(__wasm_simd128__)

// spanWasmTexFixed4 for v in 0 .. 2^19: no NaN, no clamp, and 16 v below 2^23, where
// adding 2^23 to its floor leaves that integer in the float's low bits.
SPAN_WASM_INLINE v128_t spanWasmTexFixedPlain(v128_t v) {
  const v128_t f = wasm_f32x4_floor(wasm_f32x4_mul(v, wasm_f32x4_splat(16.0f)));
  return wasm_i32x4_sub(wasm_f32x4_add(f, wasm_f32x4_splat(8388608.0f)), wasm_i32x4_splat(0x4B000000));
}

// Two pixels' texels mixed down the rows: row0 and row1 hold each pixel's
// left and right texels (pixel 0 in the low 64 bits), as ARGB words. The
// bytes are first paired left with right, component by component, so that
// one dot product a pixel then mixes across. Out: per pixel, 16-bit lanes
// (16 - fv) r0 + fv r1 as left b, right b, left g, right g, ..
SPAN_WASM_INLINE void spanWasmRows2(v128_t row0, v128_t row1, v128_t wTop, v128_t wBottom, v128_t* p0, v128_t* p1) {
  const v128_t a = wasm_i8x16_shuffle(row0, row0, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  const v128_t b = wasm_i8x16_shuffle(row1, row1, 0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
  *p0 = wasm_i16x8_add(wasm_u16x8_extmul_low_u8x16(a, wTop), wasm_u16x8_extmul_low_u8x16(b, wBottom));
  *p1 = wasm_i16x8_add(wasm_u16x8_extmul_high_u8x16(a, wTop), wasm_u16x8_extmul_high_u8x16(b, wBottom));
}

// Whether the span is an added sprite that these steps draw; drawn when so.
template <int Col>
inline bool spanSpriteAdd(const GlideSpan* s) {
  const int n = s->x1 - s->x0;
  const float oow = s->p[kParOow];
  const int nw = (n + 7) & ~7;
  if (!spanFlatW(s) || s->dp[kParTow] != 0.0f || n <= 0 || s->x0 + nw > gGlide.width) return false;
  const GlideDraw* dw = s->d;
  const GlideTexture* tex = dw->tex;
  const float w = 1.0f / oow;
  const int vRow = glideTexFixed((s->p[kParTow] + s->dp[kParTow] * 0.0f) * w * tex->tScale);
  const int hm = tex->height - 1, wl = tex->widthLog2;
  const int v0 = (vRow - 8) >> 4, ra = v0 & hm, rb = (v0 + 1) & hm;
  const int litLo = tex->litLo[ra] < tex->litLo[rb] ? tex->litLo[ra] : tex->litLo[rb];
  const int litHi = tex->litHi[ra] > tex->litHi[rb] ? tex->litHi[ra] : tex->litHi[rb];
  if (litLo > litHi) return true;  // both rows black
  FxU16* const row = dw->colour + (size_t)s->y * gGlide.width + s->x0;
  const FxU32* const texels = tex->texels;
  const FxU32* const r0 = texels + (ra << wl);
  const FxU32* const r1 = texels + (rb << wl);
  const int fv = (vRow - 8) & 15;
  const v128_t wTop = wasm_i8x16_splat((signed char)(16 - fv)), wBottom = wasm_i8x16_splat((signed char)fv);
  const v128_t wmv = wasm_i32x4_splat(tex->width - 1);
  // A pixel's right-hand column is its left one's next, or column 0 where the
  // left one is the last: both are black where the left one lies outside
  // litLo - 1 .. litHi, or outside litLo - 1 .. the last column when column 0 is lit.
  const int leftHi = litLo == 0 ? tex->width - 1 : litHi;
  const v128_t below = wasm_i32x4_splat(litLo - 2), above = wasm_i32x4_splat(leftHi + 1);
  const float sow = s->p[kParSow], dsow = s->dp[kParSow], sScale = tex->sScale;
  const v128_t ps = wasm_f32x4_splat(sow), dps = wasm_f32x4_splat(dsow);
  const v128_t wv = wasm_f32x4_splat(w), scale = wasm_f32x4_splat(sScale);
  // s moves one way along the span (each operation rounds monotonically), so
  // its two ends bound every pixel's: where both lie in 0 .. 2^19, so do all
  const float sFirst = (sow + dsow * 0.0f) * w * sScale, sLast = (sow + dsow * (float)(nw - 1)) * w * sScale;
  const bool plain = sFirst >= 0.0f && sFirst < 524288.0f && sLast >= 0.0f && sLast < 524288.0f;
  const v128_t white = wasm_i16x8_splat(-1);
  const v128_t laneIndex = wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7);
  const bool noDither = dw->ditherOff;
  const v128_t dither = wasm_v128_load(kSpanWasmDither.v[s->y & 3][s->x0 & 3]);
  const FxU32 cons = dw->constantArgb;
  // a white constant scales by 256 / 256: nothing to do
  const bool scaled = Col == kColTexConst && (cons & 0xFFFFFF) != 0xFFFFFF;
  const v128_t cb = wasm_i16x8_splat((short)((cons & 0xFF) + 1)), cg = wasm_i16x8_splat((short)(((cons >> 8) & 0xFF) + 1)),
               cr = wasm_i16x8_splat((short)(((cons >> 16) & 0xFF) + 1));
  v128_t k = wasm_f32x4_make(0.0f, 1.0f, 2.0f, 3.0f);
  for (int i = 0; i < n; i += 8, k = wasm_f32x4_add(k, wasm_f32x4_splat(8.0f))) {
    // the pixels before the span's end, then those of them not yet white
    const v128_t keep = wasm_i16x8_gt(wasm_i16x8_splat((short)(n - i < 8 ? n - i : 8)), laneIndex);
    const v128_t old = wasm_v128_load(row + i);
    if (!wasm_v128_any_true(wasm_v128_andnot(keep, wasm_i16x8_eq(old, white)))) continue;
    const v128_t kb = wasm_f32x4_add(k, wasm_f32x4_splat(4.0f));
    const v128_t sa = wasm_f32x4_mul(wasm_f32x4_mul(wasm_f32x4_add(ps, wasm_f32x4_mul(dps, k)), wv), scale);
    const v128_t sb = wasm_f32x4_mul(wasm_f32x4_mul(wasm_f32x4_add(ps, wasm_f32x4_mul(dps, kb)), wv), scale);
    const v128_t eight = wasm_i32x4_splat(8);
    const v128_t ufa = wasm_i32x4_sub(plain ? spanWasmTexFixedPlain(sa) : spanWasmTexFixed4(sa), eight);
    const v128_t ufb = wasm_i32x4_sub(plain ? spanWasmTexFixedPlain(sb) : spanWasmTexFixed4(sb), eight);
    const v128_t ua = wasm_i32x4_shr(ufa, 4), ub = wasm_i32x4_shr(ufb, 4);
    const v128_t ca = wasm_v128_and(ua, wmv), cc = wasm_v128_and(ub, wmv);
    const v128_t lit = wasm_v128_or(wasm_v128_and(wasm_i32x4_gt(ca, below), wasm_i32x4_gt(above, ca)),
                                    wasm_v128_and(wasm_i32x4_gt(cc, below), wasm_i32x4_gt(above, cc)));
    if (!wasm_v128_any_true(lit)) continue;
    // each pixel's left and right texels of both rows, side by side unless
    // some right-hand column wraps to the row's start
    int a[8], e[8];
    a[0] = wasm_i32x4_extract_lane(ca, 0), a[1] = wasm_i32x4_extract_lane(ca, 1);
    a[2] = wasm_i32x4_extract_lane(ca, 2), a[3] = wasm_i32x4_extract_lane(ca, 3);
    a[4] = wasm_i32x4_extract_lane(cc, 0), a[5] = wasm_i32x4_extract_lane(cc, 1);
    a[6] = wasm_i32x4_extract_lane(cc, 2), a[7] = wasm_i32x4_extract_lane(cc, 3);
    v128_t top[4], bottom[4];
    if (!wasm_v128_any_true(wasm_v128_or(wasm_i32x4_eq(ca, wmv), wasm_i32x4_eq(cc, wmv)))) {
      _Pragma("clang loop unroll(full)") for (int q = 0; q < 4; q++) {
        top[q] = wasm_v128_load64_lane(r0 + a[2 * q + 1], wasm_v128_load64_zero(r0 + a[2 * q]), 1);
        bottom[q] = wasm_v128_load64_lane(r1 + a[2 * q + 1], wasm_v128_load64_zero(r1 + a[2 * q]), 1);
      }
    } else {
      const v128_t cb1 = wasm_v128_and(wasm_i32x4_add(ua, wasm_i32x4_splat(1)), wmv);
      const v128_t cd1 = wasm_v128_and(wasm_i32x4_add(ub, wasm_i32x4_splat(1)), wmv);
      e[0] = wasm_i32x4_extract_lane(cb1, 0), e[1] = wasm_i32x4_extract_lane(cb1, 1);
      e[2] = wasm_i32x4_extract_lane(cb1, 2), e[3] = wasm_i32x4_extract_lane(cb1, 3);
      e[4] = wasm_i32x4_extract_lane(cd1, 0), e[5] = wasm_i32x4_extract_lane(cd1, 1);
      e[6] = wasm_i32x4_extract_lane(cd1, 2), e[7] = wasm_i32x4_extract_lane(cd1, 3);
      _Pragma("clang loop unroll(full)") for (int q = 0; q < 4; q++) {
        top[q] = wasm_u32x4_make(r0[a[2 * q]], r0[e[2 * q]], r0[a[2 * q + 1]], r0[e[2 * q + 1]]);
        bottom[q] = wasm_u32x4_make(r1[a[2 * q]], r1[e[2 * q]], r1[a[2 * q + 1]], r1[e[2 * q + 1]]);
      }
    }
    // across: (16 - fu) left + fu right, fu per pixel, as 32-bit lanes b, g,
    // r, a of each pixel; then each pixel's four bytes in pixel order
    const v128_t fa = wasm_v128_and(ufa, wasm_i32x4_splat(15)), fb = wasm_v128_and(ufb, wasm_i32x4_splat(15));
    const v128_t wua = wasm_i32x4_sub(wasm_i32x4_add(wasm_i32x4_shl(fa, 16), wasm_i32x4_splat(16)), fa);
    const v128_t wub = wasm_i32x4_sub(wasm_i32x4_add(wasm_i32x4_shl(fb, 16), wasm_i32x4_splat(16)), fb);
    v128_t m[8];
    _Pragma("clang loop unroll(full)") for (int q = 0; q < 4; q++) spanWasmRows2(top[q], bottom[q], wTop, wBottom, &m[2 * q], &m[2 * q + 1]);
    const v128_t p01 = wasm_u16x8_shr(wasm_u16x8_narrow_i32x4(wasm_i32x4_dot_i16x8(m[0], wasm_i32x4_shuffle(wua, wua, 0, 0, 0, 0)),
                                                             wasm_i32x4_dot_i16x8(m[1], wasm_i32x4_shuffle(wua, wua, 1, 1, 1, 1))), 8);
    const v128_t p23 = wasm_u16x8_shr(wasm_u16x8_narrow_i32x4(wasm_i32x4_dot_i16x8(m[2], wasm_i32x4_shuffle(wua, wua, 2, 2, 2, 2)),
                                                             wasm_i32x4_dot_i16x8(m[3], wasm_i32x4_shuffle(wua, wua, 3, 3, 3, 3))), 8);
    const v128_t p45 = wasm_u16x8_shr(wasm_u16x8_narrow_i32x4(wasm_i32x4_dot_i16x8(m[4], wasm_i32x4_shuffle(wub, wub, 0, 0, 0, 0)),
                                                             wasm_i32x4_dot_i16x8(m[5], wasm_i32x4_shuffle(wub, wub, 1, 1, 1, 1))), 8);
    const v128_t p67 = wasm_u16x8_shr(wasm_u16x8_narrow_i32x4(wasm_i32x4_dot_i16x8(m[6], wasm_i32x4_shuffle(wub, wub, 2, 2, 2, 2)),
                                                             wasm_i32x4_dot_i16x8(m[7], wasm_i32x4_shuffle(wub, wub, 3, 3, 3, 3))), 8);
    const v128_t q03 = wasm_u8x16_narrow_i16x8(p01, p23), q47 = wasm_u8x16_narrow_i16x8(p45, p67);
    // blue and green, then red, of the eight pixels
    const v128_t bg = wasm_i8x16_shuffle(q03, q47, 0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29);
    const v128_t rx = wasm_i8x16_shuffle(q03, q47, 2, 6, 10, 14, 18, 22, 26, 30, 2, 6, 10, 14, 18, 22, 26, 30);
    v128_t b = wasm_u16x8_extend_low_u8x16(bg), g = wasm_u16x8_extend_high_u8x16(bg), r = wasm_u16x8_extend_low_u8x16(rx);
    if (scaled) {
      b = wasm_u16x8_shr(wasm_i16x8_mul(b, cb), 8);
      g = wasm_u16x8_shr(wasm_i16x8_mul(g, cg), 8);
      r = wasm_u16x8_shr(wasm_i16x8_mul(r, cr), 8);
    }
    if (!wasm_v128_any_true(wasm_v128_or(wasm_v128_or(b, g), r))) continue;  // adding black changes nothing
    // the frame's components widened to 8 bits: each field's top bits repeated below
    const v128_t ob = wasm_v128_and(old, wasm_i16x8_splat(31));
    const v128_t og = wasm_v128_and(wasm_u16x8_shr(old, 5), wasm_i16x8_splat(63));
    const v128_t orr = wasm_u16x8_shr(old, 11);
    const v128_t top8 = wasm_i16x8_splat(255);
    b = wasm_u16x8_min(wasm_i16x8_add(b, wasm_v128_or(wasm_i16x8_shl(ob, 3), wasm_u16x8_shr(ob, 2))), top8);
    g = wasm_u16x8_min(wasm_i16x8_add(g, wasm_v128_or(wasm_i16x8_shl(og, 2), wasm_u16x8_shr(og, 4))), top8);
    r = wasm_u16x8_min(wasm_i16x8_add(r, wasm_v128_or(wasm_i16x8_shl(orr, 3), wasm_u16x8_shr(orr, 2))), top8);
    const v128_t px = wasm_v128_or(wasm_v128_or(wasm_i16x8_shl(spanWasmDitherField8<3>(r, dither, noDither), 11),
                                                wasm_i16x8_shl(spanWasmDitherField8<2>(g, dither, noDither), 5)),
                                   spanWasmDitherField8<3>(b, dither, noDither));
    wasm_v128_store(row + i, wasm_v128_bitselect(px, old, keep));
  }
  return true;
}

#endif
