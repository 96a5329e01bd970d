// Board set-up, render state calls, clears, swaps and the platform calls.
#include <cstdlib>
#include <cstring>

#include "device.h"
#include "span.h"

// Keeps the one board's state and turns each state call into the values that drawing reads. A
// setter stores its raw arguments in gGlide.d.st and calls glideDerive, which recomputes the clip
// window, colours and texture need and marks the resolved part stale; the next draw, such as a
// clear, then calls glideDrawResolve. Clears run at once or are recorded, and glideClearRun does
// the work for the single-thread path. Buffers must exist before a clear: opening, a reset, a
// scale change and the picture getters allocate them. Calls that wipe or replace buffers flush
// recorded commands first.
GlideDevice gGlide;

namespace {

// The state a freshly opened board starts with. The show sets most of it
// itself; the rest is chosen so that its first scene shows what it draws.
void stateDefaults(GlideState* s) {
  // Also sets the fields not listed below, such as the invert flags, to zero.
  memset(s, 0, sizeof *s);
  s->colorFunction = GR_COMBINE_FUNCTION_SCALE_OTHER;
  s->colorFactor = GR_COMBINE_FACTOR_ONE;
  s->colorLocal = GR_COMBINE_LOCAL_ITERATED;
  s->colorOther = GR_COMBINE_OTHER_ITERATED;
  s->alphaFunction = GR_COMBINE_FUNCTION_SCALE_OTHER;
  s->alphaFactor = GR_COMBINE_FACTOR_ONE;
  s->alphaLocal = GR_COMBINE_LOCAL_NONE;
  s->alphaOther = GR_COMBINE_OTHER_CONSTANT;
  s->texRgbFunction = GR_COMBINE_FUNCTION_LOCAL;
  s->texRgbFactor = GR_COMBINE_FACTOR_ZERO;
  s->texAlphaFunction = GR_COMBINE_FUNCTION_LOCAL;
  s->texAlphaFactor = GR_COMBINE_FACTOR_ZERO;
  s->blendRgbSf = GR_BLEND_ONE;
  s->blendRgbDf = GR_BLEND_ZERO;
  s->blendAlphaSf = GR_BLEND_ONE;
  s->blendAlphaDf = GR_BLEND_ZERO;
  s->constantColor = 0xFFFFFFFFu;
  s->depthMode = GR_DEPTHBUFFER_DISABLE;
  s->depthFunction = GR_CMP_LESS;
  s->depthMask = FXTRUE;
  s->colorMaskRgb = FXTRUE;
  s->colorMaskAlpha = FXTRUE;
  s->cullMode = GR_CULL_DISABLE;
  s->chromakeyMode = GR_CHROMAKEY_DISABLE;
  s->chromakeyValue = 0;
  s->clipMinX = 0;
  s->clipMinY = 0;
  // The maxima are inclusive, so 639 and 479 cover the whole screen; glideDerive adds the one.
  s->clipMaxX = GLIDE_WIDTH - 1;
  s->clipMaxY = GLIDE_HEIGHT - 1;
  s->texMinFilter = GR_TEXTUREFILTER_POINT_SAMPLED;
  s->texMagFilter = GR_TEXTUREFILTER_POINT_SAMPLED;
  s->texClampS = GR_TEXTURECLAMP_WRAP;
  s->texClampT = GR_TEXTURECLAMP_WRAP;
  s->texStartAddress = 0;
  s->texInfo.smallLodLog2 = 0;
  s->texInfo.largeLodLog2 = 0;
  s->texInfo.aspectRatioLog2 = 0;
  s->texInfo.format = GR_TEXFMT_RGB_565;
  s->texInfo.data = nullptr;
  s->lfbConstantAlpha = 0xFF;
}

// These factors read the texel even when neither "other" input is the texture, so glideDerive must
// ask for one on their account.
bool usesTexture(int factor) {
  return factor == GR_COMBINE_FACTOR_TEXTURE_ALPHA || factor == GR_COMBINE_FACTOR_TEXTURE_RGB ||
         factor == GR_COMBINE_FACTOR_ONE_MINUS_TEXTURE_ALPHA;
}

// The three functions listed give their result without the "other" input. An unknown value counts
// as using it, which at worst resolves a texture that is not read.
bool functionUsesOther(int fn) {
  return fn != GR_COMBINE_FUNCTION_ZERO && fn != GR_COMBINE_FUNCTION_LOCAL &&
         fn != GR_COMBINE_FUNCTION_LOCAL_ALPHA;
}

// Allocates the buffers for the scale in force (once per scale), all zero.
void buffersEnsure(void) {
  // The scale is zero in the static gGlide until someone sets it.
  if (gGlide.scale < 1) gGlide.scale = 1;
  const int w = GLIDE_WIDTH * gGlide.scale, h = GLIDE_HEIGHT * gGlide.scale;
  // With the size unchanged the old pixels stay, so callers that want black call buffersClear as
  // well.
  if (gGlide.depth && gGlide.width == w && gGlide.height == h) return;
  // Recorded commands hold pointers to these buffers, so glideSetRenderScale flushes before it
  // gets here. On the first call the pointers are null, which free accepts.
  for (FxU16*& c : gGlide.colour) free(c);
  free(gGlide.depth);
  // At scale 4 this is 2560 x 1920 = 4,915,200 pixels, about 9.4 MiB for each of the three
  // buffers.
  const size_t n = (size_t)w * h;
  gGlide.colour[0] = (FxU16*)calloc(n, sizeof(FxU16));
  gGlide.colour[1] = (FxU16*)calloc(n, sizeof(FxU16));
  gGlide.depth = (FxU16*)calloc(n, sizeof(FxU16));
  if (!gGlide.colour[0] || !gGlide.colour[1] || !gGlide.depth) abort();  // a few tens of MiB at most
  gGlide.width = w;
  gGlide.height = h;
}

// Writes the pixels directly, past the recorder, so callers flush first or older commands would
// draw over the zeros.
void buffersClear(void) {
  const size_t bytes = (size_t)gGlide.width * gGlide.height * sizeof(FxU16);
  memset(gGlide.colour[0], 0, bytes);
  memset(gGlide.colour[1], 0, bytes);
  memset(gGlide.depth, 0, bytes);
}

// Puts the render state and vertex layout back to their defaults but leaves the pixels and the
// open flag to the caller. Scale, hooks, the no-board switch and dithering survive, since they lie
// outside d.st.
void boardOpen(void) {
  buffersEnsure();
  static bool tablesReady = false;
  if (!tablesReady) {
    glidePixelTablesInit();
    tablesReady = true;
  }
  stateDefaults(&gGlide.d.st);
  gGlide.colorFormat = GR_COLORFORMAT_RGBA;
  // XY has no unregistered state: it falls back to offset 0, here and in grVertexLayout.
  gGlide.offXY = 0;
  gGlide.offZ = gGlide.offQ = gGlide.offA = gGlide.offRGB = gGlide.offST0 = -1;
  gGlide.front = 0;
  gGlide.lfbLocked = false;
  glideDerive();
}

}  // namespace

// The result depends on the format in force, so derived colours must be recomputed when that
// changes. Under RGBA, 0x11223344 has alpha 0x44 and becomes 0x44112233.
FxU32 glideColourToArgb(GrColor_t c) {
  FxU32 a, r, g, b;
  switch (gGlide.colorFormat) {
    case GR_COLORFORMAT_ABGR:
      a = c >> 24; b = (c >> 16) & 0xFF; g = (c >> 8) & 0xFF; r = c & 0xFF;
      break;
    case GR_COLORFORMAT_RGBA:
      r = c >> 24; g = (c >> 16) & 0xFF; b = (c >> 8) & 0xFF; a = c & 0xFF;
      break;
    case GR_COLORFORMAT_BGRA:
      b = c >> 24; g = (c >> 16) & 0xFF; r = (c >> 8) & 0xFF; a = c & 0xFF;
      break;
    default:  // ARGB
      return c;
  }
  return a << 24 | r << 16 | g << 8 | b;
}

// Runs only when a draw finds the state stale, so a row of state calls costs one resolution. The
// new serial tells the recorder that its last copy of the state is out of date.
void glideDrawResolve(void) {
  GlideDraw* d = &gGlide.d;
  d->colour = glideBack();
  d->span = glideSpanSelect();
  d->tex = d->needTexture ? glideTextureCurrent() : nullptr;
  gGlide.resolved = true;
  gGlide.stateSerial++;
}

// Works everything out from the whole state each time, so setters may come in any order.
void glideDerive(void) {
  glideStateChanged();
  const GlideState* s = &gGlide.d.st;
  gGlide.d.constantArgb = glideColourToArgb(s->constantColor);
  gGlide.d.chromaRgb = glideColourToArgb(s->chromakeyValue) & 0xFFFFFF;
  // The window in screen pixels, then each screen pixel's block of device pixels.
  const int n = gGlide.scale;
  // The values are unsigned, so a negative argument arrives as a huge one and is held to the
  // screen edge.
  int x0 = (int)(s->clipMinX < GLIDE_WIDTH ? s->clipMinX : GLIDE_WIDTH) * n;
  int y0 = (int)(s->clipMinY < GLIDE_HEIGHT ? s->clipMinY : GLIDE_HEIGHT) * n;
  // Compared before the one is added, so 0xFFFFFFFF cannot wrap to 0. At scale 2 a window of
  // 10..19 becomes 20..40, end exclusive: twenty device columns.
  int x1 = (int)(s->clipMaxX < GLIDE_WIDTH ? s->clipMaxX + 1 : GLIDE_WIDTH) * n;
  int y1 = (int)(s->clipMaxY < GLIDE_HEIGHT ? s->clipMaxY + 1 : GLIDE_HEIGHT) * n;
  gGlide.d.clipX0 = x0;
  gGlide.d.clipY0 = y0;
  // An inverted window collapses to an empty one: minimum 100 and maximum 50 at scale 1 give
  // 100..100, so the width is never negative.
  gGlide.d.clipX1 = x1 > x0 ? x1 : x0;
  gGlide.d.clipY1 = y1 > y0 ? y1 : y0;
  bool colourOther = functionUsesOther(s->colorFunction);
  bool alphaOther = functionUsesOther(s->alphaFunction);
  // The chroma key tests the "other" colour, so it needs the texture even when the combine
  // function ignores that input.
  gGlide.d.needTexture = (colourOther && s->colorOther == GR_COMBINE_OTHER_TEXTURE) ||
                       (alphaOther && s->alphaOther == GR_COMBINE_OTHER_TEXTURE) ||
                       (s->chromakeyMode && s->colorOther == GR_COMBINE_OTHER_TEXTURE) ||
                       usesTexture(s->colorFactor) || usesTexture(s->alphaFactor);
}

// ---- start and end ----

FxU32 grGet(FxU32 pname, FxU32 plength, FxI32* params) {
  if (!params || plength < 4) return 0;
  switch (pname) {
    case GR_NUM_BOARDS:
      // Nothing is written to params here; the caller learns it from the zero return.
      if (gGlide.noBoard) return 0;
      params[0] = 1;
      return 4;
    default:
      return 0;
  }
}

void grGlideInit(void) { boardOpen(); }
void grGlideShutdown(void) { gGlide.open = false; }
void grSstSelect(int whichSst) {}
void grCoordinateSpace(GrCoordinateSpaceMode_t mode) {}

GrContext_t grSstWinOpen(FxU32 hWnd, GrScreenResolution_t resolution, GrScreenRefresh_t refresh,
                         GrColorFormat_t format, GrOriginLocation_t origin, int nColBuffers,
                         int nAuxBuffers) {
  if (gGlide.noBoard) return 0;
  // Commands still recorded must finish before the buffers are cleared below.
  glideFlush();
  boardOpen();
  gGlide.colorFormat = format >= GR_COLORFORMAT_ARGB && format <= GR_COLORFORMAT_BGRA ? format
                                                                                      : GR_COLORFORMAT_ARGB;
  // boardOpen derived the colours under RGBA, so they are worked out again for the format just
  // chosen.
  glideDerive();
  buffersClear();
  gGlide.open = true;
  return 1;
}

FxBool grSstWinClose(GrContext_t context) {
  gGlide.open = false;
  return FXTRUE;
}

// Touches only the layout, not the render state, so nothing needs deriving. An offset of 68 counts
// as not registered.
void grVertexLayout(FxU32 param, FxI32 offset, FxU32 mode) {
  // Offsets past a 64-byte vertex are not something a caller means; ignore them.
  int off = (mode == GR_PARAM_ENABLE && offset >= 0 && offset <= 64) ? offset : -1;
  switch (param) {
    case GR_PARAM_XY: gGlide.offXY = off < 0 ? 0 : off; break;
    case GR_PARAM_Z: gGlide.offZ = off; break;
    case GR_PARAM_Q: gGlide.offQ = off; break;
    case GR_PARAM_A: gGlide.offA = off; break;
    case GR_PARAM_RGB: gGlide.offRGB = off; break;
    case GR_PARAM_ST0: gGlide.offST0 = off; break;
    default: break;  // W, packed colour, TMU 1 and per-unit q are not iterated by this board
  }
}

// ---- state ----

void grColorCombine(GrCombineFunction_t function, GrCombineFactor_t factor, GrCombineLocal_t local,
                    GrCombineOther_t other, FxBool invert) {
  // Edits the live state only; recorded commands refer to their own copies, so neither this nor
  // the setters below need a flush.
  GlideState* s = &gGlide.d.st;
  s->colorFunction = function;
  s->colorFactor = factor;
  s->colorLocal = local;
  s->colorOther = other;
  s->colorInvert = invert ? 1 : 0;
  glideDerive();
}

void grAlphaCombine(GrCombineFunction_t function, GrCombineFactor_t factor, GrCombineLocal_t local,
                    GrCombineOther_t other, FxBool invert) {
  GlideState* s = &gGlide.d.st;
  s->alphaFunction = function;
  s->alphaFactor = factor;
  s->alphaLocal = local;
  s->alphaOther = other;
  s->alphaInvert = invert ? 1 : 0;
  glideDerive();
}

void grAlphaBlendFunction(GrAlphaBlendFnc_t rgbSf, GrAlphaBlendFnc_t rgbDf, GrAlphaBlendFnc_t alphaSf,
                          GrAlphaBlendFnc_t alphaDf) {
  GlideState* s = &gGlide.d.st;
  s->blendRgbSf = rgbSf;
  s->blendRgbDf = rgbDf;
  s->blendAlphaSf = alphaSf;
  s->blendAlphaDf = alphaDf;
  glideDerive();
}

void grConstantColorValue(GrColor_t value) {
  gGlide.d.st.constantColor = value;
  glideDerive();
}

void grDepthBufferMode(GrDepthBufferMode_t mode) {
  gGlide.d.st.depthMode = mode;
  glideDerive();
}

void grDepthBufferFunction(GrCmpFnc_t function) {
  // Keeps the value within the eight compare functions; 9, for instance, becomes 1, GR_CMP_LESS.
  gGlide.d.st.depthFunction = function & 7;
  glideDerive();
}

void grDepthMask(FxBool enable) {
  gGlide.d.st.depthMask = enable ? 1 : 0;
  glideDerive();
}

void grColorMask(FxBool rgb, FxBool alpha) {
  gGlide.d.st.colorMaskRgb = rgb ? 1 : 0;
  gGlide.d.st.colorMaskAlpha = alpha ? 1 : 0;
  glideDerive();
}

void grCullMode(GrCullMode_t mode) {
  gGlide.d.st.cullMode = mode;
  glideDerive();
}

void grChromakeyMode(GrChromakeyMode_t mode) {
  gGlide.d.st.chromakeyMode = mode ? 1 : 0;
  glideDerive();
}

void grChromakeyValue(GrColor_t value) {
  gGlide.d.st.chromakeyValue = value;
  glideDerive();
}

void grDisableAllEffects(void) {
  // Combine units, write masks and clip window stay as they are, so a later clear still writes
  // depth if the mask allows it.
  GlideState* s = &gGlide.d.st;
  s->blendRgbSf = GR_BLEND_ONE;
  s->blendRgbDf = GR_BLEND_ZERO;
  s->blendAlphaSf = GR_BLEND_ONE;
  s->blendAlphaDf = GR_BLEND_ZERO;
  s->chromakeyMode = GR_CHROMAKEY_DISABLE;
  s->depthMode = GR_DEPTHBUFFER_DISABLE;
  glideDerive();
}

void grClipWindow(FxU32 minx, FxU32 miny, FxU32 maxx, FxU32 maxy) {
  GlideState* s = &gGlide.d.st;
  // Stored as given, so glideGetState returns the caller's numbers; glideDerive does the clamping.
  s->clipMinX = minx;
  s->clipMinY = miny;
  s->clipMaxX = maxx;
  s->clipMaxY = maxy;
  glideDerive();
}

void grLfbConstantAlpha(GrAlpha_t alpha) {
  gGlide.d.st.lfbConstantAlpha = alpha;
  // No derived value depends on this alpha, but the state must still be marked stale so that later
  // commands get a fresh copy.
  glideStateChanged();
}

// ---- buffers ----

void grBufferClear(GrColor_t color, GrAlpha_t alpha, FxU32 depth) {
  if (gGlide.d.clipX0 >= gGlide.d.clipX1 || gGlide.d.clipY0 >= gGlide.d.clipY1) return;
  // Must come before the clear, while the locked buffer still holds its old pixels.
  if (gGlide.lfbLocked) glideLfbKeepShadow();
  if (!gGlide.resolved) glideDrawResolve();
  // The alpha argument is not used, and depth keeps its low 16 bits.
  const GlideClearCmd c = {glideColourToArgb(color), (FxU16)depth};
  if (glideRecording()) glideRecordClear(&c);
  else glideClearRun(&gGlide.d, &c, &kGlideAllRows);
}

// Takes state from d, not from the live gGlide.d, because workers may run it after the live state
// has moved on.
void glideClearRun(const GlideDraw* d, const GlideClearCmd* c, const GlideRows* rows) {
  const int x0 = d->clipX0, x1 = d->clipX1;
  const size_t bytes = (size_t)(x1 - x0) * sizeof(FxU16);
  const FxU32 r = (c->argb >> 16) & 0xFF, g = (c->argb >> 8) & 0xFF, b = c->argb & 0xFF;
  FxU16* back = d->colour;
  const int stride = gGlide.width;
  const bool colour = d->st.colorMaskRgb != 0, depth = d->st.depthMask != 0;
  glideForRows(rows, d->clipY0, d->clipY1 - 1, [&](int ya, int yb) {
    for (int y = ya; y < yb; y++) {
      if (colour) {
        // The dither repeats every four rows: fill four rows, copy them down.
        FxU16* row = back + (size_t)y * stride;
        // Counted from the start of this run, so the source row was written by the same worker. In
        // a run from 16, rows 16 to 19 are built and row 20 copies row 16.
        if (y - ya >= 4) {
          memcpy(row + x0, row - 4 * stride + x0, bytes);
        } else {
          FxU16 pat[4];
          for (int i = 0; i < 4; i++) {
            // Row and column modulo 4 pick the dither cell: y = 5 and column 2 give (1 << 2) | 2 =
            // 6.
            const int k = ((y & 3) << 2) | i;
            // The table entries are already in place, so OR joins them. Without dither the low
            // bits are dropped: 255, 128, 0 becomes 0xFC00.
            pat[i] = !d->ditherOff ? (FxU16)(gDitherR[k][r] | gDitherG[k][g] | gDitherB[k][b])
                                   : (FxU16)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
          }
          // Four pixels a store, the pattern turned to start at column x0.
          FxU16 from[4];
          // For x0 = 6 the order is pat[2], pat[3], pat[0], pat[1]; steps of four columns keep
          // that phase.
          for (int i = 0; i < 4; i++) from[i] = pat[(x0 + i) & 3];
          uint64_t four;
          // Going through memcpy allows any column alignment and keeps the pixel order on either
          // byte order.
          memcpy(&four, from, sizeof four);
          int x = x0;
          for (; x + 4 <= x1; x += 4) memcpy(row + x, &four, sizeof four);
          for (; x < x1; x++) row[x] = pat[x & 3];
        }
      }
      if (depth) {
        FxU16* drow = gGlide.depth + (size_t)y * stride;
        // Only the first row of a run is filled by value, so the copy never reads a row that
        // another worker owns.
        if (y > ya) {
          memcpy(drow + x0, drow - stride + x0, bytes);
        } else {
          const FxU16 z = c->depth;  // a local: the stores cannot change it, so the loop vectorises
          for (int x = x0; x < x1; x++) drow[x] = z;
        }
      }
    }
  });
}

void grBufferSwap(FxU32 swapInterval) {
  if (gGlide.lfbLocked) glideLfbKeepShadow();
  glideHandOver();
  gGlide.front ^= 1;
  // The back buffer is now the other one, so d.colour must be resolved again before the next draw.
  glideStateChanged();
  if (!gGlide.swapHook) return;
  // An ordinary hook may read the front picture at once, so it has to be fully drawn first.
  if (!gGlide.swapEarly) glideFlush();
  gGlide.swapHook(gGlide.swapUser, swapInterval, gGlide.colour[gGlide.front]);
}

// ---- platform calls ----

void glideSetSwapHook(GlideSwapHook hook, void* user) {
  gGlide.swapHook = hook;
  gGlide.swapUser = user;
  gGlide.swapEarly = false;
}

void glideSetSwapHookEarly(GlideSwapHook hook, void* user) {
  // The plain setter clears swapEarly, so the flag is set after it.
  glideSetSwapHook(hook, user);
  gGlide.swapEarly = true;
}

void glideSetDither(FxBool on) {
  glideFlush();
  gGlide.d.ditherOff = on == 0;
  glideStateChanged();
}
void glideSetNoBoard(FxBool none) { gGlide.noBoard = none != 0; }
FxBool glideSetRenderScale(int n) {
  if (n < 1 || n > GLIDE_MAX_SCALE) return FXFALSE;
  glideFlush();
  // Asking for the scale already in force succeeds under a lock, but then clears nothing.
  if (gGlide.lfbLocked) return n == gGlide.scale ? FXTRUE : FXFALSE;  // the stage is in the caller's hands
  gGlide.scale = n;
  buffersEnsure();
  buffersClear();
  // The clip window is in device pixels, and d.colour may point to a freed buffer; this recomputes
  // the one and marks the other stale.
  glideDerive();
  return FXTRUE;
}
int glideRenderScale(void) { return gGlide.scale < 1 ? 1 : gGlide.scale; }
int glideFrameWidth(void) { return GLIDE_WIDTH * glideRenderScale(); }
int glideFrameHeight(void) { return GLIDE_HEIGHT * glideRenderScale(); }
void glideSetThinLines(FxBool on) { gGlide.thinLines = on != 0; }

const FxU16* glideFrontBuffer(void) {
  // Lets the host ask for a picture before the board is opened; it gets a black one. The pointer
  // holds until the scale changes.
  buffersEnsure();
  glideFlush();
  return gGlide.colour[gGlide.front];
}
const FxU16* glideBackBuffer(void) {
  buffersEnsure();
  glideFlush();
  return gGlide.colour[gGlide.front ^ 1];
}
const FxU16* glideDepthBuffer(void) {
  buffersEnsure();
  glideFlush();
  return gGlide.depth;
}

void glideReset(void) {
  // Recorded commands may still refer to the pixels and textures reset below.
  glideFlush();
  boardOpen();
  buffersClear();
  glideTexturesReset();
  glideRasterReset();
  gGlide.open = true;
}

void glideSetDrawHook(GlideDrawHook hook, void* user) {
  gGlide.drawHook = hook;
  gGlide.drawUser = user;
}

void glideGetState(GlideState* out) {
  if (out) *out = gGlide.d.st;
}

