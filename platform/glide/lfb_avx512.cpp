// The frame-buffer unlock's row loop for processors with AVX-512: 32 pixels
// a step. It computes what the loops in lfb.cpp compute, with the per-pixel
// maths turned into look-ups of tables a register or two hold:
//   - a field widened to 8 bits and weighed by its blend factor: 32 or 64
//     words, indexed by the field itself;
//   - the dither. For v an 8-bit component and d the matrix value, the
//     board's 5-bit result is (2v + d - n5) >> 4 and its 6-bit one
//     (4v + d - n6) >> 4, where n5 = h - h/8 and n6 = h - v/64 (h = v/16),
//     except at the values that are widened fields, which come back as
//     they were.
//     Red and blue go as the two bytes of a word: (2v + d - n5) >> 4 is
//     (v + d/2 - q) >> 3, q = n5/2 rounded up for the even matrix rows
//     (d even) and down for the odd ones, and q follows from h alone (16
//     bytes). The widened fields need no care where 0 < d < 15: they are
//     off by at most one sixteenth there. At d = 0 the fields t < 16 with
//     bit 1 set come out one less, and at d = 15 those t >= 16 with bit 1
//     clear one more; those lanes are mended.
//     For green, n6 corrected at the widened fields is looked up by v / 2 in
//     a table per matrix row (128 bytes): the two values of each pair come
//     out right at that row's four d with one entry.
#include <cstdlib>

#include "lfb_rows.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// The board's result for 8-bit v at matrix value d, 5 and 6 bits.
constexpr int lfbDither5(int v, int d) { return (v & 7) == (v >> 5) ? v >> 3 : (2 * v - v / 16 + v / 128 + d) / 16; }
constexpr int lfbDither6(int v, int d) { return (v & 3) == (v >> 6) ? v >> 2 : (4 * v - v / 16 + v / 64 + d) / 16; }

struct LfbTables {
  alignas(64) unsigned char q5[2][64];      // by h, even and odd matrix rows, repeated in each 16-byte lane
  alignas(64) unsigned char n6[4][128];     // twice n6 by v / 2, per matrix row
  alignas(64) short dither[4][36];          // the matrix rows repeated, from any column start
  bool n6Found;                             // every entry of n6 serves its pair (checked when built)
};

constexpr LfbTables lfbTables(void) {
  LfbTables t{};
  const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int i = 0; i < 64; i++) {
    const int h = i & 15, n5 = h - (h >> 3);
    t.q5[0][i] = (unsigned char)((n5 + 1) >> 1);
    t.q5[1][i] = (unsigned char)(n5 >> 1);
  }
  t.n6Found = true;
  for (int y = 0; y < 4; y++)
    for (int m = 0; m < 128; m++) {
      bool found = false;
      for (int n = 0; n < 64 && !found; n++) {
        bool serves = true;
        for (int v = 2 * m; v <= 2 * m + 1; v++)
          for (int k = 0; k < 4; k++) serves = serves && (4 * v + matrix[y][k] - n) >> 4 == lfbDither6(v, matrix[y][k]);
        if (serves) {
          found = true;
          t.n6[y][m] = (unsigned char)(2 * n);
        }
      }
      t.n6Found = t.n6Found && found;
    }
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 36; x++) t.dither[y][x] = (short)matrix[y][x & 3];
  return t;
}
constexpr LfbTables kLfbTables = lfbTables();
static_assert(kLfbTables.n6Found, "a green pair no one entry serves");

// Bit matrices for GF2P8AFFINEQB: result bit i of each byte is the parity of
// the byte and row 7 - i of the matrix.
constexpr unsigned long long lfbBitRows(const int rows[8]) {
  unsigned long long m = 0;
  for (int i = 0; i < 8; i++) m |= (unsigned long long)rows[i] << (8 * (7 - i));
  return m;
}
constexpr int kHighNibble[8] = {1 << 4, 1 << 5, 1 << 6, 1 << 7, 0, 0, 0, 0};  // v >> 4
// Zero exactly when v is a widened field (bits 0..2 repeat bits 5..7), with
// bit 7 (t >= 16) and bit 4 (t's bit 1) as the constant of the row wants them.
constexpr int kFieldTest[8] = {1 | 1 << 5, 2 | 1 << 6, 4 | 1 << 7, 1 << 7, 1 << 4, 0, 0, 0};
constexpr unsigned long long kHighNibbleRows = lfbBitRows(kHighNibble), kFieldTestRows = lfbBitRows(kFieldTest);

// 1 when the processor runs the loop here, 0 when not, -1 before the first look.
int gLfbAvx512 = -1;

#define LFB_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,gfni")))

// a ? b : c, bit by bit.
LFB_AVX512 inline __m512i lfbSelect(__m512i a, __m512i b, __m512i c) { return _mm512_ternarylogic_epi32(a, b, c, 0xCA); }

// What a row's steps share.
struct LfbRowConsts {
  const FxU16* st;
  const FxU16* sh;   // the sentinels (kLfbShadow)
  FxU16* row;
  const short* wide;
  __m512i vsent;     // the one sentinel (kLfbOneSentinel)
  bool restore;      // put it back into the stage
  __m512i vkey;
  __m512i s5, s6lo, s6hi, d5, d6lo, d6hi;  // the widened fields, weighed for the source and the buffer
  __m512i q5, n6lo, n6hi;
  __m512i dm, dh, dm2;  // the dither of 32 columns: as is, half of it in both bytes, twice it
  __m512i mendBy, mendAt;
  __mmask64 mendLanes;
  int mendRow;          // 0 or 3 (the rows that mend), else -1
};

enum LfbDither { kLfbNoDither, kLfbRowDither, kLfbRowMend, kLfbWideDither };
// Where a row's sentinels are: a row of their own, the device row itself (the
// pixels it held at lock time), or one value for every pixel.
enum LfbSentinels { kLfbShadow, kLfbInPlace, kLfbOneSentinel };

template <GlideLfbMode Mode, int Dither, bool Keyed, int Sentinels, bool Full>
LFB_AVX512 inline void lfbStep(const LfbRowConsts& c, int x, __mmask32 in) {
  const __m512i v = Full ? _mm512_loadu_si512(c.st + x) : _mm512_maskz_loadu_epi16(in, c.st + x);
  FxU16* row = c.row + x;
  __m512i old = _mm512_setzero_si512();
  __mmask32 write;
  if (Sentinels == kLfbInPlace) {
    old = Full ? _mm512_loadu_si512(row) : _mm512_maskz_loadu_epi16(in, row);
    write = _mm512_mask_cmpneq_epu16_mask(in, v, old);
  } else if (Sentinels == kLfbOneSentinel) {
    write = _mm512_mask_cmpneq_epu16_mask(in, v, c.vsent);
    if (c.restore) {
      // The stage is the device's own: as the next lock's fill would.
      FxU16* s = const_cast<FxU16*>(c.st + x);
      if (Full) _mm512_storeu_si512(s, c.vsent);
      else _mm512_mask_storeu_epi16(s, in, c.vsent);
    }
  } else {
    const __m512i was = Full ? _mm512_loadu_si512(c.sh + x) : _mm512_maskz_loadu_epi16(in, c.sh + x);
    write = _mm512_mask_cmpneq_epu16_mask(in, v, was);
  }
  if (Keyed) write = _mm512_mask_cmpneq_epu16_mask(write, v, c.vkey);  // the cards' black surround
  // Adding black leaves the pixel as it was (its own widened fields come back through the dither).
  if (Mode == kLfbAdditive) write = _mm512_mask_test_epi16_mask(write, v, v);
  if (!write) return;
  if (Sentinels != kLfbInPlace) old = Full ? _mm512_loadu_si512(row) : _mm512_maskz_loadu_epi16(in, row);
  __m512i out;
  if (Mode == kLfbOff) {
    out = v;  // a 565 pixel widened and narrowed again (dithered or not) is itself
  } else {
    // The blended components: blue and red as the low and high bytes of a
    // word, green alone (as eight times itself, so that its 6-bit field
    // lands in place).
    const __m512i sr = _mm512_add_epi16(_mm512_permutexvar_epi16(_mm512_srli_epi16(v, 11), c.s5),
                                        _mm512_permutexvar_epi16(_mm512_srli_epi16(old, 11), c.d5));
    const __m512i sb = _mm512_add_epi16(_mm512_permutexvar_epi16(v, c.s5), _mm512_permutexvar_epi16(old, c.d5));
    const __m512i sg = _mm512_add_epi16(_mm512_permutex2var_epi16(c.s6lo, _mm512_srli_epi16(v, 5), c.s6hi),
                                        _mm512_permutex2var_epi16(c.d6lo, _mm512_srli_epi16(old, 5), c.d6hi));
    const __m512i high = _mm512_set1_epi16((short)0xFF00), top = _mm512_set1_epi16(255);
    __m512i rb, cg8, cgHalf;
    if (Mode == kLfbTranslucent) {
      // wa + wd = 257: the sums stay within 16 bits, the component is their high byte
      rb = lfbSelect(high, sr, _mm512_srli_epi16(sb, 8));
      cg8 = _mm512_and_si512(_mm512_srli_epi16(sg, 5), _mm512_set1_epi16(0x7F8));
      cgHalf = _mm512_srli_epi16(sg, 9);
    } else {
      rb = lfbSelect(high, _mm512_slli_epi16(_mm512_min_epu16(sr, top), 8), _mm512_min_epu16(sb, top));
      const __m512i cg = _mm512_min_epu16(sg, top);
      cg8 = _mm512_slli_epi16(cg, 3);
      cgHalf = _mm512_srli_epi16(cg, 1);
    }
    const __m512i maskR = _mm512_set1_epi16((short)0xF800), maskRG = _mm512_set1_epi16((short)0xFFE0);
    if (Dither == kLfbNoDither) {
      out = lfbSelect(maskR, rb, lfbSelect(maskRG, cg8, _mm512_srli_epi16(rb, 3)));
    } else {
      __m512i dm = c.dm, dh = c.dh, dm2 = c.dm2;
      __mmask64 mendLanes = c.mendLanes;
      if (Dither == kLfbWideDither) {
        dm = Full ? _mm512_loadu_si512(c.wide + x) : _mm512_maskz_loadu_epi16(in, c.wide + x);
        dh = _mm512_mullo_epi16(_mm512_srli_epi16(dm, 1), _mm512_set1_epi16(0x0101));
        dm2 = _mm512_add_epi16(dm, dm);
        mendLanes = _mm512_cmpeq_epi8_mask(dh, c.mendAt);
      }
      // Red and blue byte by byte: each byte then holds its narrowed field above 3 bits.
      const __m512i q = _mm512_shuffle_epi8(c.q5, _mm512_gf2p8affine_epi64_epi8(rb, _mm512_set1_epi64((long long)kHighNibbleRows), 0));
      __m512i w = _mm512_sub_epi8(_mm512_add_epi8(rb, dh), q);
      if (Dither == kLfbRowMend || (Dither == kLfbWideDither && c.mendRow >= 0)) {
        const __m512i f = _mm512_gf2p8affine_epi64_epi8(rb, _mm512_set1_epi64((long long)kFieldTestRows), 0);
        const __m512i want = _mm512_set1_epi8(c.mendRow == 0 ? 1 << 4 : 1 << 3);
        w = _mm512_mask_add_epi8(w, _mm512_mask_cmpeq_epi8_mask(mendLanes, f, want), w, c.mendBy);
      }
      // Green holds it above 5 bits, doubled.
      const __m512i n = _mm512_maskz_permutex2var_epi8(0x5555555555555555ull, c.n6lo, cgHalf, c.n6hi);
      const __m512i g2 = _mm512_sub_epi16(_mm512_add_epi16(cg8, dm2), n);
      out = lfbSelect(maskR, w, lfbSelect(maskRG, g2, _mm512_srli_epi16(w, 3)));
    }
  }
  // Masked loads and stores cost more than plain ones: a full step stores the
  // pixels it does not write as they were, and only the tail has them.
  if (Full) _mm512_storeu_si512(row, _mm512_mask_blend_epi16(write, old, out));
  else _mm512_mask_storeu_epi16(row, write, out);
}

template <GlideLfbMode Mode, int Dither, bool Keyed, int Sentinels>
LFB_AVX512 void lfbSteps(const LfbRowConsts& c, int x, int x1) {
  for (; x + 32 <= x1; x += 32) lfbStep<Mode, Dither, Keyed, Sentinels, true>(c, x, ~(__mmask32)0);
  if (x < x1) lfbStep<Mode, Dither, Keyed, Sentinels, false>(c, x, ((__mmask32)1 << (x1 - x)) - 1);
}

template <GlideLfbMode Mode, int Dither>
LFB_AVX512 void lfbStepsKeyed(const LfbRowConsts& c, bool keyed, int sentinels, int x, int x1) {
  if (sentinels == kLfbInPlace) {
    if (keyed) lfbSteps<Mode, Dither, true, kLfbInPlace>(c, x, x1);
    else lfbSteps<Mode, Dither, false, kLfbInPlace>(c, x, x1);
  } else if (sentinels == kLfbOneSentinel) {
    if (keyed) lfbSteps<Mode, Dither, true, kLfbOneSentinel>(c, x, x1);
    else lfbSteps<Mode, Dither, false, kLfbOneSentinel>(c, x, x1);
  } else {
    if (keyed) lfbSteps<Mode, Dither, true, kLfbShadow>(c, x, x1);
    else lfbSteps<Mode, Dither, false, kLfbShadow>(c, x, x1);
  }
}

template <GlideLfbMode Mode>
LFB_AVX512 void lfbRows(const GlideLfbRow* r, const GlideLfbSteps* next, int x, int x1) {
  LfbRowConsts c;
  c.wide = r->wide;
  c.vsent = _mm512_set1_epi16((short)r->sentinel);
  c.restore = r->restore && !r->sh;
  const int sentinels = !r->sh ? kLfbOneSentinel : r->sh == r->row ? kLfbInPlace : kLfbShadow;
  // The key as the 565 pixel that widens to it; a key no pixel widens to keys nothing.
  const FxU32 key = r->key;
  const int kr = (key >> 16) & 0xFF, kg = (key >> 8) & 0xFF, kb = key & 0xFF;
  const FxU16 key565 = (FxU16)((kr >> 3) << 11 | (kg >> 2) << 5 | kb >> 3);
  // With the key as every pixel's sentinel a keyed pixel is an unwritten one.
  const bool keyed = r->keyed && (kr >> 3 << 3 | kr >> 5) == kr && (kg >> 2 << 2 | kg >> 6) == kg &&
                     (kb >> 3 << 3 | kb >> 5) == kb && !(sentinels == kLfbOneSentinel && r->sentinel == key565);
  c.vkey = _mm512_set1_epi16((short)key565);
  if (Mode != kLfbOff) {
    const GlideLfbWeights* w = r->weights;
    c.s5 = _mm512_load_si512(w->s5);
    c.d5 = _mm512_load_si512(w->d5);
    c.s6lo = _mm512_load_si512(w->s6);
    c.s6hi = _mm512_load_si512(w->s6 + 32);
    c.d6lo = _mm512_load_si512(w->d6);
    c.d6hi = _mm512_load_si512(w->d6 + 32);
  }
  for (int k = 0; k < next->rows; k++) {
  c.st = r->st + (ptrdiff_t)k * next->st;
  c.sh = r->sh ? r->sh + (ptrdiff_t)k * next->sh : nullptr;
  c.row = r->row + (ptrdiff_t)k * next->row;
  const int dy = (r->ditherRow + k) & 3;
  c.q5 = _mm512_load_si512(kLfbTables.q5[dy >> 1]);
  c.n6lo = _mm512_load_si512(kLfbTables.n6[dy]);
  c.n6hi = _mm512_load_si512(kLfbTables.n6[dy] + 64);
  // Rows 0 and 3 mend the lanes of d = 0 (up) and d = 15 (down).
  c.mendRow = dy == 0 || dy == 3 ? dy : -1;
  c.mendBy = _mm512_set1_epi8(dy == 0 ? 8 : -8);
  c.mendAt = _mm512_set1_epi8(dy == 0 ? 0 : 7);
  // The dither of 32 columns from x repeats every 4: one load serves the row.
  c.dm = _mm512_loadu_si512(kLfbTables.dither[dy] + (x & 3));
  c.dh = _mm512_mullo_epi16(_mm512_srli_epi16(c.dm, 1), _mm512_set1_epi16(0x0101));
  c.dm2 = _mm512_add_epi16(c.dm, c.dm);
  c.mendLanes = _mm512_cmpeq_epi8_mask(c.dh, c.mendAt);
  if (Mode == kLfbOff || r->noDither) lfbStepsKeyed<Mode, kLfbNoDither>(c, keyed, sentinels, x, x1);
  else if (r->wide) lfbStepsKeyed<Mode, kLfbWideDither>(c, keyed, sentinels, x, x1);
  else if (c.mendRow >= 0) lfbStepsKeyed<Mode, kLfbRowMend>(c, keyed, sentinels, x, x1);
  else lfbStepsKeyed<Mode, kLfbRowDither>(c, keyed, sentinels, x, x1);
  }
}

}  // namespace

bool glideLfbHaveAvx512(void) {
  if (gLfbAvx512 < 0)
    gLfbAvx512 = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
                         __builtin_cpu_supports("gfni") && !getenv("RETRACE_NO_AVX2") && !getenv("RETRACE_NO_AVX512")
                     ? 1
                     : 0;
  return gLfbAvx512 != 0;
}

void glideLfbRowsAvx512(const GlideLfbRow* r, const GlideLfbSteps* next, int x0, int x1) {
  if (r->mode == kLfbTranslucent) lfbRows<kLfbTranslucent>(r, next, x0, x1);
  else if (r->mode == kLfbAdditive) lfbRows<kLfbAdditive>(r, next, x0, x1);
  else lfbRows<kLfbOff>(r, next, x0, x1);
}

void glideLfbRowAvx512(const GlideLfbRow* r, int x0, int x1) {
  const GlideLfbSteps one = {1, 0, 0, 0};
  glideLfbRowsAvx512(r, &one, x0, x1);
}

#else

bool glideLfbHaveAvx512(void) { return false; }
void glideLfbRowAvx512(const GlideLfbRow*, int, int) {}
void glideLfbRowsAvx512(const GlideLfbRow*, const GlideLfbSteps*, int, int) {}

#endif
