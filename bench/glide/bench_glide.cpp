// Pixels per second of the device's hot paths, one grDrawTriangle per
// triangle as the show issues them, and of its frame-buffer paths, with
// memcpy of the same bytes as the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "glide.h"
#include "lfb_rows.h"

namespace {

struct Vtx {
  float x, y, oow, r, g, b, sow, tow, sow1, tow1;
};

enum Kind { kGouraud, kTexturedBilinear, kTexturedBlended };

std::vector<FxU16> gTexels;  // 256 x 256 RGB565 pattern for the textured runs

// The next of a fixed sequence of floats in [0, 1): the same scene every run.
float benchNext(unsigned* seed) {
  *seed = *seed * 1664525u + 1013904223u;
  return (float)(*seed >> 8) / 16777216.0f;
}

void openBoard(Kind kind) {
  glideReset();
  glideSetDither(FXTRUE);
  grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_Q, 8, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST0, 24, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST1, 32, GR_PARAM_ENABLE);
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_GREATER);
  grDepthMask(FXTRUE);
  if (gTexels.empty()) {
    gTexels.resize(256 * 256);
    for (int i = 0; i < 256 * 256; i++) gTexels[i] = (FxU16)(i * 2654435761u >> 13);
  }
  GrTexInfo info{GR_LOD_LOG2_256, GR_LOD_LOG2_256, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, gTexels.data()};
  grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
  grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
  grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
  grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
               GR_COMBINE_FACTOR_ZERO, FXFALSE, FXFALSE);
  grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
  switch (kind) {
    case kGouraud:  // the wire and untextured meshes, the ribbons
      grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                     GR_COMBINE_OTHER_CONSTANT, FXFALSE);
      break;
    case kTexturedBilinear:  // textured, lit meshes
      grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED,
                     GR_COMBINE_OTHER_TEXTURE, FXFALSE);
      break;
    case kTexturedBlended:  // sprites: texture times constant colour, added to the frame
      grConstantColorValue(0xFFC080FFu);
      grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                     GR_COMBINE_OTHER_TEXTURE, FXFALSE);
      grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
      break;
  }
}

// A triangle of about `area` pixels at slot i of a grid over the screen
// (full screen: one triangle covering the whole clip window).
// With perspective, each vertex has its own oow (w from 1 to 3, as in Mesa's
// glbench), so every pixel divides; without, the triangle's oow is constant.
void makeTriangle(Vtx v[3], double area, int i, float oow, bool perspective = false) {
  if (area <= 0) {
    const Vtx a{-10, -10, oow, 255, 0, 0, 0, 0, 0, 0}, b{1300, -10, oow, 0, 255, 0, 1300 * oow, 0, 0, 0},
        c{-10, 1000, oow, 0, 0, 255, 0, 1000 * oow, 0, 0};
    v[0] = a, v[1] = b, v[2] = c;
    return;
  }
  const float leg = (float)std::sqrt(2.0 * area);
  const int cols = (int)(600 / (leg + 2)) > 0 ? (int)(600 / (leg + 2)) : 1;
  const int rows = (int)(440 / (leg + 2)) > 0 ? (int)(440 / (leg + 2)) : 1;
  const float x = 20.3f + (float)(i % cols) * (leg + 2), y = 20.6f + (float)((i / cols) % rows) * (leg + 2);
  // Texture coordinates scaled about one texel per pixel.
  const Vtx a{x, y, oow, 250, 40, 90, x * oow, y * oow, 0, 0};
  const Vtx b{x + leg, y, oow, 30, 250, 60, (x + leg) * oow, y * oow, 0, 0};
  const Vtx c{x, y + leg, oow, 60, 90, 250, x * oow, (y + leg) * oow, 0, 0};
  v[0] = a, v[1] = b, v[2] = c;
  if (perspective) {
    for (int k = 0; k < 3; k++) {
      const float w = 1.0f + (float)((i * 7 + k * 3) % 5) * 0.5f;
      v[k].oow = oow / w;
      v[k].sow /= w;
      v[k].tow /= w;
    }
  }
}

int countPixels(const Vtx v[3]) {
  const FxU16* back = glideBackBuffer();
  std::vector<FxU16> before(back, back + GLIDE_WIDTH * GLIDE_HEIGHT);
  grDepthBufferFunction(GR_CMP_ALWAYS);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  grColorCombine(GR_COMBINE_FUNCTION_ZERO, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXTRUE);  // white
  grBufferClear(0, 0, 0);
  grDrawTriangle(&v[0], &v[1], &v[2]);
  int n = 0;
  for (int k = 0; k < GLIDE_WIDTH * GLIDE_HEIGHT; k++) n += back[k] == 0xFFFF;
  return n;
}

// Arguments: triangle area (0: full screen), threads, perspective (0 or 1).
void triangles(benchmark::State& state, Kind kind) {
  const double area = (double)state.range(0);
  const bool perspective = state.range(2) != 0;
  glideSetThreads(1);
  openBoard(kind);
  Vtx probe[3];
  makeTriangle(probe, area, 0, 0.5f);
  const int pixels = countPixels(probe);
  openBoard(kind);
  grBufferClear(0, 0, 0);
  glideSetThreads((int)state.range(1));
  int64_t drawn = 0;
  int c = 0;
  for (auto _ : state) {
    // Each triangle a little further than the last, so that GREATER passes and
    // every pixel does its whole work; the depth buffer restarts now and then.
    // Recorded triangles are drawn at a read of the buffer: one per 1024
    // triangles, about the show's calls per frame.
    if (++c == 4096) {
      glideBackBuffer();
      state.PauseTiming();
      grBufferClear(0, 0, 0);
      glideBackBuffer();
      c = 1;
      state.ResumeTiming();
    } else if ((c & 1023) == 0) {
      glideBackBuffer();
    }
    Vtx v[3];
    makeTriangle(v, area, c, 1.0f / (2.0f + (float)c), perspective);
    grDrawTriangle(&v[0], &v[1], &v[2]);
    drawn += pixels;
  }
  glideBackBuffer();
  glideSetThreads(1);
  state.SetItemsProcessed(drawn);
  state.counters["px/tri"] = pixels;
}

void BM_Gouraud(benchmark::State& s) { triangles(s, kGouraud); }
void BM_TexturedBilinear(benchmark::State& s) { triangles(s, kTexturedBilinear); }
void BM_TexturedBlended(benchmark::State& s) { triangles(s, kTexturedBlended); }
// Sizes, one thread and eight, constant oow and perspective; rates in real
// time, as the caller waits for the workers.
#define SIZES ArgsProduct({{8, 32, 128, 512, 0}, {1, 8}, {0, 1}})->UseRealTime()
BENCHMARK(BM_Gouraud)->SIZES;
BENCHMARK(BM_TexturedBilinear)->SIZES;
BENCHMARK(BM_TexturedBlended)->SIZES;

// The swarm's sprites: screen-aligned squares of one oow, a 256 x 256 glow
// (black corners, a bright core) spanning each square once, texture times
// constant colour added to the frame, depth off. Argument: the side in pixels
// (40 is the swarm's start, about six texels a pixel; 400 magnifies).
void BM_Sprites(benchmark::State& state) {
  glideSetThreads(1);
  openBoard(kTexturedBlended);
  grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
  static std::vector<FxU16> glow;
  if (glow.empty()) {
    glow.resize(256 * 256);
    for (int y = 0; y < 256; y++)
      for (int x = 0; x < 256; x++) {
        const float dx = (float)x / 255.0f - 0.5f, dy = (float)y / 255.0f - 0.5f;
        const float r = 2.0f * std::sqrt(dx * dx + dy * dy);
        const float c = r >= 0.92f ? 0.0f : (1.0f - r / 0.92f) * (1.0f - r / 0.92f);
        glow[(size_t)y * 256 + x] = (FxU16)((int)(31 * c) << 11 | (int)(63 * c) << 5 | (int)(31 * c));
      }
  }
  GrTexInfo info{GR_LOD_LOG2_256, GR_LOD_LOG2_256, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, glow.data()};
  grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
  grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
  const float side = (float)state.range(0), oow = 0.01f, e = 255.0f * oow;
  // Cleared whenever about half a screen has been drawn, so that the sums
  // stay short of white, where additive pixels stop changing.
  const int perClear = (int)(640 * 480 / 2 / (side * side)) + 1;
  int i = 0;
  for (auto _ : state) {
    if (i % perClear == 0) {
      state.PauseTiming();
      grBufferClear(0, 0, 0);
      glideBackBuffer();
      state.ResumeTiming();
    }
    const float x = (float)((i * 97) % (int)(640 - side)), y = (float)((i * 61) % (int)(480 - side));
    const Vtx a{x, y, oow, 0, 0, 0, 0, 0, 0, 0}, b{x + side, y, oow, 0, 0, 0, e, 0, 0, 0},
        c{x, y + side, oow, 0, 0, 0, 0, e, 0, 0}, d{x + side, y + side, oow, 0, 0, 0, e, e, 0, 0};
    grDrawTriangle(&a, &b, &d);
    grDrawTriangle(&a, &d, &c);
    i++;
  }
  glideBackBuffer();
  state.SetItemsProcessed(state.iterations() * (int64_t)(side * side));
}
BENCHMARK(BM_Sprites)->Arg(40)->Arg(400);

// The ball scene's backdrop: a square of one oow over the letterbox (rows
// 100 to 379), its texture spanning it once, times the constant colour,
// w-buffered with GREATER over a cleared depth buffer (every pixel passes).
// Argument: 0 with t fixed along each row, 1 with the square turned a little
// (t varies along the rows).
void BM_Backdrop(benchmark::State& state) {
  glideSetThreads(1);
  openBoard(kTexturedBlended);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ZERO, GR_BLEND_ONE, GR_BLEND_ZERO);
  grClipWindow(0, 100, 639, 379);
  const float oow = 0.1f, e = 255.0f * oow, turn = state.range(0) ? 0.05f * e : 0.0f;
  const Vtx a{0, -80, oow, 0, 0, 0, 0, 0, 0, 0}, b{640, -80, oow, 0, 0, 0, e, turn, 0, 0},
      c{0, 560, oow, 0, 0, 0, -turn, e, 0, 0}, d{640, 560, oow, 0, 0, 0, e - turn, e, 0, 0};
  for (auto _ : state) {
    state.PauseTiming();
    grBufferClear(0, 0, 0);
    glideBackBuffer();
    state.ResumeTiming();
    grDrawTriangle(&a, &b, &d);
    grDrawTriangle(&a, &d, &c);
  }
  glideBackBuffer();
  state.SetItemsProcessed(state.iterations() * 640 * 280);
}
BENCHMARK(BM_Backdrop)->Arg(0)->Arg(1);

void BM_WireLines(benchmark::State& state) {
  openBoard(kGouraud);
  grDepthBufferFunction(GR_CMP_ALWAYS);
  int i = 0;
  for (auto _ : state) {
    const float x = 100.5f + (float)(i % 300), y = 110.5f + (float)(i % 200);
    const Vtx a{x, y, 0.5f, 255, 255, 255, 0, 0, 0, 0}, b{x + 40, y + 17, 0.5f, 255, 255, 255, 0, 0, 0, 0};
    grDrawLine(&a, &b);
    i++;
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_WireLines);

// Triangle set-up: a mesh's worth of small triangles (about 50 pixels, ten
// rows, turned every way and wound either way) with the cheapest span, one
// thread, so that the set-up and row walk are most of what is timed.
void BM_SmallTriangles(benchmark::State& state) {
  glideSetThreads(1);
  openBoard(kGouraud);
  grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
  constexpr int kCount = 4096;
  std::vector<Vtx> vs((size_t)kCount * 3);
  unsigned seed = 12345;
  auto next = [&seed] { return benchNext(&seed); };
  for (int i = 0; i < kCount; i++) {
    const float cx = 20 + 600 * next(), cy = 20 + 440 * next(), turn = 6.2831853f * next();
    const bool flip = next() < 0.5f;
    for (int k = 0; k < 3; k++) {
      const float a = turn + (flip ? -2.0944f : 2.0944f) * (float)k + 0.6f * next(), r = 5.0f + 2.5f * next();
      const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
      vs[(size_t)i * 3 + k] = Vtx{x, y, 0.5f, 255 * next(), 255 * next(), 255 * next(), x * 0.5f, y * 0.5f, 0, 0};
    }
  }
  int i = 0;
  for (auto _ : state) {
    const Vtx* v = &vs[(size_t)i * 3];
    grDrawTriangle(&v[0], &v[1], &v[2]);
    i = (i + 1) % kCount;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SmallTriangles);

// What the caller pays per call while the workers draw: a frame's worth of
// small textured triangles (and lines) spread down the screen is recorded
// with the clock running, then drawn with it stopped.
void BM_RecordCalls(benchmark::State& state) {
  const bool lines = state.range(0) != 0;
  glideSetThreads(1);
  openBoard(kTexturedBilinear);
  glideSetThreads(8);
  constexpr int kPerFrame = 2000;
  std::vector<Vtx> vs((size_t)kPerFrame * 3);
  for (int i = 0; i < kPerFrame; i++) makeTriangle(&vs[(size_t)i * 3], 30, i * 7, 0.5f);
  for (auto _ : state) {
    for (int i = 0; i < kPerFrame; i++) {
      const Vtx* v = &vs[(size_t)i * 3];
      if (lines) grDrawLine(&v[0], &v[1]);
      else grDrawTriangle(&v[0], &v[1], &v[2]);
    }
    state.PauseTiming();
    glideBackBuffer();
    state.ResumeTiming();
  }
  glideSetThreads(1);
  state.SetItemsProcessed(state.iterations() * kPerFrame);
}
BENCHMARK(BM_RecordCalls)->ArgName("lines")->Arg(0)->Arg(1);

// The show thread's side of a frame while the workers draw the one before:
// a swarm's worth of sprites (two textured triangles a square, oow, s, t and
// colour) and a few hundred lines. The swap that hands the frame over and
// returns is left out of the time: there the caller joins in drawing
// whatever of the frame before is left, which varies with how soon the
// workers woke. CPU time is the caller's alone, per triangle or line
// recorded; with one thread it is the drawing too (and the clear).
// Arguments: threads, then 0 for sprites alone or 1 with the lines.
void BM_RecordFrames(benchmark::State& state) {
  const int threads = (int)state.range(0);
  const bool lines = state.range(1) != 0;
  glideSetThreads(1);
  openBoard(kTexturedBlended);
  grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
  glideSetThreads(threads);
  constexpr int kQuads = 1500, kLines = 400;
  std::vector<Vtx> vs((size_t)kQuads * 4);
  unsigned seed = 777;
  auto next = [&seed] { return benchNext(&seed); };
  for (int i = 0; i < kQuads; i++) {
    const float side = 2 + 4 * next(), x = 4 + (630 - side) * next(), y = 4 + (470 - side) * next();
    const float oow = 0.01f + 0.02f * next(), e = 255.0f * oow, r = 255 * next(), g = 255 * next(), b = 255 * next();
    Vtx* q = &vs[(size_t)i * 4];
    q[0] = Vtx{x, y, oow, r, g, b, 0, 0, 0, 0};
    q[1] = Vtx{x + side, y, oow, r, g, b, e, 0, 0, 0};
    q[2] = Vtx{x, y + side, oow, r, g, b, 0, e, 0, 0};
    q[3] = Vtx{x + side, y + side, oow, r, g, b, e, e, 0, 0};
  }
  for (auto _ : state) {
    grBufferClear(0, 0, 0);
    for (int i = 0; i < kQuads; i++) {
      const Vtx* q = &vs[(size_t)i * 4];
      grDrawTriangle(&q[0], &q[1], &q[3]);
      grDrawTriangle(&q[0], &q[3], &q[2]);
    }
    for (int i = 0; lines && i < kLines; i++) {
      const Vtx* q = &vs[(size_t)i * 4];
      grDrawLine(&q[0], &q[3]);
    }
    state.PauseTiming();
    grBufferSwap(0);
    state.ResumeTiming();
  }
  glideSetThreads(1);
  state.SetItemsProcessed(state.iterations() * (kQuads * 2 + (lines ? kLines : 0)));
}
BENCHMARK(BM_RecordFrames)->ArgNames({"threads", "lines"})->ArgsProduct({{1, 8}, {0, 1}});

// A 640 x 280 picture written into the letterbox through the pixel pipeline
// with translucency blending, as the scenes do every frame. With threads, the
// next lock waits for the last unlock's writes: each lap is drawn in full.
void BM_LfbTranslucent640x280(benchmark::State& state) {
  glideSetThreads(1);
  openBoard(kGouraud);
  glideSetThreads((int)state.range(0));
  grClipWindow(0, 100, 639, 379);
  grLfbConstantAlpha(40);
  grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
  std::vector<FxU16> picture(640 * 280);
  for (size_t k = 0; k < picture.size(); k++) picture[k] = (FxU16)(k * 40503u);
  for (auto _ : state) {
    GrLfbInfo_t info;
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    FxU16* p = (FxU16*)info.lfbPtr;
    for (int y = 0; y < 280; y++) memcpy(p + (100 + y) * GLIDE_LFB_STRIDE, &picture[y * 640], 640 * 2);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  }
  glideBackBuffer();
  glideSetThreads(1);
  state.SetItemsProcessed(state.iterations() * 640 * 280);
  state.SetBytesProcessed(state.iterations() * 640 * 280 * 2);
}
BENCHMARK(BM_LfbTranslucent640x280)->Arg(1)->Arg(8)->UseRealTime();  // threads

// The title cards' and scrollers' state: chroma key black, translucency.
void BM_LfbKeyedTranslucent640x280(benchmark::State& state) {
  glideSetThreads(1);
  openBoard(kGouraud);
  glideSetThreads((int)state.range(0));
  grClipWindow(0, 100, 639, 379);
  grLfbConstantAlpha(187);
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
  grChromakeyValue(0);
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
  std::vector<FxU16> picture(640 * 280);
  for (size_t k = 0; k < picture.size(); k++) picture[k] = (k / 7) % 3 == 0 ? 0 : (FxU16)(k * 40503u);
  for (auto _ : state) {
    GrLfbInfo_t info;
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    FxU16* p = (FxU16*)info.lfbPtr;
    for (int y = 0; y < 280; y++) memcpy(p + (100 + y) * GLIDE_LFB_STRIDE, &picture[y * 640], 640 * 2);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  }
  glideBackBuffer();
  glideSetThreads(1);
  state.SetItemsProcessed(state.iterations() * 640 * 280);
}
BENCHMARK(BM_LfbKeyedTranslucent640x280)->Arg(1)->Arg(8)->UseRealTime();  // threads

// A full-screen picture through the pipeline with blending off, at render
// scale `scale`; `drawn`: each one drawn to the end (a flush after the unlock).
void lfbOpaqueFullScreen(benchmark::State& state, int scale, bool drawn) {
  glideSetThreads(1);
  glideSetRenderScale(scale);
  openBoard(kGouraud);
  glideSetThreads((int)state.range(0));
  grDisableAllEffects();
  std::vector<FxU16> picture(640 * 480);
  for (size_t k = 0; k < picture.size(); k++) picture[k] = (FxU16)(k * 40503u);
  for (auto _ : state) {
    GrLfbInfo_t info;
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    FxU16* p = (FxU16*)info.lfbPtr;
    for (int y = 0; y < 480; y++) memcpy(p + y * GLIDE_LFB_STRIDE, &picture[y * 640], 640 * 2);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    if (drawn) glideBackBuffer();
  }
  glideBackBuffer();
  glideSetThreads(1);
  glideSetRenderScale(1);
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}

// The full-screen picture of the fountain scene: pipeline on, blending off.
void BM_LfbOpaque640x480(benchmark::State& state) { lfbOpaqueFullScreen(state, 1, false); }
BENCHMARK(BM_LfbOpaque640x480)->Arg(1)->Arg(8)->UseRealTime();  // threads

void BM_ClearFullScreen(benchmark::State& state) {
  openBoard(kGouraud);
  for (auto _ : state) {
    grBufferClear(0, 0, 0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 480);
  state.SetBytesProcessed(state.iterations() * 640 * 480 * 4);  // colour and depth
}
BENCHMARK(BM_ClearFullScreen);

// A clear drawn to the end (a flush each time), by one thread or eight, at
// render scales 1 and 2: the tiles each start their dither rows afresh.
void BM_ClearDrawn(benchmark::State& state) {
  glideSetThreads(1);
  glideSetRenderScale((int)state.range(1));
  openBoard(kGouraud);
  glideSetDither(FXTRUE);
  glideSetThreads((int)state.range(0));
  for (auto _ : state) {
    grBufferClear(0x10305070, 0, 0x1234);
    glideBackBuffer();
  }
  glideSetThreads(1);
  glideSetRenderScale(1);
  state.SetItemsProcessed(state.iterations() * 640 * 480);
}
BENCHMARK(BM_ClearDrawn)->ArgsProduct({{1, 8}, {1, 2}})->UseRealTime();  // threads, scale

// The robot's state at render scales 1 and 2: the same picture, each drawn to
// the end. The lock reads the buffer for its sentinels.
void BM_LfbOpaqueDrawn(benchmark::State& state) { lfbOpaqueFullScreen(state, (int)state.range(1), true); }
BENCHMARK(BM_LfbOpaqueDrawn)->ArgsProduct({{1, 8}, {1, 2}})->UseRealTime();  // threads, scale

// One thread: lock, a 640 x 280 picture written into the letterbox, unlock,
// under each state the show writes pictures under (0 blending off, 1
// translucency, 2 translucency keyed on black), each lap beside a memcpy of
// the whole screen's bytes. Reported as the lap's time; x_memcpy is the ratio
// of the two medians of the same run.
void BM_LfbVsMemcpy640x280(benchmark::State& state) {
  const int kind = (int)state.range(0);
  glideSetThreads(1);
  openBoard(kGouraud);
  grClipWindow(0, 100, 639, 379);
  std::vector<FxU16> picture(640 * 280);
  for (size_t k = 0; k < picture.size(); k++) picture[k] = (FxU16)(k * 40503u);
  if (kind == 0) {
    grDisableAllEffects();
  } else {
    grLfbConstantAlpha(kind == 1 ? 40 : 187);
    grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
  }
  if (kind == 2) {
    grChromakeyMode(GR_CHROMAKEY_ENABLE);
    grChromakeyValue(0);
    for (size_t k = 0; k < picture.size(); k++)
      if ((k / 7) % 3 == 0) picture[k] = 0;
  }
  std::vector<char> a(640 * 480 * 2, 1), b(640 * 480 * 2, 2);
  std::vector<double> laps, copies;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
    const auto t1 = std::chrono::steady_clock::now();
    GrLfbInfo_t info;
    grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
    FxU16* p = (FxU16*)info.lfbPtr;
    for (int y = 0; y < 280; y++) memcpy(p + (100 + y) * GLIDE_LFB_STRIDE, &picture[y * 640], 640 * 2);
    grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
    benchmark::ClobberMemory();
    const auto t2 = std::chrono::steady_clock::now();
    copies.push_back(std::chrono::duration<double>(t1 - t0).count());
    laps.push_back(std::chrono::duration<double>(t2 - t1).count());
    state.SetIterationTime(laps.back());
  }
  auto median = [](std::vector<double>& v) {
    std::nth_element(v.begin(), v.begin() + (ptrdiff_t)(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double copy = median(copies);
  state.counters["x_memcpy"] = copy > 0 ? median(laps) / copy : 0;
  glideBackBuffer();
  state.SetItemsProcessed(state.iterations() * 640 * 280);
}
BENCHMARK(BM_LfbVsMemcpy640x280)->ArgName("state")->DenseRange(0, 2)->UseManualTime();

// The unlock's row loop alone, its rows in the cache: four 640-pixel rows
// (one of each dither row) a lap, apart from the memory traffic of a whole
// picture (and with a copy of one row, to start each lap afresh). state: 0 translucency over the buffer's own pixels (the sentinels
// in place), 1 the same keyed on black with the key as every sentinel, 2
// additive with a shadow row of sentinels.
void BM_LfbRowLoop(benchmark::State& state) {
  if (!glideLfbHaveAvx512()) {
    state.SkipWithError("no AVX-512 loop on this processor");
    return;
  }
  const int kind = (int)state.range(0), a = kind == 1 ? 187 : 40;
  const int ws = kind == 2 ? 1 : a + 1, wb = kind == 2 ? 1 : 256 - a;
  static GlideLfbWeights weights;
  for (int i = 0; i < 64; i++) {
    const int e5 = (i & 31) << 3 | (i & 31) >> 2, e6 = i << 2 | i >> 4;
    if (i < 32) {
      weights.s5[i] = (FxU16)(e5 * ws);
      weights.d5[i] = (FxU16)(e5 * wb);
    }
    weights.s6[i] = (FxU16)(e6 * ws);
    weights.d6[i] = (FxU16)(e6 * wb);
  }
  std::vector<FxU16> stage(640), row(640), shadow(640, 0x1234);
  for (int x = 0; x < 640; x++) {
    stage[x] = kind == 1 && (x / 7) % 3 == 0 ? 0 : (FxU16)(x * 40503u);
    row[x] = (FxU16)(x * 7919u);
  }
  GlideLfbRow r = {stage.data(), kind == 0 ? row.data() : kind == 2 ? shadow.data() : nullptr, 0, row.data(), 0,
                   nullptr, kind == 2 ? kLfbAdditive : kLfbTranslucent, kind == 1, 0, false, &weights, false};
  const std::vector<FxU16> first = row;
  for (auto _ : state) {
    // The buffer as it was: blended into again and again it would come to
    // equal the stage, whose pixels would then count as unwritten.
    memcpy(row.data(), first.data(), 640 * 2);
    for (int y = 0; y < 4; y++) {
      r.ditherRow = y;
      glideLfbRowAvx512(&r, 0, 640);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 640 * 4);
}
BENCHMARK(BM_LfbRowLoop)->ArgName("state")->DenseRange(0, 2);

// References: memcpy of the bytes a full clear writes (colour and depth), of
// one whole screen and of the bytes the 640 x 280 picture carries.
void BM_MemcpyReference(benchmark::State& state) {
  const size_t bytes = (size_t)state.range(0);
  std::vector<char> a(bytes, 1), b(bytes, 2);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)(bytes / 2));
  state.SetBytesProcessed(state.iterations() * (int64_t)bytes);
}
BENCHMARK(BM_MemcpyReference)->Arg(640 * 480 * 4)->Arg(640 * 480 * 2)->Arg(640 * 280 * 2);

}  // namespace

BENCHMARK_MAIN();
