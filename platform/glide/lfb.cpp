// The linear frame buffer: a staging buffer of 1024 x 480 pixels that the
// caller writes through a raw pointer, applied to the colour buffer on unlock.
//
// How the device finds the written pixels: at lock time every visible pixel of
// the staging buffer is filled with a sentinel, and at unlock a pixel that
// differs from its sentinel was written. (A sentinel of one value for every
// pixel is put back by the unlock that reads the stage whole, as it reads
// it, so that the next lock under that value finds the rows filled.) A
// pixel written with exactly its sentinel cannot be seen, so the sentinel is
// chosen, pixel by pixel and for the state in force, as a value whose write
// would change nothing:
//   - pipeline off: the pixel already in the buffer (storing it again is a no-op);
//   - pipeline on, chroma key on with a key the write mode can hold: the key
//     (a keyed pixel is never written, whatever the blend);
//   - pipeline on, any other state: for each component of the pixel in the
//     buffer, a component value that the blend and the dither turn back into
//     that component at every position of the dither matrix. The search runs
//     over every value of every component once per state (planFor), and
//     takes the pixel itself, black or white when one of them serves (blending
//     off, translucency and ZERO/ONE keep the pixel; ONE/ONE and
//     ZERO/ONE_MINUS_SRC_COLOR take black; ZERO/SRC_COLOR and DST_COLOR/ZERO
//     take white), else whatever value serves each component.
// Each of these is exact: a caller's write that the device cannot see is one
// that would have left the pixel as it was.
// The states that stay inexact: those where no value, per component, leaves
// every pixel as it was (the sentinel is then the pixel in the buffer, and a
// write of exactly it is missed). With the 565 mode, no key, and a the LFB
// constant alpha:
//   - the destination weighs less than one and no source makes up the rest
//     for every pixel: ZERO/ZERO, ZERO/ONE_MINUS_DST_ALPHA, ZERO/SRC_ALPHA and
//     SRC_ALPHA/ZERO (a < 255), ZERO/ONE_MINUS_SRC_ALPHA and ONE_MINUS_SRC_ALPHA/ZERO
//     (a > 0), DST_COLOR/ONE_MINUS_SRC_ALPHA and DST_COLOR/SRC_ALPHA (a between),
//     and ONE_MINUS_DST_COLOR, ONE_MINUS_DST_ALPHA or ALPHA_SATURATE over
//     ZERO or ONE_MINUS_DST_ALPHA;
//   - the destination weight follows the source (SRC_COLOR, PREFOG_COLOR) and
//     the source weighs something whatever it is, so every source moves some
//     pixel: ONE, DST_ALPHA, DST_COLOR, SRC_ALPHA (a > 0) over SRC_COLOR or
//     PREFOG_COLOR, and ONE_MINUS_DST_COLOR or ONE_MINUS_SRC_ALPHA over them (a < 255);
//   - the two weights sum past one whatever the source: ONE or DST_ALPHA over
//     SRC_ALPHA or ONE_MINUS_SRC_ALPHA, SRC_ALPHA/SRC_ALPHA (a < 255),
//     ONE_MINUS_SRC_ALPHA/ONE_MINUS_SRC_ALPHA (a = 255), and the other pairs of
//     alpha weights that miss one for some a.
// In the 555 and 1555 modes the pixel-keeping states are inexact too: a write
// cannot hold a green value with its lowest bit set.
// At render scale N each stage pixel stands for an N x N block of device
// pixels and is applied to each of them, through the pipeline at each one's
// own position. The buffer is read through the block's top-left device pixel
// (the sentinels, and what a read lock hands out): a block that frame-buffer
// writes made holds one colour there and everywhere, so a picture read back
// comes back exactly, where an average of the block would give values no
// pixel holds. The detection is exact as above wherever the block is of one
// colour; where it is not (3D edges, textures and the dither at device
// resolution) a sentinel that keeps the top-left pixel need not keep the
// others, and a write of exactly it is missed although it would have changed
// them. Chroma keys and the constant sentinels of the additive and
// multiplying blends keep every pixel and stay exact at every scale.
// Within one lock the stage holds only the last value written to each pixel,
// so two writes to one pixel count as the last one alone: through the pixel
// pipeline a later write of the key (or of the sentinel) over an earlier
// write drops the earlier one, where the board would have blended it and then
// skipped the keyed one; and a later blended write blends over the buffer, not
// over the earlier write. The writes come through a raw pointer, so the
// device never sees the earlier values and cannot make up for it. (The
// scrollers' two strips overlap on two rows in one lock.)
// Pixels outside columns 0..639 are never applied. The sentinel follows the
// state at lock time and the writes the state at unlock time; a caller that
// changes blending or the key in between can have a write of the sentinel
// missed. The show writes only 565, only under exact states, and changes no
// state while it holds a lock.
#include <cstdlib>
#include <cstring>

#include "device.h"
#include "lfb_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// A stage and its shadow. With worker threads an unlock's command keeps
// reading them until its stream is drawn, so a lock meanwhile takes another
// pair rather than wait for that (most locks read nothing of the buffer).
struct LfbStage {
  FxU16 stage[GLIDE_LFB_STRIDE * GLIDE_HEIGHT];  // what the caller writes, rows of 1024
  FxU16 shadow[GLIDE_WIDTH * GLIDE_HEIGHT];      // the sentinels put there at lock time, when kept
  bool recorded;      // a recorded command reads it
  FxU32 recordedAt;   // gGlideFlushCount when it was recorded
  // Once the last unlock's command has run: every column of screen rows
  // cleanLo .. cleanHi - 1 (with the origin cleanFlip) holds cleanValue, as
  // a lock's fill would leave them.
  bool clean;
  bool cleanFlip;
  int cleanLo, cleanHi;
  FxU16 cleanValue;
};
LfbStage gFirstStage;                     // the one a single thread uses
// The spares the show's busiest frames take are three: with more in use a
// lock waits for the streams to be drawn instead.
constexpr size_t kLfbMaxSpares = 4;
// More, allocated as threads need them and kept for the run (a plain array,
// so that nothing frees the pointers to them before the process ends).
LfbStage* gSpareStages[kLfbMaxSpares];
size_t gSpareCount;                       // how many of gSpareStages are allocated
LfbStage* gCur = &gFirstStage;            // the stage of the lock in force, or of the next one
FxU16* gStage = gFirstStage.stage;        // gCur's
FxU16* gShadow = gFirstStage.shadow;

// A stage no command still reads: from two hand-overs on, the stream it was
// recorded into has been drawn.
bool stageFree(const LfbStage* s) { return !s->recorded || gGlideFlushCount - s->recordedAt >= 2; }

void stageTake(void) {
  if (!stageFree(gCur)) {
    LfbStage* next = stageFree(&gFirstStage) ? &gFirstStage : nullptr;
    for (size_t i = 0; !next && i < gSpareCount; i++)
      if (stageFree(gSpareStages[i])) next = gSpareStages[i];
    if (!next && gSpareCount >= kLfbMaxSpares) {
      // Locks that read nothing of the buffer never wait for the workers, so
      // without a bound each would take a stage of its own until a swap:
      // once the bound is reached, every stream is drawn and every stage free.
      glideFlush();
      gFirstStage.recorded = false;
      for (size_t i = 0; i < gSpareCount; i++) gSpareStages[i]->recorded = false;
      next = gCur;
    }
    if (!next) {
      next = (LfbStage*)malloc(sizeof(LfbStage));
      if (!next) abort();  // a couple of MiB
      next->clean = false;
      gSpareStages[gSpareCount++] = next;
    }
    gCur = next;
  }
  gCur->recorded = false;
  gStage = gCur->stage;
  gShadow = gCur->shadow;
}

// How the sentinel of each pixel follows from the pixel in the buffer.
enum SentinelKind {
  kSentinelDst,    // the pixel itself (565, or the depth buffer): compared with the buffer in place
  kSentinelConst,  // one value for every pixel
  kSentinelMap,    // per component, from a table
  kSentinelNarrow  // the pixel narrowed to the 555 or 1555 write mode, kept in the shadow
};

// The sentinel choice for one state, kept while the state stays the same.
struct SentinelPlan {
  bool valid;
  // the state it was made for
  int sf, df, alpha, writeMode;
  bool ditherOff;
  SentinelKind kind;
  FxU16 value;           // kSentinelConst
  FxU16 mapR[32], mapG[64], mapB[32];  // kSentinelMap: write-mode fields, already in place
};
SentinelPlan gPlan;  // the last state's plan

// The lock in force: its sentinel, and whether the buffer's pixels at lock
// time have been kept in the shadow (they must be before anything draws).
SentinelKind gLockKind;
FxU16 gLockValue;
bool gShadowKept;
// The screen rows whose stage rows hold sentinels: through the pipeline only
// the clip window's rows are ever applied, so only they are filled. A caller
// that widens the window before the unlock has its writes on the other rows
// dropped.
int gFillLo, gFillHi;

inline bool mode555(int writeMode);

// The loop of its own an unlock's writes get under the state d.
GlideLfbMode lfbModeFor(const GlideDraw* d, const GlideLfbCmd* l) {
  const GlideState* s = &d->st;
  if (!l->pipeline && !mode555(l->writeMode)) return kLfbOff;  // stored as written
  if (l->pipeline && l->writeMode == GR_LFBWRITEMODE_565) {
    if (s->blendRgbSf == GR_BLEND_ONE && s->blendRgbDf == GR_BLEND_ZERO) return kLfbOff;
    if (s->blendRgbSf == GR_BLEND_SRC_ALPHA && s->blendRgbDf == GR_BLEND_ONE_MINUS_SRC_ALPHA) return kLfbTranslucent;
    if (s->blendRgbSf == GR_BLEND_ONE && s->blendRgbDf == GR_BLEND_ONE) return kLfbAdditive;
  }
  return kLfbGeneral;
}

// True when the unlock's command puts its one sentinel back into every
// column of every stage row it holds sentinels for, as the wide loop reads
// them in one run (all 640 columns and all those rows inside the clip
// window): the next lock under the same sentinel then need not fill them.
bool lfbRestoresStage(const GlideDraw* d, const GlideLfbCmd* l) {
  if (l->shadow || l->inPlace || l->scale != 1 || !l->pipeline || !d->st.colorMaskRgb) return false;
  const GlideLfbMode mode = lfbModeFor(d, l);
  const bool keyed = d->st.chromakeyMode != 0;
  if (mode == kLfbGeneral || (mode == kLfbOff && !keyed) || !glideLfbHaveAvx512()) return false;
  return d->clipX0 == 0 && d->clipX1 == GLIDE_WIDTH && d->clipY0 <= l->rowLo && d->clipY1 >= l->rowHi &&
         l->rowLo < l->rowHi;
}

FxU16* targetBuffer(GrBuffer_t buffer) {
  if (buffer == GR_BUFFER_FRONTBUFFER) return gGlide.colour[gGlide.front];
  if (buffer == GR_BUFFER_AUXBUFFER) return gGlide.depth;
  return glideBack();
}

inline bool mode555(int writeMode) {
  return writeMode == GR_LFBWRITEMODE_555 || writeMode == GR_LFBWRITEMODE_1555;
}

// The pixel as 0x00RRGGBB and its own alpha (-1 when the write mode has none).
void decodeWrite(int writeMode, FxU16 v, FxU32* rgb, int* alpha) {
  if (mode555(writeMode)) {
    *rgb = (FxU32)gExpand5[(v >> 10) & 31] << 16 | (FxU32)gExpand5[(v >> 5) & 31] << 8 | gExpand5[v & 31];
    *alpha = writeMode == GR_LFBWRITEMODE_1555 ? (v & 0x8000 ? 255 : 0) : -1;
  } else {
    *rgb = (FxU32)gExpand5[v >> 11] << 16 | (FxU32)gExpand6[(v >> 5) & 63] << 8 | gExpand5[v & 31];
    *alpha = -1;
  }
}

FxU16 to565(int writeMode, FxU16 v) {
  if (mode555(writeMode)) return (FxU16)((v & 0x7C00) << 1 | (v & 0x03E0) << 1 | (v & 0x03E0) >> 4 | (v & 31));
  return v;
}

FxU16 narrow(int writeMode, FxU16 p565) {
  if (mode555(writeMode))
    return (FxU16)((p565 >> 1) & 0x7FE0) | (p565 & 31) | (writeMode == GR_LFBWRITEMODE_1555 ? 0x8000 : 0);
  return p565;
}

// True when writing v (in the write mode) over every pixel whose components
// are those of test pixels leaves them as they were, at every dither position.
// The components go through the blend independently of each other, so a
// pixel with one component of each width at a time covers all of them.
bool keepsPixel(const GlideDraw* d, int writeMode, FxU16 v, FxU16 dst) {
  FxU32 rgb;
  int alpha;
  decodeWrite(writeMode, v, &rgb, &alpha);
  if (alpha < 0) alpha = d->st.lfbConstantAlpha;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      if (glideBlendDitherWith(d, x, y, rgb, alpha, dst) != dst) return false;
  return true;
}

// A pixel whose components run through every 6-bit value and, halved,
// every 5-bit one: 64 of them test each value of each component.
FxU16 grey565(int v6) { return (FxU16)((v6 >> 1) << 11 | v6 << 5 | (v6 >> 1)); }

void planFor(const GlideDraw* d, int writeMode, SentinelPlan* p) {
  p->valid = true;
  p->sf = d->st.blendRgbSf;
  p->df = d->st.blendRgbDf;
  p->alpha = d->st.lfbConstantAlpha;
  p->writeMode = writeMode;
  p->ditherOff = d->ditherOff;
  // The pixel itself, black, white: the first that serves every pixel.
  bool self = true, black = true, white = true;
  for (int v6 = 0; v6 < 64; v6++) {
    const FxU16 dst = grey565(v6);
    self = self && keepsPixel(d, writeMode, narrow(writeMode, dst), dst);
    black = black && keepsPixel(d, writeMode, narrow(writeMode, 0), dst);
    white = white && keepsPixel(d, writeMode, narrow(writeMode, 0xFFFF), dst);
  }
  if (self) {
    p->kind = mode555(writeMode) ? kSentinelNarrow : kSentinelDst;
    return;
  }
  if (black || white) {
    p->kind = kSentinelConst;
    p->value = narrow(writeMode, black ? 0 : 0xFFFF);
    return;
  }
  // Component by component: for each value in the buffer, any source value
  // that leaves it. The test pixel holds the component alone, the other two
  // at 0 in source and destination, which every blend keeps at 0.
  const bool narrowGreen = mode555(writeMode);  // green has 5 bits in the write mode
  const FxU16 alphaBit = writeMode == GR_LFBWRITEMODE_1555 ? 0x8000 : 0;
  bool found = true;
  for (int comp = 0; comp < 3 && found; comp++) {
    const int nd = comp == 1 ? 64 : 32, ns = comp == 1 && !narrowGreen ? 64 : 32;
    const int dshift = comp == 0 ? 11 : comp == 1 ? 5 : 0;
    const int wshift = narrowGreen ? (comp == 0 ? 10 : comp == 1 ? 5 : 0) : dshift;
    FxU16* map = comp == 0 ? p->mapR : comp == 1 ? p->mapG : p->mapB;
    for (int dv = 0; dv < nd && found; dv++) {
      const FxU16 dst = (FxU16)(dv << dshift);
      found = false;
      for (int sv = 0; sv < ns && !found; sv++) {
        const FxU16 w = (FxU16)(sv << wshift);
        if (keepsPixel(d, writeMode, (FxU16)(w | alphaBit), dst)) {
          found = true;
          map[dv] = w;
        }
      }
    }
  }
  p->kind = found ? kSentinelMap : (mode555(writeMode) ? kSentinelNarrow : kSentinelDst);
}

// The sentinel for the lock, under the state at lock time.
SentinelKind chooseSentinel(const GlideDraw* d, int writeMode, bool pipeline, FxU16* value) {
  if (!pipeline) return mode555(writeMode) ? kSentinelNarrow : kSentinelDst;
  if (d->st.chromakeyMode) {
    const FxU32 k = d->chromaRgb;
    const FxU16 p = (FxU16)(((k >> 19) & 31) << 11 | ((k >> 10) & 63) << 5 | ((k >> 3) & 31));
    FxU32 back;
    int alpha;
    decodeWrite(writeMode, narrow(writeMode, p), &back, &alpha);
    if (back == k) {
      *value = narrow(writeMode, p);
      return kSentinelConst;
    }
  }
  SentinelPlan* p = &gPlan;
  if (!p->valid || p->sf != d->st.blendRgbSf || p->df != d->st.blendRgbDf || p->alpha != d->st.lfbConstantAlpha ||
      p->writeMode != writeMode || p->ditherOff != d->ditherOff)
    planFor(d, writeMode, p);
  *value = p->value;
  return p->kind;
}

#if defined(__SSE2__)
// The dither matrix rows repeated, so that sixteen lanes from any column
// start can be loaded at once: kLfbDither[y & 3][(x & 3) + lane].
const short kLfbDither[4][20] = {{0, 8, 2, 10, 0, 8, 2, 10, 0, 8, 2, 10, 0, 8, 2, 10, 0, 8, 2, 10},
                                 {12, 4, 14, 6, 12, 4, 14, 6, 12, 4, 14, 6, 12, 4, 14, 6, 12, 4, 14, 6},
                                 {3, 11, 1, 9, 3, 11, 1, 9, 3, 11, 1, 9, 3, 11, 1, 9, 3, 11, 1, 9},
                                 {15, 7, 13, 5, 15, 7, 13, 5, 15, 7, 13, 5, 15, 7, 13, 5, 15, 7, 13, 5}};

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

// Above scale 1: the dither matrix row of each device column, by the screen
// column it lies in, for the scale it was made for (the SIMD loop loads eight
// lanes from any column).
short gLfbWideDither[4][GLIDE_WIDTH * GLIDE_MAX_SCALE + 16];
int gLfbWideDitherScale;

void wideDitherFor(int n) {
  static const short kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  if (gLfbWideDitherScale == n) return;
  for (int r = 0; r < 4; r++)
    for (int x = 0; x < GLIDE_WIDTH * GLIDE_MAX_SCALE + 16; x++) gLfbWideDither[r][x] = kMatrix[r][(x / n) & 3];
  gLfbWideDitherScale = n;
}

// Row y of the screen as the lock reads it: the device row itself at scale 1,
// else the top-left device pixel of each block, into tmp.
const FxU16* screenRowAt(const FxU16* buffer, int y, int n, FxU16* tmp) {
  if (n == 1) return buffer + (size_t)y * GLIDE_WIDTH;
  const FxU16* row = buffer + (size_t)y * n * GLIDE_WIDTH * n;
  for (int x = 0; x < GLIDE_WIDTH; x++) tmp[x] = row[x * n];
  return tmp;
}
const FxU16* screenRow(const FxU16* buffer, int y, FxU16* tmp) { return screenRowAt(buffer, y, gGlide.scale, tmp); }

// The sentinel row sy of the stage as it was at lock time, into out.
void sentinelRow(const FxU16* row, FxU16* out) {
  switch (gLockKind) {
    case kSentinelConst: {
      const FxU16 v = gLockValue;  // a local: the stores cannot change it, so the loop vectorises
      for (int x = 0; x < GLIDE_WIDTH; x++) out[x] = v;
      break;
    }
    case kSentinelMap: {
      const FxU16 alphaBit = gGlide.lfbWriteMode == GR_LFBWRITEMODE_1555 ? 0x8000 : 0;
      for (int x = 0; x < GLIDE_WIDTH; x++) {
        const FxU16 v = row[x];
        out[x] = (FxU16)(gPlan.mapR[v >> 11] | gPlan.mapG[(v >> 5) & 63] | gPlan.mapB[v & 31] | alphaBit);
      }
      break;
    }
    case kSentinelNarrow:
      for (int x = 0; x < GLIDE_WIDTH; x++) out[x] = narrow(gGlide.lfbWriteMode, row[x]);
      break;
    default:
      memcpy(out, row, GLIDE_WIDTH * 2);
      break;
  }
}

}  // namespace

void glideLfbFillRun(const GlideLfbFillCmd* f, const GlideRows* rows) {
  const int n = f->scale;
  FxU16 picks[GLIDE_WIDTH];
  glideForRows(rows, f->rowLo * n, f->rowHi * n, [&](int ya, int yb) {
    for (int r = (ya + n - 1) / n; r * n < yb; r++) {
      const int y = f->flip ? GLIDE_HEIGHT - 1 - r : r;
      const FxU16* row = screenRowAt(f->src, r, n, picks);
      FxU16* st = f->stage + y * GLIDE_LFB_STRIDE;
      if (f->shadow) {
        sentinelRow(row, f->shadow + y * GLIDE_WIDTH);
        memcpy(st, f->shadow + y * GLIDE_WIDTH, GLIDE_WIDTH * 2);
      } else {
        sentinelRow(row, st);
      }
    }
  });
}

void glideLfbKeepShadow(void) {
  if (!gGlide.lfbLocked || gShadowKept || gGlide.lfbType == GR_LFB_READ_ONLY) return;
  if (gLockKind == kSentinelDst) {
    // Nothing recorded since the lock has touched the buffer yet: it still
    // holds the sentinels.
    // (At higher scales the shadow is kept from the start.)
    const FxU16* src = targetBuffer(gGlide.lfbBuffer);
    if (glideBufferPending(src)) glideFlush();
    const bool flip = gGlide.lfbOrigin == GR_ORIGIN_LOWER_LEFT;
    for (int y = 0; y < GLIDE_HEIGHT; y++) {
      const int r = flip ? GLIDE_HEIGHT - 1 - y : y;
      if (r >= gFillLo && r < gFillHi) memcpy(gShadow + y * GLIDE_WIDTH, src + (size_t)r * GLIDE_WIDTH, GLIDE_WIDTH * 2);
    }
  }
  gShadowKept = true;
}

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
  FxU16 picks[GLIDE_WIDTH];
  stageTake();
  // What the last unlock left in this stage; from now on the caller writes it.
  const bool leftClean = gCur->clean, leftFlip = gCur->cleanFlip;
  const int leftLo = gCur->cleanLo, leftHi = gCur->cleanHi;
  const FxU16 leftValue = gCur->cleanValue;
  gCur->clean = false;
  if (type == GR_LFB_READ_ONLY) {
    if (glideBufferPending(src)) glideFlush();  // the buffer is read: what was recorded before must be drawn
    for (int y = 0; y < GLIDE_HEIGHT; y++)
      memcpy(gStage + y * GLIDE_LFB_STRIDE, screenRow(src, flip ? GLIDE_HEIGHT - 1 - y : y, picks), GLIDE_WIDTH * 2);
  } else {
    gLockValue = 0;
    gLockKind = buffer == GR_BUFFER_AUXBUFFER ? kSentinelDst
                                              : chooseSentinel(&gGlide.d, writeMode, gGlide.lfbPipeline, &gLockValue);
    // A constant sentinel reads nothing of the buffer; the others read it as
    // everything recorded before leaves it: while commands that may write it
    // are still to be drawn, the workers fill the stage themselves, in the
    // stream; else the caller does, at once (a lock at the start of a frame
    // reads the buffer the frame before last left, while the workers draw
    // the last one into the other).
    const bool reads = gLockKind != kSentinelConst;
    const bool workersFill = reads && glideBufferPending(src);  // only while recording
    // The shadow is kept only where the stage cannot be compared with
    // something else: a constant, or the buffer in place (until a draw would
    // change it; glideLfbKeepShadow). Above scale 1 the buffer is not the
    // stage's shape and the unlock's own stores would change the sentinels
    // it reads: the shadow is always kept.
    const bool keepAll = gGlide.scale > 1 && gLockKind != kSentinelConst;
    gShadowKept = gLockKind == kSentinelConst;
    gFillLo = 0;
    gFillHi = GLIDE_HEIGHT;
    if (gGlide.lfbPipeline) {
      gFillLo = gGlide.d.clipY0 / gGlide.scale;
      gFillHi = gGlide.d.clipY1 / gGlide.scale;
    }
    if (workersFill && gFillLo < gFillHi) {
      // The workers fill the stage as they finish each tile's commands.
      const bool shadow = gLockKind == kSentinelMap || gLockKind == kSentinelNarrow || keepAll;
      const GlideLfbFillCmd f = {src, gStage, shadow ? gShadow : nullptr, gFillLo, gFillHi - 1, gGlide.scale, flip};
      glideRecordLfbFill(&f);
      glideFlush();
      gShadowKept = shadow;
    }
    const bool filled = gLockKind == kSentinelConst && leftClean && leftValue == gLockValue && leftFlip == flip &&
                        leftLo <= gFillLo && gFillHi <= leftHi;
    for (int y = 0; y < GLIDE_HEIGHT && !workersFill && !filled; y++) {
      const int r = flip ? GLIDE_HEIGHT - 1 - y : y;
      if (r < gFillLo || r >= gFillHi) continue;
      FxU16* st = gStage + y * GLIDE_LFB_STRIDE;
      if (gLockKind == kSentinelConst) {
        sentinelRow(nullptr, st);
        continue;
      }
      const FxU16* row = screenRow(src, r, picks);
      if (gLockKind == kSentinelMap || gLockKind == kSentinelNarrow || keepAll) {
        sentinelRow(row, gShadow + y * GLIDE_WIDTH);
        memcpy(st, gShadow + y * GLIDE_WIDTH, GLIDE_WIDTH * 2);
        gShadowKept = true;
      } else {
        sentinelRow(row, st);
      }
    }
  }
  info->size = (int)sizeof(GrLfbInfo_t);
  info->lfbPtr = gStage;
  info->strideInBytes = GLIDE_LFB_STRIDE * 2;
  info->writeMode = writeMode;
  info->origin = gGlide.lfbOrigin;
  return FXTRUE;
}

#if defined(__x86_64__)
namespace {
bool lfbHaveAvx2(void);
}
#endif

FxBool grLfbUnlock(GrLock_t type, GrBuffer_t buffer) {
  if (!gGlide.lfbLocked) return FXFALSE;
  gGlide.lfbLocked = false;
  if (gGlide.lfbType == GR_LFB_READ_ONLY) return FXTRUE;
  GlideLfbCmd l;
  l.stage = gStage;
  l.dst = targetBuffer(gGlide.lfbBuffer);
  // The buffer in place holds the sentinels unless something drew since the lock.
  l.shadow = gLockKind == kSentinelConst ? nullptr : gShadowKept ? gShadow : nullptr;
  l.inPlace = gLockKind != kSentinelConst && !gShadowKept;
  l.scale = gGlide.scale;
  l.rowLo = gFillLo;
  l.rowHi = gFillHi;
  if (l.scale > 1) wideDitherFor(l.scale);  // before any worker reads it
#if defined(__x86_64__)
  lfbHaveAvx2();  // the same: the workers only read the answer
  glideLfbHaveAvx512();
#endif
  l.sentinel = gLockValue;
  l.flip = gGlide.lfbOrigin == GR_ORIGIN_LOWER_LEFT;
  l.pipeline = gGlide.lfbPipeline;
  l.aux = gGlide.lfbBuffer == GR_BUFFER_AUXBUFFER;
  l.writeMode = gGlide.lfbWriteMode;
  if (!gGlide.resolved) glideDrawResolve();
  gCur->clean = lfbRestoresStage(&gGlide.d, &l);
  gCur->cleanFlip = l.flip;
  gCur->cleanLo = l.rowLo;
  gCur->cleanHi = l.rowHi;
  gCur->cleanValue = l.sentinel;
  if (glideRecording()) {
    glideRecordLfb(&l);
    gCur->recorded = true;
    gCur->recordedAt = gGlideFlushCount;
  } else {
    glideLfbRun(&gGlide.d, &l, &kGlideAllRows);
  }
  return FXTRUE;
}

namespace {

#if defined(__x86_64__)
// 1 when the processor runs the AVX2 loop, 0 when not (or RETRACE_NO_AVX2 is
// set, to test the other loops on such a processor), -1 before the first look.
int gLfbAvx2 = -1;

bool lfbHaveAvx2(void) {
  if (gLfbAvx2 < 0) gLfbAvx2 = __builtin_cpu_supports("avx2") && !getenv("RETRACE_NO_AVX2") ? 1 : 0;
  return gLfbAvx2 != 0;
}

#define LFB_AVX2 __attribute__((target("avx2")))
LFB_AVX2 inline __m256i lfbWiden5x16(__m256i f) { return _mm256_or_si256(_mm256_slli_epi16(f, 3), _mm256_srli_epi16(f, 2)); }
LFB_AVX2 inline __m256i lfbWiden6x16(__m256i f) { return _mm256_or_si256(_mm256_slli_epi16(f, 2), _mm256_srli_epi16(f, 4)); }
LFB_AVX2 inline __m256i lfbDither5x16(__m256i v, __m256i d) {
  const __m256i c = _mm256_srli_epi16(_mm256_add_epi16(_mm256_sub_epi16(_mm256_add_epi16(v, v), _mm256_srli_epi16(v, 4)),
                                                       _mm256_add_epi16(_mm256_srli_epi16(v, 7), d)),
                                      4);
  const __m256i t = _mm256_srli_epi16(v, 3);
  return _mm256_blendv_epi8(c, t, _mm256_cmpeq_epi16(lfbWiden5x16(t), v));
}
LFB_AVX2 inline __m256i lfbDither6x16(__m256i v, __m256i d) {
  const __m256i c = _mm256_srli_epi16(_mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(v, 2), _mm256_srli_epi16(v, 4)),
                                                       _mm256_add_epi16(_mm256_srli_epi16(v, 6), d)),
                                      4);
  const __m256i t = _mm256_srli_epi16(v, 2);
  return _mm256_blendv_epi8(c, t, _mm256_cmpeq_epi16(lfbWiden6x16(t), v));
}

// Sixteen pixels at a time from column x: the maths of the eight-lane loop in
// glideLfbRun. dither gives the matrix value of each column (periodic: of
// column x & 3 onwards). Returns the first column it left to the caller.
template <int Mode>
LFB_AVX2 int lfbRowAvx2(bool keyed, bool noDither, FxU32 key, int wa, int wd, const FxU16* st, const FxU16* sh,
                        FxU16 sv, FxU16* row, const short* dither, bool periodic, int x, int x1) {
  const __m256i m5 = _mm256_set1_epi16(31), m6 = _mm256_set1_epi16(63), top = _mm256_set1_epi16(255);
  const __m256i kr = _mm256_set1_epi16((short)((key >> 16) & 0xFF)), kg = _mm256_set1_epi16((short)((key >> 8) & 0xFF)),
                kb = _mm256_set1_epi16((short)(key & 0xFF));
  const __m256i vwa = _mm256_set1_epi16((short)wa), vwd = _mm256_set1_epi16((short)wd);
  const __m256i vsent = _mm256_set1_epi16((short)sv), ones = _mm256_set1_epi16(-1);
  for (; x + 16 <= x1; x += 16) {
    const __m256i v = _mm256_loadu_si256((const __m256i*)(st + x));
    const __m256i was = sh ? _mm256_loadu_si256((const __m256i*)(sh + x)) : vsent;
    __m256i write = _mm256_xor_si256(_mm256_cmpeq_epi16(v, was), ones);
    if (_mm256_testz_si256(write, write)) continue;
    const __m256i old = _mm256_loadu_si256((const __m256i*)(row + x));
    __m256i r = lfbWiden5x16(_mm256_srli_epi16(v, 11));
    __m256i g = lfbWiden6x16(_mm256_and_si256(_mm256_srli_epi16(v, 5), m6));
    __m256i b = lfbWiden5x16(_mm256_and_si256(v, m5));
    if (keyed) {
      const __m256i same = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi16(r, kr), _mm256_cmpeq_epi16(g, kg)),
                                            _mm256_cmpeq_epi16(b, kb));
      write = _mm256_andnot_si256(same, write);
      if (_mm256_testz_si256(write, write)) continue;  // the cards' black surround
    }
    // Adding black leaves the buffer as it was (a 565 value comes back
    // through the dither unchanged).
    if (Mode == kLfbAdditive && _mm256_testz_si256(v, v)) continue;
    if (Mode != kLfbOff) {
      const __m256i dr = lfbWiden5x16(_mm256_srli_epi16(old, 11));
      const __m256i dg = lfbWiden6x16(_mm256_and_si256(_mm256_srli_epi16(old, 5), m6));
      const __m256i db = lfbWiden5x16(_mm256_and_si256(old, m5));
      if (Mode == kLfbTranslucent) {
        // wa + wd = 257: the sum stays within 16 bits
        r = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(r, vwa), _mm256_mullo_epi16(dr, vwd)), 8);
        g = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(g, vwa), _mm256_mullo_epi16(dg, vwd)), 8);
        b = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(b, vwa), _mm256_mullo_epi16(db, vwd)), 8);
      } else {
        r = _mm256_min_epi16(_mm256_add_epi16(r, dr), top);
        g = _mm256_min_epi16(_mm256_add_epi16(g, dg), top);
        b = _mm256_min_epi16(_mm256_add_epi16(b, db), top);
      }
    }
    __m256i out;
    if (noDither) {
      out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_srli_epi16(r, 3), 11),
                                            _mm256_slli_epi16(_mm256_srli_epi16(g, 2), 5)),
                            _mm256_srli_epi16(b, 3));
    } else {
      const __m256i dm = _mm256_loadu_si256((const __m256i*)(periodic ? dither + (x & 3) : dither + x));
      out = _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(lfbDither5x16(r, dm), 11),
                                            _mm256_slli_epi16(lfbDither6x16(g, dm), 5)),
                            lfbDither5x16(b, dm));
    }
    _mm256_storeu_si256((__m256i*)(row + x), _mm256_blendv_epi8(old, out, write));
  }
  return x;
}
#endif

// Above scale 1: whether stage row st holds a write in screen columns
// x0 .. x1 - 1 (sentinels in sh, or sv everywhere). A row without one leaves
// its n device rows as they are, so they need neither widening nor a pass.
bool lfbStageWritten(const FxU16* st, const FxU16* sh, FxU16 sv, int x0, int x1) {
  int x = x0;
#if defined(__SSE2__)
  const __m128i vsent = _mm_set1_epi16((short)sv);
  __m128i diff = _mm_setzero_si128();
  for (; x + 8 <= x1; x += 8) {
    const __m128i v = _mm_loadu_si128((const __m128i*)(st + x));
    const __m128i was = sh ? _mm_loadu_si128((const __m128i*)(sh + x)) : vsent;
    diff = _mm_or_si128(diff, _mm_xor_si128(v, was));
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi16(diff, _mm_setzero_si128())) != 0xFFFF) return true;
#endif
  for (; x < x1; x++)
    if (st[x] != (sh ? sh[x] : sv)) return true;
  return false;
}

// Each of the 640 pixels of src repeated n times into dst.
void lfbWidenRow(const FxU16* __restrict src, FxU16* __restrict dst, int n) {
  int x = 0;
#if defined(__SSE2__)
  if (n == 2) {
    for (; x + 8 <= GLIDE_WIDTH; x += 8) {
      const __m128i v = _mm_loadu_si128((const __m128i*)(src + x));
      _mm_storeu_si128((__m128i*)(dst + 2 * x), _mm_unpacklo_epi16(v, v));
      _mm_storeu_si128((__m128i*)(dst + 2 * x + 8), _mm_unpackhi_epi16(v, v));
    }
  } else if (n == 4) {
    for (; x + 8 <= GLIDE_WIDTH; x += 8) {
      const __m128i v = _mm_loadu_si128((const __m128i*)(src + x));
      const __m128i lo = _mm_unpacklo_epi16(v, v), hi = _mm_unpackhi_epi16(v, v);
      _mm_storeu_si128((__m128i*)(dst + 4 * x), _mm_unpacklo_epi32(lo, lo));
      _mm_storeu_si128((__m128i*)(dst + 4 * x + 8), _mm_unpackhi_epi32(lo, lo));
      _mm_storeu_si128((__m128i*)(dst + 4 * x + 16), _mm_unpacklo_epi32(hi, hi));
      _mm_storeu_si128((__m128i*)(dst + 4 * x + 24), _mm_unpackhi_epi32(hi, hi));
    }
  }
#endif
  for (; x < GLIDE_WIDTH; x++)
    for (int k = 0; k < n; k++) dst[x * n + k] = src[x];
}

// Blending off: each written pixel stored as it is (row never overlaps the
// stage or the sentinels, which lets the loops vectorise).
void lfbStoreWritten(FxU16* __restrict row, const FxU16* __restrict st, const FxU16* __restrict sh, int x0, int x1) {
  for (int x = x0; x < x1; x++) row[x] = st[x] != sh[x] ? st[x] : row[x];
}
void lfbStoreUnlike(FxU16* __restrict row, const FxU16* __restrict st, FxU16 sv, int x0, int x1) {
  for (int x = x0; x < x1; x++) row[x] = st[x] != sv ? st[x] : row[x];
}

}  // namespace

void glideLfbRun(const GlideDraw* d, const GlideLfbCmd* l, const GlideRows* rows) {
  FxU16* dst = l->dst;
  const GlideState* s = &d->st;
  const int n = l->scale, width = GLIDE_WIDTH * n;
  int x0 = 0, x1 = width, y0 = 0, y1 = GLIDE_HEIGHT * n;
  if (l->pipeline) {
    x0 = d->clipX0;
    x1 = d->clipX1;
    y0 = d->clipY0;
    y1 = d->clipY1;
    if (!s->colorMaskRgb) return;
  }
  if (y0 < l->rowLo * n) y0 = l->rowLo * n;
  if (y1 > l->rowHi * n) y1 = l->rowHi * n;
  if (y0 >= y1) return;
  // The states the show writes pictures under get a loop of their own; it
  // computes what glideBlendDither computes for them.
  const GlideLfbMode mode = lfbModeFor(d, l);
  const bool restore = lfbRestoresStage(d, l);
  // Locals, not the device's fields: the stores into the colour buffer could
  // otherwise alias them and force a reload on every pixel.
  const bool keyed = l->pipeline && s->chromakeyMode != 0;
  const FxU32 key = d->chromaRgb;
  const bool noDither = d->ditherOff;
  const int a = s->lfbConstantAlpha, wa = a + 1, wd = 256 - a;
  const bool constant = l->shadow == nullptr && !l->inPlace;
  GlideLfbWeights weights;
  if (mode == kLfbTranslucent || mode == kLfbAdditive) {
    const int ws = mode == kLfbTranslucent ? wa : 1, wb = mode == kLfbTranslucent ? wd : 1;
    for (int i = 0; i < 32; i++) {
      weights.s5[i] = (FxU16)(gExpand5[i] * ws);
      weights.d5[i] = (FxU16)(gExpand5[i] * wb);
    }
    for (int i = 0; i < 64; i++) {
      weights.s6[i] = (FxU16)(gExpand6[i] * ws);
      weights.d6[i] = (FxU16)(gExpand6[i] * wb);
    }
  }
  glideForRows(rows, y0, y1 - 1, [&](int ya, int yb) {
  // Above scale 1, a stage row and its sentinels widened to the device row:
  // each pixel repeated across its block.
  FxU16 wideStage[GLIDE_WIDTH * GLIDE_MAX_SCALE], wideShadow[GLIDE_WIDTH * GLIDE_MAX_SCALE];
  int widened = -1;  // the stage row they hold
  bool written = false;  // that row holds a write
  if (n == 1 && mode != kLfbGeneral && !(mode == kLfbOff && !keyed) && glideLfbHaveAvx512()) {
    // Every row in one call: the loop's set-up is made once.
    const int sy = l->flip ? GLIDE_HEIGHT - 1 - ya : ya;
    FxU16* row = dst + (size_t)ya * width;
    const FxU16* sh = l->inPlace ? row : l->shadow ? l->shadow + sy * GLIDE_WIDTH : nullptr;
    const GlideLfbRow r = {l->stage + sy * GLIDE_LFB_STRIDE, sh, l->sentinel, row, ya & 3, nullptr, mode, keyed, key,
                           noDither, &weights, restore};
    const int dir = l->flip ? -1 : 1;
    const GlideLfbSteps next = {yb - ya, dir * GLIDE_LFB_STRIDE, l->inPlace ? width : dir * GLIDE_WIDTH, width};
    glideLfbRowsAvx512(&r, &next, x0, x1);
    return;
  }
  for (int y = ya; y < yb; y++) {
    const int wy = y / n;
    const int sy = l->flip ? GLIDE_HEIGHT - 1 - wy : wy;  // stage row
    const FxU16* st = l->stage + sy * GLIDE_LFB_STRIDE;
    FxU16* row = dst + (size_t)y * width;
    // The sentinels of this row: in the shadow, in the buffer itself, or one value.
    const FxU16* sh = l->inPlace ? row : l->shadow ? l->shadow + sy * GLIDE_WIDTH : nullptr;
    const FxU16 sv = l->sentinel;
    if (n > 1) {
      if (widened != sy) {
        // x0 and x1 are whole blocks there (the clip window is in screen pixels).
        written = l->inPlace || lfbStageWritten(st, sh, sv, x0 / n, x1 / n);
        if (written) {
          lfbWidenRow(st, wideStage, n);
          if (sh) lfbWidenRow(sh, wideShadow, n);
        }
        widened = sy;
      }
      if (!written) continue;
      st = wideStage;
      sh = l->shadow ? wideShadow : nullptr;
    }
    if (mode == kLfbOff && !keyed) {
      // A 565 pixel widened and narrowed again (dithered or not) is itself:
      // with blending off the written pixels are stored as they are.
      if (l->inPlace) {
        memcpy(row + x0, st + x0, (size_t)(x1 - x0) * 2);  // an unwritten pixel is the buffer's own
      } else if (constant) {
        lfbStoreUnlike(row, st, sv, x0, x1);
      } else {
        lfbStoreWritten(row, st, sh, x0, x1);
      }
      continue;
    }
    if (mode != kLfbGeneral) {
      const int base = (wy & 3) << 2;
      int x = x0;
      if (glideLfbHaveAvx512()) {
        const GlideLfbRow r = {st, sh, sv, row, wy & 3, n == 1 ? nullptr : gLfbWideDither[wy & 3], mode, keyed, key,
                               noDither, &weights, false};
        glideLfbRowAvx512(&r, x0, x1);
        continue;
      }
#if defined(__x86_64__)
      if (lfbHaveAvx2()) {
        const short* dither = n == 1 ? kLfbDither[y & 3] : gLfbWideDither[wy & 3];
        if (mode == kLfbTranslucent)
          x = lfbRowAvx2<kLfbTranslucent>(keyed, noDither, key, wa, wd, st, sh, sv, row, dither, n == 1, x, x1);
        else if (mode == kLfbAdditive)
          x = lfbRowAvx2<kLfbAdditive>(keyed, noDither, key, wa, wd, st, sh, sv, row, dither, n == 1, x, x1);
        else
          x = lfbRowAvx2<kLfbOff>(keyed, noDither, key, wa, wd, st, sh, sv, row, dither, n == 1, x, x1);
      }
#endif
#if defined(__SSE2__)
      // Eight pixels at a time, one component per vector: the same maths as
      // the loop below.
      const __m128i m5 = _mm_set1_epi16(31), m6 = _mm_set1_epi16(63), top = _mm_set1_epi16(255);
      const __m128i kr = _mm_set1_epi16((short)((key >> 16) & 0xFF)), kg = _mm_set1_epi16((short)((key >> 8) & 0xFF)),
                    kb = _mm_set1_epi16((short)(key & 0xFF));
      const __m128i vwa = _mm_set1_epi16((short)wa), vwd = _mm_set1_epi16((short)wd);
      const __m128i vsent = _mm_set1_epi16((short)sv);
      for (; x + 8 <= x1; x += 8) {
        const __m128i v = _mm_loadu_si128((const __m128i*)(st + x));
        const __m128i was = sh ? _mm_loadu_si128((const __m128i*)(sh + x)) : vsent;
        __m128i write = _mm_xor_si128(_mm_cmpeq_epi16(v, was), _mm_set1_epi16(-1));
        if (_mm_movemask_epi8(write) == 0) continue;
        const __m128i old = _mm_loadu_si128((const __m128i*)(row + x));
        __m128i c[3] = {lfbWiden5(_mm_srli_epi16(v, 11)), lfbWiden6(_mm_and_si128(_mm_srli_epi16(v, 5), m6)),
                        lfbWiden5(_mm_and_si128(v, m5))};
        if (keyed) {
          const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi16(c[0], kr), _mm_cmpeq_epi16(c[1], kg)),
                                             _mm_cmpeq_epi16(c[2], kb));
          write = _mm_andnot_si128(same, write);
        }
        if (mode != kLfbOff) {
          const __m128i dd[3] = {lfbWiden5(_mm_srli_epi16(old, 11)), lfbWiden6(_mm_and_si128(_mm_srli_epi16(old, 5), m6)),
                                 lfbWiden5(_mm_and_si128(old, m5))};
          for (int k = 0; k < 3; k++) {
            c[k] = mode == kLfbTranslucent
                       ? _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(c[k], vwa), _mm_mullo_epi16(dd[k], vwd)), 8)
                       : _mm_min_epi16(_mm_add_epi16(c[k], dd[k]), top);
          }
        }
        __m128i out;
        if (noDither) {
          out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(_mm_srli_epi16(c[0], 3), 11),
                                          _mm_slli_epi16(_mm_srli_epi16(c[1], 2), 5)),
                             _mm_srli_epi16(c[2], 3));
        } else {
          const __m128i dm = _mm_loadu_si128(
              (const __m128i*)(n == 1 ? kLfbDither[y & 3] + (x & 3) : gLfbWideDither[wy & 3] + x));
          out = _mm_or_si128(_mm_or_si128(_mm_slli_epi16(lfbDither5(c[0], dm), 11), _mm_slli_epi16(lfbDither6(c[1], dm), 5)),
                             lfbDither5(c[2], dm));
        }
        _mm_storeu_si128((__m128i*)(row + x), _mm_or_si128(_mm_and_si128(write, out), _mm_andnot_si128(write, old)));
      }
#endif
      for (; x < x1; x++) {
        const FxU16 v = st[x];
        if (v == (sh ? sh[x] : sv)) continue;
        int r = gExpand5[v >> 11], g = gExpand6[(v >> 5) & 63], b = gExpand5[v & 31];
        if (keyed && ((FxU32)r << 16 | (FxU32)g << 8 | (FxU32)b) == key) continue;
        if (mode != kLfbOff) {
          const FxU16 dp = row[x];
          const int dr = gExpand5[dp >> 11], dg = gExpand6[(dp >> 5) & 63], db = gExpand5[dp & 31];
          if (mode == kLfbTranslucent) {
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
          const int k = base | ((x / n) & 3);
          row[x] = (FxU16)(gDitherR[k][r] | gDitherG[k][g] | gDitherB[k][b]);
        }
      }
      continue;
    }
    for (int x = x0; x < x1; x++) {
      const FxU16 v = st[x];
      if (v == (sh ? sh[x] : sv)) continue;
      if (!l->pipeline) {
        row[x] = l->aux ? v : to565(l->writeMode, v);
        continue;
      }
      FxU32 rgb;
      int alpha;
      decodeWrite(l->writeMode, v, &rgb, &alpha);
      if (s->chromakeyMode && rgb == d->chromaRgb) continue;
      row[x] = glideBlendDitherWith(d, x / n, wy, rgb, alpha >= 0 ? alpha : s->lfbConstantAlpha, row[x]);
    }
  }
  });
}
