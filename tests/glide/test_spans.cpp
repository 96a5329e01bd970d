// The specialised span routines against the general one: for every state
// the show draws with, the same triangles and lines give the same colour and
// depth buffers bit for bit.
#include <functional>
#include <random>
#include <vector>

#include "glide_fixture.h"
#include "span.h"

namespace {

struct ShowState {
  const char* name;
  std::function<void()> set;
};

void loadTexture(void) {
  static std::vector<FxU16> texels;
  if (texels.empty()) {
    texels.resize(64 * 64);
    std::mt19937 rng(7);
    for (FxU16& t : texels) t = (FxU16)rng();
  }
  GrTexInfo info{GR_LOD_LOG2_64, GR_LOD_LOG2_64, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, texels.data()};
  grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
  grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
  grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
               GR_COMBINE_FACTOR_ZERO, FXFALSE, FXFALSE);
  grTexClampMode(GR_TMU0, GR_TEXTURECLAMP_WRAP, GR_TEXTURECLAMP_WRAP);
  grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
}

void wbuffer(GrCmpFnc_t fn) {
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(fn);
  grDepthMask(FXTRUE);
}

const ShowState kStates[] = {
    {"gouraud, w-buffer greater", [] {
       wbuffer(GR_CMP_GREATER);
       grColorCombine(1, 0, 0, 2, 0);
     }},
    {"gouraud undithered, w-buffer greater, depth kept", [] {
       wbuffer(GR_CMP_GREATER);
       grDepthMask(FXFALSE);
       glideSetDither(FXFALSE);
       grColorCombine(1, 0, 0, 2, 0);
     }},
    {"gouraud, translucency at alpha 254, greater", [] {
       wbuffer(GR_CMP_GREATER);
       grColorCombine(1, 0, 0, 2, 0);
       grConstantColorValue(0xFEFEFEFE);
       grAlphaBlendFunction(1, 5, 4, 0);
     }},
    {"ribbons: scale-other one iterated, translucency at alpha 255", [] {
       wbuffer(GR_CMP_GREATER);
       grColorCombine(3, 8, 0, 0, 0);
       grConstantColorValue(0xFFFFFFFF);
       grAlphaCombine(3, 8, 1, 2, 0);
       grAlphaBlendFunction(1, 5, 4, 0);
     }},
    {"wire lines: iterated, always, translucency at alpha 255", [] {
       wbuffer(GR_CMP_ALWAYS);
       grColorCombine(1, 0, 0, 2, 0);
       grConstantColorValue(0xFFFFFFFF);
       grAlphaBlendFunction(1, 5, 4, 0);
     }},
    {"gouraud undithered, always, depth kept", [] {
       wbuffer(GR_CMP_ALWAYS);
       grDepthMask(FXFALSE);
       glideSetDither(FXFALSE);
       grColorCombine(1, 0, 0, 2, 0);
     }},
    {"wire knot: iterated, always, translucent constant alpha", [] {
       wbuffer(GR_CMP_ALWAYS);
       grColorCombine(1, 0, 0, 2, 0);
       grConstantColorValue(0xFFFFFF60);
       grAlphaBlendFunction(1, 5, 4, 0);
     }},
    {"textured mesh: texture x iterated, bilinear, greater", [] {
       wbuffer(GR_CMP_GREATER);
       loadTexture();
       grColorCombine(3, 1, 0, 1, 0);
     }},
    {"environment map: texture x constant, greater", [] {
       wbuffer(GR_CMP_GREATER);
       loadTexture();
       grConstantColorValue(0xFFFFFFFF);
       grColorCombine(3, 1, 1, 1, 0);
     }},
    {"textured mesh with one oow: texture x iterated, bilinear, greater", [] {
       wbuffer(GR_CMP_GREATER);
       loadTexture();
       grColorCombine(3, 1, 0, 1, 0);
     }},
    {"environment map with one oow: texture x constant, greater", [] {
       wbuffer(GR_CMP_GREATER);
       loadTexture();
       grConstantColorValue(0xFF80C040);
       grColorCombine(3, 1, 1, 1, 0);
     }},
    {"environment map undithered, depth kept", [] {
       wbuffer(GR_CMP_GREATER);
       grDepthMask(FXFALSE);
       glideSetDither(FXFALSE);
       loadTexture();
       grConstantColorValue(0xFF80C040);
       grColorCombine(3, 1, 1, 1, 0);
     }},
    {"sprites: texture x constant, additive, always", [] {
       wbuffer(GR_CMP_ALWAYS);
       grDepthMask(FXFALSE);
       loadTexture();
       grConstantColorValue(0xC0A0FF80);
       grColorCombine(3, 1, 1, 1, 0);
       grAlphaBlendFunction(4, 4, 4, 0);
     }},
    {"sprites with one oow: texture x constant, additive, depth written", [] {
       wbuffer(GR_CMP_ALWAYS);
       loadTexture();
       grConstantColorValue(0xC0A0FF80);
       grColorCombine(3, 1, 1, 1, 0);
       grAlphaBlendFunction(4, 4, 4, 0);
     }},
    {"swarm cover: multiply, depth off", [] {
       grDisableAllEffects();
       loadTexture();
       grColorCombine(3, 1, 1, 1, 0);
       grAlphaBlendFunction(0, 2, 0, 0);
     }},
    {"title knot: iterated under chroma key black, translucency, always", [] {
       wbuffer(GR_CMP_ALWAYS);
       grColorCombine(1, 0, 0, 2, 0);
       grChromakeyMode(1);
       grChromakeyValue(0);
       grConstantColorValue(0xFFFFFFFF);
       grAlphaCombine(3, 8, 1, 2, 0);
       grLfbConstantAlpha(200);
       grAlphaBlendFunction(1, 5, 4, 0);
     }},
    {"keyed constant that matches the key: nothing drawn", [] {
       wbuffer(GR_CMP_ALWAYS);
       grColorCombine(1, 0, 0, 2, 0);
       grConstantColorValue(0x10203040);
       grChromakeyValue(0x102030FF);
       grChromakeyMode(1);
     }},
    {"swarm cover: source times frame (DST_COLOR, ZERO)", [] {
       grDisableAllEffects();
       grDepthBufferFunction(GR_CMP_ALWAYS);
       loadTexture();
       grColorCombine(3, 1, 1, 1, 0);
       grAlphaBlendFunction(2, 0, 0, 0);
     }},
    {"point-sampled texture alone", [] {
       wbuffer(GR_CMP_GREATER);
       loadTexture();
       grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
       grColorCombine(3, 8, 0, 1, 0);
     }},
};

// The back and depth buffers as drawn.
void keepBuffers(std::vector<FxU16>* colour, std::vector<FxU16>* depth) {
  colour->assign(glideBackBuffer(), glideBackBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);
  depth->assign(glideDepthBuffer(), glideDepthBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);
}

// Pixels whose colour or depth differ between two runs' kept buffers.
int buffersDiffer(const std::vector<FxU16> colour[2], const std::vector<FxU16> depth[2]) {
  int differ = 0;
  for (size_t i = 0; i < colour[0].size(); i++) differ += colour[0][i] != colour[1][i] || depth[0][i] != depth[1][i];
  return differ;
}

void drawScene(unsigned seed, bool flatW) {
  std::mt19937 rng(seed);
  auto uni = [&](float lo, float hi) { return lo + (hi - lo) * (float)(rng() % 100000) / 100000.0f; };
  for (int i = 0; i < 300; i++) {
    TestVertex v[3];
    const float cx = uni(-50, 690), cy = uni(50, 430), size = i % 10 == 0 ? 300.0f : uni(2, 60);
    for (TestVertex& t : v) {
      const float oow = flatW ? 0.01f : uni(0.0004f, 0.9f);
      t = TestVertex{cx + uni(-size, size), cy + uni(-size, size), oow, uni(-20, 280), uni(0, 255), uni(0, 255),
                     uni(-300, 600) * oow, uni(-300, 600) * oow, 0, 0};
    }
    if (i % 4 == 3) grDrawLine(&v[0], &v[1]);
    else grDrawTriangle(&v[0], &v[1], &v[2]);
  }
}

TEST(SpanTest, SpecialisedRoutinesMatchTheGeneralOne) {
  for (const ShowState& st : kStates) {
    SCOPED_TRACE(st.name);
    std::vector<FxU16> colour[2], depth[2], cleared;
    for (int general = 0; general < 2; general++) {
      glideSetNoBoard(FXFALSE);
      glideReset();
      glideSetDither(FXTRUE);
      registerShowLayout();
      grClipWindow(0, 100, 639, 379);
      grBufferClear(0x40608000, 0, 0);
      st.set();
      cleared.assign(glideBackBuffer(), glideBackBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);
      glideSpanForceGeneral(general != 0);
      if (!general) {
        EXPECT_NE(glideSpanSelect(), &glideSpanGeneral) << "no specialised routine for this state";
      }
      drawScene(99, strstr(st.name, "one oow") != nullptr);
      glideSpanForceGeneral(false);
      keepBuffers(&colour[general], &depth[general]);
    }
    EXPECT_EQ(buffersDiffer(colour, depth), 0);
    int drawn = 0;
    for (size_t i = 0; i < colour[0].size(); i++) drawn += colour[0][i] != cleared[i];
    if (strstr(st.name, "nothing drawn")) {
      EXPECT_EQ(drawn, 0);
    } else {
      EXPECT_GT(drawn, 1000);
    }
  }
}

}  // namespace

namespace {

// A glow: black but for a bright blob in the middle, as the show's sprites
// are; with edges, also bright in the first columns of some rows and the
// last columns of others, where a pixel's right-hand texel wraps to the
// row's start.
void loadGlowTexture(bool edges) {
  static std::vector<FxU16> texels[2];
  std::vector<FxU16>& t = texels[edges];
  if (t.empty()) {
    t.assign(64 * 64, 0);
    for (int y = 24; y < 40; y++)
      for (int x = 20; x < 44; x++) t[(size_t)y * 64 + x] = (FxU16)(0x8410 + (x * 7 + y * 13) % 0x7BEF);
    // rows 8..23 lit at their start, 40..55 at their end
    if (edges)
      for (int y = 8; y < 56; y = y == 23 ? 40 : y + 1)
        for (int x : {0, 1, 62, 63})
          if ((x < 2) == (y < 24)) t[(size_t)y * 64 + x] = (FxU16)(0x4208 + (x * 5 + y * 11) % 0x7BEF);
  }
  GrTexInfo info{GR_LOD_LOG2_64, GR_LOD_LOG2_64, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, t.data()};
  grTexDownloadMipMap(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
  grTexSource(GR_TMU0, 0, GR_MIPMAPLEVELMASK_BOTH, &info);
}

// Screen-aligned sprites (one oow, t fixed along each row) whose texels are
// mostly black, over a shaded background with bands and a checker of white
// and black, the values the blends leave alone: the specialised routines
// skip such pixels and black texels, and must leave exactly what the general
// one leaves. The sprites start mid-texel, run off the texture's end and
// before its start (wrapping), and span from a few pixels to several chunks.
struct SpriteCase {
  const char* name;
  int sf, df;            // colour blend
  int depthMode, depthFn;
  bool depthWrite, dither;
  int factor = GR_COMBINE_FACTOR_LOCAL;  // the texture times the constant colour, or alone (ONE)
  bool edges = false;    // the texture lit at its first and last columns too
  GrColor_t constant = 0xC0A0FF80;
};

const SpriteCase kSpriteCases[] = {
    {"additive, depth off", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_DISABLE, GR_CMP_ALWAYS, false, true},
    {"additive, no dither", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_DISABLE, GR_CMP_ALWAYS, false, false},
    {"additive, always, depth written", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_WBUFFER, GR_CMP_ALWAYS, true, true},
    {"additive, texture alone", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_DISABLE, GR_CMP_ALWAYS, false, true,
     GR_COMBINE_FACTOR_ONE},
    {"additive, texture lit to its edges", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_DISABLE, GR_CMP_ALWAYS, false,
     true, GR_COMBINE_FACTOR_LOCAL, true},
    {"additive, texture lit to its edges, white constant", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_DISABLE,
     GR_CMP_ALWAYS, false, true, GR_COMBINE_FACTOR_LOCAL, true, 0xFFFFFFFF},
    {"additive, always, depth kept", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_WBUFFER, GR_CMP_ALWAYS, false, true},
    {"additive, greater, depth written", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_WBUFFER, GR_CMP_GREATER, true, true},
    {"additive, greater, depth kept", GR_BLEND_ONE, GR_BLEND_ONE, GR_DEPTHBUFFER_WBUFFER, GR_CMP_GREATER, false, true},
    {"multiply (zero, source colour)", GR_BLEND_ZERO, GR_BLEND_SRC_COLOR, GR_DEPTHBUFFER_DISABLE, GR_CMP_ALWAYS, false,
     true},
    {"source times frame (destination colour, zero)", GR_BLEND_DST_COLOR, GR_BLEND_ZERO, GR_DEPTHBUFFER_DISABLE,
     GR_CMP_ALWAYS, false, true},
};

void drawFlatQuad(float x0, float y0, float x1, float y1, float r, float g, float b) {
  TestVertex v[4] = {{x0, y0, 1, r, g, b, 0, 0, 0, 0},
                     {x1, y0, 1, r, g, b, 0, 0, 0, 0},
                     {x1, y1, 1, r, g, b, 0, 0, 0, 0},
                     {x0, y1, 1, r, g, b, 0, 0, 0, 0}};
  grDrawTriangle(&v[0], &v[1], &v[2]);
  grDrawTriangle(&v[0], &v[2], &v[3]);
}

TEST(SpanTest, SpritesOverFixedPixelsMatchTheGeneralOne) {
  for (const SpriteCase& c : kSpriteCases) {
    SCOPED_TRACE(c.name);
    std::vector<FxU16> colour[2], depth[2], background;
    for (int general = 0; general < 2; general++) {
      glideSetNoBoard(FXFALSE);
      glideReset();
      glideSetDither(c.dither ? FXTRUE : FXFALSE);
      registerShowLayout();
      grBufferClear(0, 0, 0x2000);
      // the background: one Gouraud quad over the screen, then white and black
      // bands wider than a chunk and a checker of 6-pixel squares
      TestVertex bg[4] = {{0, 0, 1, 20, 200, 90, 0, 0, 0, 0},
                          {640, 0, 1, 250, 30, 10, 0, 0, 0, 0},
                          {640, 480, 1, 60, 90, 240, 0, 0, 0, 0},
                          {0, 480, 1, 140, 10, 30, 0, 0, 0, 0}};
      grDrawTriangle(&bg[0], &bg[1], &bg[2]);
      grDrawTriangle(&bg[0], &bg[2], &bg[3]);
      drawFlatQuad(0, 60, 400, 180, 255, 255, 255);
      drawFlatQuad(100, 250, 640, 350, 0, 0, 0);
      for (int y = 0; y < 240; y += 6)
        for (int x = 400 + (y / 6 % 2) * 6; x < 640; x += 12) drawFlatQuad((float)x, (float)y, (float)x + 6, (float)y + 6, 255, 255, 255);
      for (int y = 360; y < 480; y += 6)
        for (int x = (y / 6 % 2) * 6; x < 300; x += 12) drawFlatQuad((float)x, (float)y, (float)x + 6, (float)y + 6, 0, 0, 0);
      background.assign(glideBackBuffer(), glideBackBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);

      loadTexture();  // the sampler and unit state
      loadGlowTexture(c.edges);
      grDepthBufferMode(c.depthMode);
      grDepthBufferFunction(c.depthFn);
      grDepthMask(c.depthWrite ? FXTRUE : FXFALSE);
      grConstantColorValue(c.constant);
      grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, c.factor, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE,
                     FXFALSE);
      grAlphaBlendFunction(c.sf, c.df, GR_BLEND_ONE, GR_BLEND_ZERO);
      glideSpanForceGeneral(general != 0);
      if (!general) {
        EXPECT_NE(glideSpanSelect(), &glideSpanGeneral);
      }
      // Squares of several sizes at odd positions, one oow each (some nearer
      // than the depth cleared, some further); s and t from s0 to s0 + 256 *
      // reach (texture widths), s0 before the texture's start or near its end.
      const float sizes[] = {3, 7, 13, 40, 96, 200};
      const float starts[] = {0.0f, -100.4f, 230.7f, 37.9f};
      const float reaches[] = {1.0f, 2.7f, 0.4f};
      int n = 0;
      for (float size : sizes)
        for (int k = 0; k < 6; k++, n++) {
          const float x = 11.3f + (float)(n * 97 % 560), y = 5.7f + (float)(n * 61 % 400);
          const float oow = 0.02f + 0.015f * (float)(n % 5);
          const float s0 = starts[n % 4] * oow, s1 = s0 + 256.0f * reaches[n % 3] * oow;
          TestVertex v[4] = {{x, y, oow, 0, 0, 0, s0, s0, 0, 0},
                             {x + size, y, oow, 0, 0, 0, s1, s0, 0, 0},
                             {x + size, y + size, oow, 0, 0, 0, s1, s1, 0, 0},
                             {x, y + size, oow, 0, 0, 0, s0, s1, 0, 0}};
          grDrawTriangle(&v[0], &v[1], &v[2]);
          grDrawTriangle(&v[0], &v[2], &v[3]);
        }
      glideSpanForceGeneral(false);
      keepBuffers(&colour[general], &depth[general]);
    }
    int differ = 0, lit = 0;
    for (size_t i = 0; i < colour[0].size(); i++) {
      differ += colour[0][i] != colour[1][i] || depth[0][i] != depth[1][i];
      lit += colour[1][i] != background[i];
    }
    EXPECT_EQ(differ, 0);
    EXPECT_GT(lit, 5000);
  }
}

}  // namespace

namespace {

// Every 8-bit value of every component at every cell of the dither matrix:
// flat quads 64 pixels wide and 4 rows high, one per value, drawn by the
// specialised routine and by the general one, with the dither on and off.
TEST(SpanTest, EveryComponentValueDithersAsTheGeneralRoutine) {
  for (int dither = 0; dither < 2; dither++) {
    SCOPED_TRACE(dither ? "dither" : "no dither");
    std::vector<FxU16> colour[2];
    for (int general = 0; general < 2; general++) {
      glideSetNoBoard(FXFALSE);
      glideReset();
      glideSetDither(dither ? FXTRUE : FXFALSE);
      registerShowLayout();
      grBufferClear(0, 0, 0);
      grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                     GR_COMBINE_OTHER_CONSTANT, FXFALSE);
      glideSpanForceGeneral(general != 0);
      if (!general) {
        EXPECT_NE(glideSpanSelect(), &glideSpanGeneral);
      }
      for (int v = 0; v < 256; v++) {
        const float x = (float)(v % 10 * 64), y = (float)(v / 10 * 4);
        drawFlatQuad(x, y, x + 64, y + 4, (float)v, (float)(255 - v), (float)(v * 7 % 256));
      }
      glideSpanForceGeneral(false);
      colour[general].assign(glideBackBuffer(), glideBackBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);
    }
    int differ = 0;
    for (size_t i = 0; i < colour[0].size(); i++) differ += colour[0][i] != colour[1][i];
    EXPECT_EQ(differ, 0);
  }
}

}  // namespace

namespace {

// Textured squares with one oow, bilinear, unblended, GREATER (the ball's
// backdrop and its kind), over a mesh drawn first that lies partly in front
// of them: the squares run to the window's right edge and past its left one
// (where a last step of eight pixels would leave the row), from one pixel
// wide to the whole row, with t fixed along each row or turned so that it
// varies.
struct BackdropCase {
  const char* name;
  bool iterated;  // texture times iterated colour, else times the constant
  bool dither, depthWrite;
  bool turned;  // t varies along the rows
};

const BackdropCase kBackdropCases[] = {
    {"texture x constant", false, true, true, false},
    {"texture x constant, turned", false, true, true, true},
    {"texture x constant, undithered, depth kept", false, false, false, false},
    {"texture x iterated", true, true, true, false},
    {"texture x iterated, turned, undithered", true, false, true, true},
};

TEST(SpanTest, BackdropsWithOneOowMatchTheGeneralOne) {
  for (const BackdropCase& c : kBackdropCases) {
    SCOPED_TRACE(c.name);
    std::vector<FxU16> colour[2], depth[2];
    for (int general = 0; general < 2; general++) {
      glideSetNoBoard(FXFALSE);
      glideReset();
      glideSetDither(c.dither ? FXTRUE : FXFALSE);
      registerShowLayout();
      grClipWindow(0, 100, 639, 379);
      grBufferClear(0x40608000, 0, 0);
      wbuffer(GR_CMP_GREATER);
      loadTexture();
      grConstantColorValue(0xFF80C040);
      grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL,
                     c.iterated ? GR_COMBINE_LOCAL_ITERATED : GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE,
                     FXFALSE);
      glideSpanForceGeneral(general != 0);
      drawScene(5, false);  // oow 0.0004 .. 0.9: the squares' 0.1 passes in front of some, behind others
      grDepthMask(c.depthWrite ? FXTRUE : FXFALSE);
      const float lefts[] = {-30.0f, 0.0f, 3.6f, 120.2f, 631.5f, 633.0f, 638.7f};
      const float widths[] = {1.0f, 6.4f, 9.0f, 70.3f, 700.0f};
      int n = 0;
      for (float x : lefts)
        for (float w : widths) {
          const float y = 90.0f + (float)(n * 37 % 280), h = 4.0f + (float)(n % 7) * 9.0f, oow = 0.1f;
          const float e = 255.0f * oow, turn = c.turned ? 0.3f * e : 0.0f;
          TestVertex v[4] = {{x, y, oow, 30, 200, 90, 0, 0, 0, 0},
                             {x + w, y, oow, 250, 40, 10, e, turn, 0, 0},
                             {x + w, y + h, oow, 60, 90, 240, e - turn, e, 0, 0},
                             {x, y + h, oow, 140, 10, 30, -turn, e, 0, 0}};
          grDrawTriangle(&v[0], &v[1], &v[2]);
          grDrawTriangle(&v[0], &v[2], &v[3]);
          n++;
        }
      glideSpanForceGeneral(false);
      keepBuffers(&colour[general], &depth[general]);
    }
    EXPECT_EQ(buffersDiffer(colour, depth), 0);
  }
}

}  // namespace
