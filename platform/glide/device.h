// The board's private state: render state, buffers, texture memory and the
// values derived from the state that the rasteriser reads on every pixel.
#pragma once

#include <cstdint>
#include <cstring>

#include "glide.h"

// Interpolated parameters, in the order the rasteriser keeps them.
enum { kParR, kParG, kParB, kParA, kParOow, kParSow, kParTow, kParZ, kParCount };

// A decoded texture level: ARGB8888 texels (a << 24 | r << 16 | g << 8 | b).
struct GlideTexture {
  const FxU32* texels;  // width * height
  int width, height;    // powers of two
  int widthLog2, heightLog2;
  float sScale, tScale;  // texel units per unit of s and t (width / 256, height / 256)
  // Per texel row, the columns litLo .. litHi hold every texel whose colour is
  // not black (none when litLo > litHi; rows past the height unused). Spans
  // that add to the frame pass over the black parts without reading them.
  int16_t litLo[256], litHi[256];
};

struct GlideSpan;
typedef void (*GlideSpanFn)(const GlideSpan* s);

// What drawing reads of the state: the state as the calls set it, the values
// derived from it, and what it resolves to (texture, span routine, target).
// The device keeps the live one; every recorded command refers to a copy
// taken when it was recorded, so that worker threads never read the live state.
struct GlideDraw {
  GlideState st;
  FxU32 constantArgb;  // constant colour as 0xAARRGGBB
  FxU32 chromaRgb;     // key colour as 0x00RRGGBB
  int clipX0, clipY0, clipX1, clipY1;  // half-open, device pixels within the screen; empty when x0 >= x1
  bool needTexture;    // some combine input reads the texture unit
  bool ditherOff;      // the 4x4 dither is on unless the host turns it off
  // Resolved before a primitive is drawn (glideDrawResolve).
  const GlideTexture* tex;  // decoded source texture, never null once resolved
  GlideSpanFn span;         // the span routine for this state
  FxU16* colour;            // the back buffer
};

struct GlideDevice {
  GlideDraw d;  // the live state
  bool resolved;  // d.tex, d.span and d.colour follow d.st
  FxU32 stateSerial;  // counts resolutions: a recorded copy of d is current while it holds
  GrColorFormat_t colorFormat;
  bool open;

  // Where each vertex parameter lies in the caller's vertex, -1 when not registered.
  int offXY, offZ, offQ, offA, offRGB, offST0;

  // The buffers hold scale x scale device pixels for each pixel of the
  // show's 640x480 screen: width x height, rows of width.
  int scale;           // 1..GLIDE_MAX_SCALE
  int width, height;   // GLIDE_WIDTH * scale, GLIDE_HEIGHT * scale
  bool thinLines;      // lines one device pixel wide at every scale
  FxU16* colour[2];
  int front;  // index of the front buffer; the other one is the back buffer
  FxU16* depth;

  FxU8 tmu[GLIDE_TMU_MEMORY];
  FxU32 palette[256];     // downloaded palette, 0xAARRGGBB
  GuNccTable ncc;         // downloaded narrow-channel table
  FxU32 tmuGeneration;    // bumped by every download, so decoded textures know they are stale

  // LFB lock
  bool lfbLocked;
  GrLock_t lfbType;
  GrBuffer_t lfbBuffer;
  GrLfbWriteMode_t lfbWriteMode;
  GrOriginLocation_t lfbOrigin;
  bool lfbPipeline;

  bool noBoard;
  GlideSwapHook swapHook;
  void* swapUser;
  bool swapEarly;  // the hook reads the front through glideFrontCopy: no wait for the frame
  GlideDrawHook drawHook;
  void* drawUser;
};

// The one board. Its buffers are on the heap, 1.8 MiB at scale 1.
extern GlideDevice gGlide;

// Recomputes the derived values after a state change.
void glideDerive(void);
// Marks the resolved values stale (texture, span routine or target changed).
inline void glideStateChanged(void) { gGlide.resolved = false; }
// Resolves the live state's texture, span routine and target.
void glideDrawResolve(void);

inline FxU16* glideBack(void) { return gGlide.colour[gGlide.front ^ 1]; }

// ---- Commands (stream.cpp) ----
// With one thread every call draws at once. With more, drawing calls are
// recorded and run at the next flush, tile by tile of 16 rows (32 with two
// threads, where fewer tiles repeat less set-up and still share out evenly):
// each tile's commands by one thread, in call order, so every pixel is what
// one thread draws. The run functions draw the rows of every count-th tile
// from first.
constexpr int kGlideTileShift = 4;  // the smallest tiles, 1 << 4 rows
struct GlideRows {
  int first, count;  // this worker's first tile and the number of workers
  int shift;         // tiles of 1 << shift rows
};
extern const GlideRows kGlideAllRows;  // every row: the single-thread path

// True when some owned row lies within lo..hi.
inline bool glideRowsTouch(const GlideRows* r, int lo, int hi) {
  if (r->count == 1) return lo <= hi;
  int t = lo >> r->shift;
  t += ((r->first - t) % r->count + r->count) % r->count;
  return (t << r->shift) <= hi;
}

// Calls fn(y0, y1) for each run of owned rows within lo..hi (inclusive, y1 exclusive).
template <typename Fn>
inline void glideForRows(const GlideRows* r, int lo, int hi, Fn fn) {
  if (lo > hi) return;
  if (r->count == 1) {
    fn(lo, hi + 1);
    return;
  }
  int t = lo >> r->shift;
  t += ((r->first - t) % r->count + r->count) % r->count;
  for (; (t << r->shift) <= hi; t += r->count) {
    const int a = t << r->shift, b = a + (1 << r->shift) - 1;
    fn(a > lo ? a : lo, (b < hi ? b : hi) + 1);
  }
}

struct GlideTriangleCmd {
  int32_t X[3], Y[3];  // 12.4, in drawing order (clockwise on screen)
  int rowLo, rowHi;    // rows covered, inside the clip window
  float p[3][kParCount];
  FxU8 varies;         // bit k: parameter k is registered in the layout
};
struct GlideLineCmd {
  int32_t X[2], Y[2];
  int rowLo, rowHi;  // rows it may cover
  int thick;         // device pixels across the line
  float p[2][kParCount];
};
struct GlideClearCmd {
  FxU32 argb;
  FxU16 depth;
};
struct GlideLfbCmd {
  const FxU16* stage;   // rows of GLIDE_LFB_STRIDE
  const FxU16* shadow;  // the sentinels the stage held at lock time, rows of GLIDE_WIDTH, or null
  int scale;            // device pixels per stage pixel, each way
  int rowLo, rowHi;     // the screen rows the stage holds sentinels for
  bool inPlace;         // no shadow: the sentinels are the pixels still in dst
  FxU16 sentinel;       // no shadow and not in place: every pixel's sentinel
  FxU16* dst;
  bool flip, pipeline, aux;
  GrLfbWriteMode_t writeMode;
};
// Fills a lock's stage with the sentinels that follow from the buffer as the
// commands before leave it: each tile's rows by the thread that drew them.
// Above scale 1 a screen row is read through the top-left device pixel of
// each block, by the thread that owns the block's top device row.
struct GlideLfbFillCmd {
  const FxU16* src;  // the locked buffer, rows of GLIDE_WIDTH * scale
  FxU16* stage;      // rows of GLIDE_LFB_STRIDE
  FxU16* shadow;     // rows of GLIDE_WIDTH, also filled, or null
  int rowLo, rowHi;  // screen rows, inclusive
  int scale;         // device pixels per screen pixel, each way
  bool flip;         // stage row y holds screen row GLIDE_HEIGHT - 1 - y
};
void glideLfbFillRun(const GlideLfbFillCmd* f, const GlideRows* rows);
void glideRecordLfbFill(const GlideLfbFillCmd* f);
// Keeps the locked buffer's pixels before a draw changes them, where they
// are the lock's sentinels (lfb.cpp).
void glideLfbKeepShadow(void);

// The single-thread path draws with these at once; workers run them from the stream.
void glideTriangleRun(const GlideDraw* d, const GlideTriangleCmd* t, const GlideRows* rows);
void glideLineRun(const GlideDraw* d, const GlideLineCmd* l, const GlideRows* rows);
void glideClearRun(const GlideDraw* d, const GlideClearCmd* c, const GlideRows* rows);
void glideLfbRun(const GlideDraw* d, const GlideLfbCmd* l, const GlideRows* rows);

// True when calls are recorded for workers (more than one thread).
bool glideRecording(void);
// Records a command against a copy of the live (resolved) state. A triangle
// is recorded as a slot covering rows rowLo..rowHi that the caller fills.
GlideTriangleCmd* glideRecordTriangle(int rowLo, int rowHi);
void glideRecordLine(const GlideLineCmd* l);
void glideRecordClear(const GlideClearCmd* c);
void glideRecordLfb(const GlideLfbCmd* l);
// Runs every recorded command and waits for them: before anything reads or
// replaces what they draw with (pixels, textures the stream refers to).
void glideFlush(void);
// True while a command recorded, or handed over and still drawing, may write
// buffer b (a colour buffer or the depth buffer): b does not yet hold what
// the calls so far leave in it. False: b may be read at once, without a flush.
bool glideBufferPending(const FxU16* b);
// Hands the recorded commands to the workers without waiting for them (at a
// swap); the stream handed over before is finished first.
void glideHandOver(void);
// Counts hand-overs: a decoded texture marked with the current count or the
// one before may be referred to by a stream not yet drawn and must not be
// replaced before a flush.
extern FxU32 gGlideFlushCount;

// Pixel pipeline (pixel.cpp)
extern FxU16 gDitherR[16][256];  // red already shifted into bits 15..11
extern FxU16 gDitherG[16][256];  // green in bits 10..5
extern FxU16 gDitherB[16][256];  // blue in bits 4..0
extern FxU8 gExpand5[32];        // 5-bit component widened to 8 bits
extern FxU8 gExpand6[64];
void glidePixelTablesInit(void);
FxU32 glideColourToArgb(GrColor_t c);  // from the window's colour format
bool glideDepthCompare(int function, FxU32 incoming, FxU32 stored);

// One fragment through the general pipeline: combine, chroma key, depth,
// blend, dither and store. x and y are on screen and inside the clip window.
struct GlideFragment {
  int r, g, b, a;  // iterated, 0..255
  FxU32 texel;     // ARGB from the texture unit's sampler
  FxU32 depth;     // 16-bit depth value of this pixel
};
void glidePixelGeneral(const GlideDraw* d, int x, int y, const GlideFragment* f);
// The combine stage alone: the pixel's colour (0x00RRGGBB) and alpha; false
// when the chroma key rejects it.
bool glideCombineWith(const GlideDraw* d, const GlideFragment* f, FxU32* rgb, int* alpha);
// The blend and dither stage alone, used by the LFB pipeline: src is 0x00RRGGBB, alpha 0..255.
FxU16 glideBlendDitherWith(const GlideDraw* d, int x, int y, FxU32 srcRgb, int srcAlpha, FxU16 dst);
// The same under the live state (tests).
inline bool glideCombine(const GlideFragment* f, FxU32* rgb, int* alpha) { return glideCombineWith(&gGlide.d, f, rgb, alpha); }
inline FxU16 glideBlendDither(int x, int y, FxU32 srcRgb, int srcAlpha, FxU16 dst) {
  return glideBlendDitherWith(&gGlide.d, x, y, srcRgb, srcAlpha, dst);
}

// Textures (texture.cpp)
const GlideTexture* glideTextureCurrent(void);  // decoded source texture, never null
FxU32 glideSampleGeneral(const GlideState* st, const GlideTexture* t, float s, float t_);  // s, t in 0..256 units
FxU32 glideTexUnitCombine(const GlideState* st, FxU32 texel);  // the texture unit's own combine
void glideTexturesReset(void);

// Rasteriser (raster.cpp)
void glideRasterReset(void);

// The w-buffer's 16-bit floating form: 4 bits of exponent (leading zero bits
// of oow below 1.0) and 12 bits of inverted mantissa. It grows as oow shrinks;
// oow >= 1 saturates to 0, oow below 2^-16 (and zero, negative or NaN) to 0xFFFF.
// Branch-free so that span loops over it vectorise.
inline FxU32 glideFloatBits(float f) {
  FxU32 u;
  memcpy(&u, &f, sizeof u);
  return u;
}
inline FxU16 glideDepthFromOow(float oow) {
  const FxU32 bits = glideFloatBits(oow);
  const int e = (int)((bits >> 23) & 0xFF);
  const int lead = 127 - e;  // 1 for [0.5, 1)
  int v = lead * 4096 - (int)((bits >> 11) & 0xFFF);
  v = e >= 127 ? 0 : v;                               // oow >= 1
  v = (e == 255 && (bits & 0x7FFFFF)) ? 0xFFFF : v;  // NaN: far
  v = lead > 16 ? 0xFFFF : v;                         // below 2^-16, and zero
  v = v > 0xFFFF ? 0xFFFF : v;
  v = (int32_t)bits < 0 ? 0xFFFF : v;                 // negative: behind the eye
  return (FxU16)v;
}
