// The linear frame buffer: a staging buffer of 1024 x 480 pixels that the
// caller writes through a raw pointer, applied to the colour buffer on unlock.
//
// How the device finds the written pixels: at lock time every visible pixel of
// the staging buffer is filled with a sentinel and the same value is kept in a
// shadow copy; at unlock a pixel that differs from its shadow was written. A
// pixel written with exactly its sentinel value cannot be seen, so the
// sentinel is chosen, pixel by pixel and for the state in force, as a value
// whose write would change nothing:
//   - pipeline off: the pixel already in the buffer (storing it again is a no-op);
//   - pipeline on, chroma key on with a key that a 565 pixel can hold: the key
//     (a keyed pixel is never written, whatever the blend);
//   - pipeline on, blend weights that sum to one whenever source equals
//     destination (blending off ONE/ZERO, translucency SRC_ALPHA/ONE_MINUS_SRC_ALPHA,
//     ZERO/ONE): the pixel already in the buffer;
//   - pipeline on, destination factor ONE (additive ONE/ONE): black, which adds nothing;
//   - pipeline on, multiply ZERO/SRC_COLOR: white, which scales by one.
// Each of these is exact: a caller's write that the device cannot see is one
// that would have left the pixel as it was. The limits: under any other blend
// (for example ONE/SRC_ALPHA with an LFB alpha below 255) the fallback sentinel
// is the pixel already in the buffer, and a write of exactly that value is
// missed; in the 555 and 1555 write modes the sentinel is the 565 pixel
// narrowed, so a write of it is missed too. Pixels outside columns 0..639 are
// never applied. The sentinel follows the state at lock time and the writes
// the state at unlock time; a caller that changes blending or the key in
// between can have a write of the sentinel missed. The show writes only 565,
// only under the exact states, and changes no state while it holds a lock.
#include <cstring>

#include "device.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

FxU16 gStage[GLIDE_LFB_STRIDE * GLIDE_HEIGHT];   // what the caller writes, rows of 1024
FxU16 gShadow[GLIDE_WIDTH * GLIDE_HEIGHT];       // the sentinels put there at lock time

enum SentinelKind { kSentinelDst, kSentinelKey, kSentinelBlack, kSentinelWhite };

SentinelKind chooseSentinel(FxU16* key565) {
  const GlideState* s = &gGlide.st;
  if (!gGlide.lfbPipeline) return kSentinelDst;
  if (s->chromakeyMode) {
    const FxU32 k = gGlide.chromaRgb;
    const FxU16 p = (FxU16)(((k >> 19) & 31) << 11 | ((k >> 10) & 63) << 5 | ((k >> 3) & 31));
    const FxU32 back = (FxU32)gExpand5[p >> 11] << 16 | (FxU32)gExpand6[(p >> 5) & 63] << 8 | gExpand5[p & 31];
    if (back == k) {
      *key565 = p;
      return kSentinelKey;
    }
  }
  const int sf = s->blendRgbSf, df = s->blendRgbDf;
  if (df == GR_BLEND_ONE) return kSentinelBlack;  // 0 times any source weight adds nothing
  if (sf == GR_BLEND_ZERO && df == GR_BLEND_SRC_COLOR) return kSentinelWhite;
  return kSentinelDst;
}

FxU16* targetBuffer(GrBuffer_t buffer) {
  if (buffer == GR_BUFFER_FRONTBUFFER) return gGlide.colour[gGlide.front];
  if (buffer == GR_BUFFER_AUXBUFFER) return gGlide.depth;
  return glideBack();
}

// The pixel as 0x00RRGGBB and its own alpha (-1 when the write mode has none).
void decodeWrite(FxU16 v, FxU32* rgb, int* alpha) {
  switch (gGlide.lfbWriteMode) {
    case GR_LFBWRITEMODE_555:
    case GR_LFBWRITEMODE_1555:
      *rgb = (FxU32)gExpand5[(v >> 10) & 31] << 16 | (FxU32)gExpand5[(v >> 5) & 31] << 8 | gExpand5[v & 31];
      *alpha = gGlide.lfbWriteMode == GR_LFBWRITEMODE_1555 ? (v & 0x8000 ? 255 : 0) : -1;
      break;
    default:
      *rgb = (FxU32)gExpand5[v >> 11] << 16 | (FxU32)gExpand6[(v >> 5) & 63] << 8 | gExpand5[v & 31];
      *alpha = -1;
      break;
  }
}

FxU16 to565(FxU16 v) {
  if (gGlide.lfbWriteMode == GR_LFBWRITEMODE_555 || gGlide.lfbWriteMode == GR_LFBWRITEMODE_1555)
    return (FxU16)((v & 0x7C00) << 1 | (v & 0x03E0) << 1 | (v & 0x03E0) >> 4 | (v & 31));
  return v;
}

FxU16 narrow(FxU16 p565) {
  if (gGlide.lfbWriteMode == GR_LFBWRITEMODE_555 || gGlide.lfbWriteMode == GR_LFBWRITEMODE_1555)
    return (FxU16)((p565 >> 1) & 0x7FE0) | (p565 & 31) | (gGlide.lfbWriteMode == GR_LFBWRITEMODE_1555 ? 0x8000 : 0);
  return p565;
}

#if defined(__SSE2__)
// The dither matrix rows repeated, so that eight lanes from any column start
// can be loaded at once: kLfbDither[y & 3][(x & 3) + lane].
const short kLfbDither[4][12] = {{0, 8, 2, 10, 0, 8, 2, 10, 0, 8, 2, 10},
                                 {12, 4, 14, 6, 12, 4, 14, 6, 12, 4, 14, 6},
                                 {3, 11, 1, 9, 3, 11, 1, 9, 3, 11, 1, 9},
                                 {15, 7, 13, 5, 15, 7, 13, 5, 15, 7, 13, 5}};

inline __m128i lfbWiden5(__m128i f) { return _mm_or_si128(_mm_slli_epi16(f, 3), _mm_srli_epi16(f, 2)); }
inline __m128i lfbWiden6(__m128i f) { return _mm_or_si128(_mm_slli_epi16(f, 2), _mm_srli_epi16(f, 4)); }

// 8-bit components to 5 and 6 bits with the board's dither; values that are
// already widened fields pass unchanged.
inline __m128i lfbDither5(__m128i v, __m128i d) {
  const __m128i c = _mm_srli_epi16(
      _mm_add_epi16(_mm_sub_epi16(_mm_add_epi16(v, v), _mm_srli_epi16(v, 4)), _mm_add_epi16(_mm_srli_epi16(v, 7), d)), 4);
  const __m128i t = _mm_srli_epi16(v, 3);
  const __m128i exact = _mm_cmpeq_epi16(lfbWiden5(t), v);
  return _mm_or_si128(_mm_and_si128(exact, t), _mm_andnot_si128(exact, c));
}
inline __m128i lfbDither6(__m128i v, __m128i d) {
  const __m128i c = _mm_srli_epi16(
      _mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(v, 2), _mm_srli_epi16(v, 4)), _mm_add_epi16(_mm_srli_epi16(v, 6), d)), 4);
  const __m128i t = _mm_srli_epi16(v, 2);
  const __m128i exact = _mm_cmpeq_epi16(lfbWiden6(t), v);
  return _mm_or_si128(_mm_and_si128(exact, t), _mm_andnot_si128(exact, c));
}
#endif

}  // namespace

FxBool grLfbLock(GrLock_t type, GrBuffer_t buffer, GrLfbWriteMode_t writeMode, GrOriginLocation_t origin,
                 FxBool pixelPipeline, GrLfbInfo_t* info) {
  if (!info) return FXFALSE;
  if (buffer != GR_BUFFER_FRONTBUFFER && buffer != GR_BUFFER_BACKBUFFER && buffer != GR_BUFFER_AUXBUFFER)
    return FXFALSE;
  if (writeMode == GR_LFBWRITEMODE_ANY) writeMode = GR_LFBWRITEMODE_565;
  if (writeMode != GR_LFBWRITEMODE_565 && writeMode != GR_LFBWRITEMODE_555 && writeMode != GR_LFBWRITEMODE_1555)
    return FXFALSE;  // 32-bit writes would need a different stride
  if (gGlide.lfbLocked) {
    // A second lock before the unlock hands out the same buffer.
    info->lfbPtr = gStage;
    info->strideInBytes = GLIDE_LFB_STRIDE * 2;
    info->writeMode = gGlide.lfbWriteMode;
    info->origin = gGlide.lfbOrigin;
    return FXTRUE;
  }
  gGlide.lfbLocked = true;
  gGlide.lfbType = type;
  gGlide.lfbBuffer = buffer;
  gGlide.lfbWriteMode = writeMode;
  gGlide.lfbOrigin = origin == GR_ORIGIN_LOWER_LEFT ? GR_ORIGIN_LOWER_LEFT : GR_ORIGIN_UPPER_LEFT;
  gGlide.lfbPipeline = pixelPipeline && buffer != GR_BUFFER_AUXBUFFER && type == GR_LFB_WRITE_ONLY;

  const FxU16* src = targetBuffer(buffer);
  const bool flip = gGlide.lfbOrigin == GR_ORIGIN_LOWER_LEFT;
  if (type == GR_LFB_READ_ONLY) {
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      memcpy(gStage + y * GLIDE_LFB_STRIDE, src + (flip ? GLIDE_HEIGHT - 1 - y : y) * GLIDE_WIDTH, GLIDE_WIDTH * 2);
  } else {
    FxU16 key = 0;
    const SentinelKind kind = buffer == GR_BUFFER_AUXBUFFER ? kSentinelDst : chooseSentinel(&key);
    for (int y = 0; y < GLIDE_HEIGHT; y++) {
      FxU16* sh = gShadow + y * GLIDE_WIDTH;
      const FxU16* row = src + (flip ? GLIDE_HEIGHT - 1 - y : y) * GLIDE_WIDTH;
      switch (kind) {
        case kSentinelKey: for (int x = 0; x < GLIDE_WIDTH; x++) sh[x] = narrow(key); break;
        case kSentinelBlack: for (int x = 0; x < GLIDE_WIDTH; x++) sh[x] = narrow(0); break;
        case kSentinelWhite: for (int x = 0; x < GLIDE_WIDTH; x++) sh[x] = narrow(0xFFFF); break;
        default:
          if (buffer == GR_BUFFER_AUXBUFFER || writeMode == GR_LFBWRITEMODE_565) {
            memcpy(sh, row, GLIDE_WIDTH * 2);
          } else {
            for (int x = 0; x < GLIDE_WIDTH; x++) sh[x] = narrow(row[x]);
          }
          break;
      }
      memcpy(gStage + y * GLIDE_LFB_STRIDE, sh, GLIDE_WIDTH * 2);
    }
  }
  info->size = (int)sizeof(GrLfbInfo_t);
  info->lfbPtr = gStage;
  info->strideInBytes = GLIDE_LFB_STRIDE * 2;
  info->writeMode = writeMode;
  info->origin = gGlide.lfbOrigin;
  return FXTRUE;
}

FxBool grLfbUnlock(GrLock_t type, GrBuffer_t buffer) {
  if (!gGlide.lfbLocked) return FXFALSE;
  gGlide.lfbLocked = false;
  if (gGlide.lfbType == GR_LFB_READ_ONLY) return FXTRUE;
  FxU16* dst = targetBuffer(gGlide.lfbBuffer);
  const bool flip = gGlide.lfbOrigin == GR_ORIGIN_LOWER_LEFT;
  const GlideState* s = &gGlide.st;
  int x0 = 0, x1 = GLIDE_WIDTH, y0 = 0, y1 = GLIDE_HEIGHT;
  if (gGlide.lfbPipeline) {
    x0 = gGlide.clipX0;
    x1 = gGlide.clipX1;
    y0 = gGlide.clipY0;
    y1 = gGlide.clipY1;
    if (!s->colorMaskRgb) return FXTRUE;
  }
  // The states the show writes pictures under get a loop of their own; it
  // computes what glideBlendDither computes for them.
  enum { kGeneral, kOff, kTranslucent, kAdditive } mode = kGeneral;
  if (gGlide.lfbPipeline && gGlide.lfbWriteMode == GR_LFBWRITEMODE_565) {
    if (s->blendRgbSf == GR_BLEND_ONE && s->blendRgbDf == GR_BLEND_ZERO) mode = kOff;
    else if (s->blendRgbSf == GR_BLEND_SRC_ALPHA && s->blendRgbDf == GR_BLEND_ONE_MINUS_SRC_ALPHA) mode = kTranslucent;
    else if (s->blendRgbSf == GR_BLEND_ONE && s->blendRgbDf == GR_BLEND_ONE) mode = kAdditive;
  }
  // Locals, not the device's fields: the stores into the colour buffer could
  // otherwise alias them and force a reload on every pixel.
  const bool keyed = s->chromakeyMode != 0;
  const FxU32 key = gGlide.chromaRgb;
  const bool noDither = gGlide.ditherOff;
  const int a = s->lfbConstantAlpha, wa = a + 1, wd = 256 - a;
  for (int sy = 0; sy < GLIDE_HEIGHT; sy++) {
    const int y = flip ? GLIDE_HEIGHT - 1 - sy : sy;  // screen row
    if (y < y0 || y >= y1) continue;
    const FxU16* st = gStage + sy * GLIDE_LFB_STRIDE;
    const FxU16* sh = gShadow + sy * GLIDE_WIDTH;
    FxU16* row = dst + y * GLIDE_WIDTH;
    if (mode == kOff && !keyed) {
      // A 565 pixel widened and narrowed again (dithered or not) is itself:
      // with blending off the written pixels are stored as they are.
      for (int x = x0; x < x1; x++) {
        const FxU16 v = st[x];
        row[x] = v != sh[x] ? v : row[x];
      }
      continue;
    }
    if (mode != kGeneral) {
      const int base = (y & 3) << 2;
      int x = x0;
#if defined(__SSE2__)
      // Eight pixels at a time, one component per vector: the same maths as
      // the loop below.
      const __m128i m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63), top = _mm_set1_epi16(255);
      const __m128i kr = _mm_set1_epi16((short)((key >> 16) & 0xFF)), kg = _mm_set1_epi16((short)((key >> 8) & 0xFF)),
                    kb = _mm_set1_epi16((short)(key & 0xFF));
      const __m128i vwa = _mm_set1_epi16((short)wa), vwd = _mm_set1_epi16((short)wd);
      for (; x + 8 <= x1; x += 8) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(st + x));
        __m128i write = _mm_xor_si128(_mm_cmpeq_epi16(v, _mm_loadu_si128((const __m128i*)(sh + x))),
                                      _mm_set1_epi16(-1));
        if (_mm_movemask_epi8(write) == 0) continue;
        const __m128i old = _mm_loadu_si128((const __m128i*)(row + x));
        __m128i c[3] = {lfbWiden5(_mm_srli_epi16(v, 11)), lfbWiden6(_mm_and_si128(_mm_srli_epi16(v, 5), m6)),
                        lfbWiden5(_mm_and_si128(v, m5))};
        if (keyed) {
          const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(c[0], kr), _mm_cmpeq_epi16(c[1], kg)),
                                             _mm_cmpeq_epi16(c[2], kb));
          write = _mm_andnot_si128(same, write);
        }
        if (mode != kOff) {
          const __m128i d[3] = {lfbWiden5(_mm_srli_epi16(old, 11)), lfbWiden6(_mm_and_si128(_mm_srli_epi16(old, 5), m6)),
                                lfbWiden5(_mm_and_si128(old, m5))};
          for (int k = 0; k < 3; k++) {
            c[k] = mode == kTranslucent
                       ? _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c[k], vwa), _mm_mullo_epi16(d[k], vwd)), 8)
                       : _mm_min_epi16(_mm_add_epi16(c[k], d[k]), top);
          }
        }
        __m128i out;
        if (noDither) {
          out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(c[0], 3), 11),
                                          _mm_slli_epi16(_mm_srli_epi16(c[1], 2), 5)),
                             _mm_srli_epi16(c[2], 3));
        } else {
          const __m128i dm = _mm_loadu_si128((const __m128i*)(kLfbDither[y & 3] + (x & 3)));
          out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lfbDither5(c[0], dm), 11), _mm_slli_epi16(lfbDither6(c[1], dm), 5)),
                             lfbDither5(c[2], dm));
        }
        _mm_storeu_si128((__m128i*)(row + x), _mm_or_si128(_mm_and_si128(write, out), _mm_andnot_si128(write, old)));
      }
#endif
      for (; x < x1; x++) {
        const FxU16 v = st[x];
        if (v == sh[x]) continue;
        int r = gExpand5[v >> 11], g = gExpand6[(v >> 5) & 63], b = gExpand5[v & 31];
        if (keyed && ((FxU32)r << 16 | (FxU32)g << 8 | (FxU32)b) == key) continue;
        if (mode != kOff) {
          const FxU16 d = row[x];
          const int dr = gExpand5[d >> 11], dg = gExpand6[(d >> 5) & 63], db = gExpand5[d & 31];
          if (mode == kTranslucent) {
            r = (r * wa + dr * wd) >> 8;
            g = (g * wa + dg * wd) >> 8;
            b = (b * wa + db * wd) >> 8;
          } else {
            r = r + dr > 255 ? 255 : r + dr;
            g = g + dg > 255 ? 255 : g + dg;
            b = b + db > 255 ? 255 : b + db;
          }
        }
        if (noDither) {
          row[x] = (FxU16)((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
        } else {
          const int d = base | (x & 3);
          row[x] = (FxU16)(gDitherR[d][r] | gDitherG[d][g] | gDitherB[d][b]);
        }
      }
      continue;
    }
    for (int x = x0; x < x1; x++) {
      const FxU16 v = st[x];
      if (v == sh[x]) continue;
      if (!gGlide.lfbPipeline) {
        row[x] = gGlide.lfbBuffer == GR_BUFFER_AUXBUFFER ? v : to565(v);
        continue;
      }
      FxU32 rgb;
      int alpha;
      decodeWrite(v, &rgb, &alpha);
      if (s->chromakeyMode && rgb == gGlide.chromaRgb) continue;
      row[x] = glideBlendDither(x, y, rgb, alpha >= 0 ? alpha : s->lfbConstantAlpha, row[x]);
    }
  }
  return FXTRUE;
}
