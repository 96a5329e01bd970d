// Pieces of the four-pixel steps of the specialised spans written for wasm
// SIMD (the page's build), where the SSE2 forms that emscripten maps one by
// one cost more: the destination widened and the dither worked out by
// multiplies in place of lane-by-lane shifts and selects, and the fields
// packed by one dot product a pair. The same integer sums as the SSE2 steps,
// so the same pixels. Four pixels hold their components as b, g, r, a in
// 16-bit lanes, pixels 0, 1 in one register and 2, 3 in the other.
// A multiply by a vector of powers of two alone is turned by the compiler
// into shifts lane by lane, which wasm has not: each such vector here has a
// factor of 3 in a lane whose result is not used.
#pragma once

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include "glide.h"

// Inside the pixel loops: a call would pass the registers through memory.
#define SPAN_WASM_INLINE inline __attribute__((always_inline))

// Two destination pixels (lanes 0, 1 of p16 for part 0, lanes 2, 3 for part
// 1) widened from 565 to 8 bits: each field moved to the top of its lane and
// masked, brought down to its place in 8 bits, then its top bits repeated
// below by one multiply: x * 66 >> 6 is x | x >> 5 for x = c << 3 (c < 32),
// x * 65 >> 6 is x | x >> 6 for x = c << 2 (c < 64).
template <int Part>
SPAN_WASM_INLINE v128_t spanWasmWiden(v128_t p16) {
  const v128_t p = Part == 0 ? wasm_i16x8_shuffle(p16, p16, 0, 0, 0, 0, 1, 1, 1, 1)
                             : wasm_i16x8_shuffle(p16, p16, 2, 2, 2, 2, 3, 3, 3, 3);
  const v128_t top = wasm_v128_and(wasm_i16x8_mul(p, wasm_i16x8_const(2048, 32, 1, 0, 2048, 32, 1, 0)),
                                   wasm_i16x8_const((short)0xF800, (short)0xFC00, (short)0xF800, 0, (short)0xF800,
                                                    (short)0xFC00, (short)0xF800, 0));
  return wasm_u16x8_shr(wasm_i16x8_mul(wasm_u16x8_shr(top, 8), wasm_i16x8_const(66, 65, 66, 0, 66, 65, 66, 0)), 6);
}

// Components 0..255 to their 5-bit (b, r) and 6-bit (g) fields with the
// dither offsets d, or truncated without dither: the SSE2 steps' sums, each
// lane's shifts as multiplies by its own powers of two. With m = 2v (5-bit)
// or 4v (6-bit): the dithered field (m - (v >> 4) + (m >> 8) + d) >> 4, the
// truncated one (m << 4) >> 8; a value that is already a widened field (its
// truncation widened again, t * 132 >> 4 or t * 65 >> 4, gives it back) is
// stored as it is. Every product stays below 2^16.
SPAN_WASM_INLINE v128_t spanWasmDither(v128_t v, v128_t d, bool noDither) {
  const v128_t m = wasm_i16x8_mul(v, wasm_i16x8_const(2, 4, 2, 3, 2, 4, 2, 3));
  const v128_t t = wasm_u16x8_shr(wasm_i16x8_shl(m, 4), 8);
  if (noDither) return t;
  const v128_t dd = wasm_u16x8_shr(wasm_i16x8_add(wasm_i16x8_sub(m, wasm_u16x8_shr(v, 4)),
                                                  wasm_i16x8_add(wasm_u16x8_shr(m, 8), d)),
                                   4);
  const v128_t back = wasm_u16x8_shr(wasm_i16x8_mul(t, wasm_i16x8_const(132, 65, 132, 0, 132, 65, 132, 0)), 4);
  return wasm_v128_bitselect(t, dd, wasm_i16x8_eq(back, v));
}

// Four pixels' fields (pixels 0, 1 in f0, 2, 3 in f1) packed as 565, in the low 64 bits.
SPAN_WASM_INLINE v128_t spanWasmPack565(v128_t f0, v128_t f1) {
  const v128_t place = wasm_i16x8_const(1, 32, 2048, 0, 1, 32, 2048, 0);
  const v128_t c0 = wasm_i32x4_dot_i16x8(f0, place), c1 = wasm_i32x4_dot_i16x8(f1, place);
  const v128_t px = wasm_i32x4_add(wasm_i32x4_shuffle(c0, c1, 0, 2, 4, 6), wasm_i32x4_shuffle(c0, c1, 1, 3, 5, 7));
  return wasm_u16x8_narrow_i32x4(px, px);
}

#endif
