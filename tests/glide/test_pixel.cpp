// The pixel pipeline's formulas: combine, blend, depth compare and w-buffer
// values, dither, chroma key.
#include <cmath>

#include "device.h"
#include "glide_fixture.h"

namespace {

using PixelTest = GlideTest;

GlideFragment frag(int r, int g, int b, int a, FxU32 texel = 0, FxU32 depth = 0) {
  GlideFragment f;
  f.r = r;
  f.g = g;
  f.b = b;
  f.a = a;
  f.texel = texel;
  f.depth = depth;
  return f;
}

// Colour combine: iterated (200, 100, 40, alpha 0), constant (60, 120, 250, alpha 128),
// texel (10, 20, 30, alpha 64); the red component is checked (and green where the
// factor is per component).
TEST_F(PixelTest, ColourCombineFormulas) {
  struct Case {
    int fn, factor, local, other, invert;
    int red, green;
  } cases[] = {
      {GR_COMBINE_FUNCTION_ZERO, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 0, 0},
      {GR_COMBINE_FUNCTION_ZERO, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 1, 255, 255},
      {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 200, 100},
      {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_ITERATED, 0, 60, 120},
      {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 1, 55, 155},
      // local alpha: the alpha combine's local input (constant alpha 128 here)
      {GR_COMBINE_FUNCTION_LOCAL_ALPHA, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 128, 128},
      // f * other with f = local (per component): 200 * (60 + 1) / 256
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_ITERATED, 0, 47, 47},
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_TEXTURE, 0, 10, 20},
      // texel times iterated colour, the show's textured-mesh combine: 10 * 201 / 256, 20 * 101 / 256
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_TEXTURE, 0, 7, 7},
      // factor other alpha: the alpha combine's other input (constant alpha 128): 10 * 129 / 256
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_OTHER_ALPHA, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_TEXTURE, 0, 5, 10},
      // factor texture rgb on a constant other: 60 * 11 / 256, 120 * 21 / 256
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_TEXTURE_RGB, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 2, 9},
      // one minus texture alpha: 60 * (255 - 64 + 1) / 256
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE_MINUS_TEXTURE_ALPHA, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 45, 90},
      // f * other + local, clamped: 60 + 200
      {GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 255, 220},
      // f * other + local alpha (128)
      {GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE, 0, 138, 148},
      // f * (other - local), negative clamps to 0: 60 - 200 and 120 - 100
      {GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 0, 20},
      // blend: local alpha 128 as factor, (60 - 200) * 129 / 256 + 200 = -70 + 200 (truncated toward zero)
      {GR_COMBINE_FUNCTION_BLEND, GR_COMBINE_FACTOR_LOCAL_ALPHA, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 130, 110},
      // ... adding the local alpha (128) in place of the local colour: -70 + 128, 10 + 128
      {GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA, GR_COMBINE_FACTOR_LOCAL_ALPHA, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 58, 138},
      // f * (-local) + local with f = one minus local alpha (127): 200 - 200 * 128 / 256
      {GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL, GR_COMBINE_FACTOR_ONE_MINUS_LOCAL_ALPHA, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 100, 50},
      {GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 0, 200, 100},
      {GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_ITERATED, 0, 68, 8},
      // invert after the function, then clamp
      {GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_CONSTANT, 1, 0, 35},
  };
  grConstantColorValue(rgba(60, 120, 250, 128));
  grAlphaCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  for (const Case& c : cases) {
    grColorCombine(c.fn, c.factor, c.local, c.other, c.invert);
    GlideFragment f = frag(200, 100, 40, 0, 0x400A141Eu);
    FxU32 rgb;
    int alpha;
    ASSERT_TRUE(glideCombine(&f, &rgb, &alpha));
    EXPECT_EQ((int)(rgb >> 16), c.red) << "fn " << c.fn << " factor " << c.factor << " invert " << c.invert;
    EXPECT_EQ((int)((rgb >> 8) & 0xFF), c.green) << "fn " << c.fn << " factor " << c.factor;
  }
}

TEST_F(PixelTest, AlphaCombineFormulas) {
  // iterated alpha 0 (the show's vertices carry none), constant alpha 200, texel alpha 64
  struct Case {
    int fn, factor, local, other, invert;
    int alpha;
  } cases[] = {
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_NONE, GR_COMBINE_OTHER_CONSTANT, 0, 200},
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_ITERATED, 0, 0},
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED, GR_COMBINE_OTHER_TEXTURE, 0, 64},
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE, 0, 50},
      {GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_TEXTURE_ALPHA, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_CONSTANT, 0, 50},
      {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE, 1, 55},
      {GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE, 0, 255},
      // (64 - 200) * (55 + 1) / 256 + 200, truncated toward zero
      {GR_COMBINE_FUNCTION_BLEND, GR_COMBINE_FACTOR_ONE_MINUS_LOCAL, GR_COMBINE_LOCAL_CONSTANT, GR_COMBINE_OTHER_TEXTURE, 0, 171},
      // depth as the local alpha: the top 8 bits of the pixel's depth value 0x9A00
      {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_DEPTH, GR_COMBINE_OTHER_TEXTURE, 0, 0x9A},
  };
  grConstantColorValue(rgba(0, 0, 0, 200));
  for (const Case& c : cases) {
    grAlphaCombine(c.fn, c.factor, c.local, c.other, c.invert);
    GlideFragment f = frag(1, 2, 3, 0, 0x40FFFFFFu, 0x9A00);
    FxU32 rgb;
    int alpha;
    ASSERT_TRUE(glideCombine(&f, &rgb, &alpha));
    EXPECT_EQ(alpha, c.alpha) << "fn " << c.fn << " factor " << c.factor << " local " << c.local;
  }
}

TEST_F(PixelTest, TextureUnitCombine) {
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grAlphaCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  struct Case {
    int rgbFn, rgbFactor, alphaFn, alphaFactor, rgbInv, alphaInv;
    FxU32 rgb;
    int alpha;
  } cases[] = {
      // the show's set-up: the texel passes unchanged
      {GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, 0, 0, 0x804020, 0x90},
      {GR_COMBINE_FUNCTION_ZERO, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, 1, 0, 0xFFFFFF, 0x90},
      {GR_COMBINE_FUNCTION_LOCAL_ALPHA, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, 0, 1, 0x909090, 0x6F},
      // (other - local) * one + local with no unit upstream: other is 0
      {GR_COMBINE_FUNCTION_BLEND, GR_COMBINE_FACTOR_ONE, GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL, GR_COMBINE_FACTOR_ZERO, 0, 0, 0x000000, 0x90},
  };
  for (const Case& c : cases) {
    grTexCombine(GR_TMU0, c.rgbFn, c.rgbFactor, c.alphaFn, c.alphaFactor, c.rgbInv, c.alphaInv);
    GlideFragment f = frag(0, 0, 0, 0, 0x90804020u);
    FxU32 rgb;
    int alpha;
    ASSERT_TRUE(glideCombine(&f, &rgb, &alpha));
    EXPECT_EQ(rgb, c.rgb) << c.rgbFn;
    EXPECT_EQ(alpha, c.alpha) << c.alphaFn;
  }
}

// Blend: source (200, 100, 40) alpha a over destination 565 (16, 32, 8) * 8 steps.
TEST_F(PixelTest, BlendFormulas) {
  const FxU16 dst = (FxU16)(20 << 11 | 40 << 5 | 10);  // widened: 165, 162, 82
  struct Case {
    int sf, df, alpha;
    int r, g, b;  // 8-bit result before narrowing
  } cases[] = {
      {GR_BLEND_ONE, GR_BLEND_ZERO, 0, 200, 100, 40},
      {GR_BLEND_ZERO, GR_BLEND_ONE, 0, 165, 162, 82},
      {GR_BLEND_ONE, GR_BLEND_ONE, 0, 255, 255, 122},
      // translucency: s * (a + 1) / 256 + d * (256 - a) / 256, with a = 25
      {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, 25, (200 * 26 + 165 * 231) >> 8, (100 * 26 + 162 * 231) >> 8,
       (40 * 26 + 82 * 231) >> 8},
      {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, 0, 165, 162, 82},
      {GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, 255, 200, 100, 40},
      // blendAddAlpha: s + d * (a + 1) / 256
      {GR_BLEND_ONE, GR_BLEND_SRC_ALPHA, 127, 255, 100 + 81, 40 + 41},
      // multiply: d * (s + 1) / 256
      {GR_BLEND_ZERO, GR_BLEND_SRC_COLOR, 0, 165 * 201 >> 8, 162 * 101 >> 8, 82 * 41 >> 8},
      {GR_BLEND_ZERO, GR_BLEND_ONE_MINUS_SRC_COLOR, 0, 165 * 56 >> 8, 162 * 156 >> 8, 82 * 216 >> 8},
      // DST_COLOR as the source factor: s * (d + 1) / 256
      {GR_BLEND_DST_COLOR, GR_BLEND_ZERO, 0, 200 * 166 >> 8, 100 * 163 >> 8, 40 * 83 >> 8},
      {GR_BLEND_ONE_MINUS_DST_COLOR, GR_BLEND_ZERO, 0, 200 * 91 >> 8, 100 * 94 >> 8, 40 * 174 >> 8},
      // no alpha plane: destination alpha reads 255
      {GR_BLEND_DST_ALPHA, GR_BLEND_ONE_MINUS_DST_ALPHA, 0, 200, 100 + (162 >> 8), 40},
      // alpha saturate: min(a, 1 - dst alpha) = 0 -> weight 1
      {GR_BLEND_ALPHA_SATURATE, GR_BLEND_ZERO, 200, 0, 0, 0},
  };
  for (const Case& c : cases) {
    grAlphaBlendFunction(c.sf, c.df, GR_BLEND_ONE, GR_BLEND_ZERO);
    const FxU16 out = glideBlendDither(0, 0, 200u << 16 | 100u << 8 | 40u, c.alpha, dst);
    EXPECT_EQ(out, rgb565(c.r, c.g, c.b)) << "sf " << c.sf << " df " << c.df << " a " << c.alpha;
  }
}

TEST_F(PixelTest, DepthComparesAllEight) {
  // incoming 100 against stored 50, 100, 150
  const bool expect[8][3] = {
      {false, false, false}, {false, false, true}, {false, true, false}, {false, true, true},
      {true, false, false},  {true, false, true},  {true, true, false},  {true, true, true},
  };
  const FxU32 stored[3] = {50, 100, 150};
  for (int fn = 0; fn < 8; fn++)
    for (int k = 0; k < 3; k++) EXPECT_EQ(glideDepthCompare(fn, 100, stored[k]), expect[fn][k]) << fn << " " << k;
}

TEST_F(PixelTest, WBufferValuesFromOow) {
  struct Case {
    float oow;
    FxU16 stored;
  } cases[] = {{1.0f, 0},         {0.875f, 1024},   {0.75f, 2048},   {0.625f, 3072}, {0.5f, 4096},
               {0.25f, 8192},     {2.0f, 0},        {1e30f, 0},      {1e-6f, 0xFFFF}, {0.0f, 0xFFFF},
               {-0.5f, 0xFFFF},   {NAN, 0xFFFF},    {0.0005f, 45056 - 98}};
  for (const Case& c : cases) EXPECT_EQ(glideDepthFromOow(c.oow), c.stored) << c.oow;
  // Order: a smaller oow (further away) never stores a smaller value.
  FxU16 prev = 0;
  for (float oow = 1.0f; oow > 1e-6f; oow *= 0.999f) {
    const FxU16 d = glideDepthFromOow(oow);
    ASSERT_GE(d, prev) << oow;
    prev = d;
  }
}

TEST_F(PixelTest, DepthTestAndWritesThroughTriangles) {
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_GREATER);
  grBufferClear(0, 0, 0);
  // Near (oow 0.5 -> 4096) drawn first; a further one (oow 0.25 -> 8192) wins
  // under GREATER, the show's compare: larger 1/oow wins.
  TestVertex a = tv(0, 0, 255, 0, 0, 0.5f), b = tv(64, 0, 255, 0, 0, 0.5f), c = tv(0, 64, 255, 0, 0, 0.5f);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(depthAt(5, 5), 4096);
  TestVertex d = tv(0, 0, 0, 0, 255, 0.25f), e = tv(64, 0, 0, 0, 255, 0.25f), f = tv(0, 64, 0, 0, 255, 0.25f);
  grDrawTriangle(&d, &e, &f);
  EXPECT_EQ(back(5, 5), rgb565(0, 0, 255));
  EXPECT_EQ(depthAt(5, 5), 8192);
  // The nearer one again fails; with depth writes off a pass leaves depth alone.
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(back(5, 5), rgb565(0, 0, 255));
  grDepthBufferFunction(GR_CMP_ALWAYS);
  grDepthMask(FXFALSE);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(back(5, 5), rgb565(255, 0, 0));
  EXPECT_EQ(depthAt(5, 5), 8192);
  // Disabled: no test, no write.
  grDepthMask(FXTRUE);
  grDepthBufferMode(GR_DEPTHBUFFER_DISABLE);
  grDepthBufferFunction(GR_CMP_NEVER);
  grDrawTriangle(&d, &e, &f);
  EXPECT_EQ(back(5, 5), rgb565(0, 0, 255));
  EXPECT_EQ(depthAt(5, 5), 8192);
}

TEST_F(PixelTest, DitherMatrix) {
  glideSetDither(FXTRUE);
  const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  // Values that are not widened 565 components are spread by the matrix.
  for (int v : {3, 100, 129, 250}) {
    grBufferClear(rgba(v, v, v, 0), 0, 0);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) {
        const int d = matrix[y][x];
        const int r5 = (2 * v - v / 16 + v / 128 + d) / 16;
        const int g6 = (4 * v - v / 16 + v / 64 + d) / 16;
        const FxU16 p = back(x + 8, y + 4);  // positions repeat every 4 pixels
        if (((r5 << 3) | (r5 >> 2)) != v) {
          EXPECT_EQ(p >> 11, r5) << v << " @" << x << "," << y;
        }
        if (((g6 << 2) | (g6 >> 4)) != v) {
          EXPECT_EQ((p >> 5) & 63, g6) << v << " @" << x << "," << y;
        }
      }
  }
  // White and black are exact everywhere; so is every widened 565 value.
  for (GrColor_t c : {rgba(255, 255, 255, 0), rgba(0, 0, 0, 0), rgba(132, 130, 16, 0)}) {
    grBufferClear(c, 0, 0);
    const FxU16 want = rgb565((int)(c >> 24), (int)(c >> 16) & 0xFF, (int)(c >> 8) & 0xFF);
    for (int y = 0; y < 4; y++)
      for (int x = 0; x < 4; x++) EXPECT_EQ(back(x, y), want);
  }
  // Dither off: truncation.
  glideSetDither(FXFALSE);
  grBufferClear(rgba(100, 100, 100, 0), 0, 0);
  EXPECT_EQ(back(1, 1), rgb565(100, 100, 100));
}

TEST_F(PixelTest, ChromaKeyOnTrianglesComparesTheOtherInput) {
  grChromakeyValue(rgba(255, 0, 0, 77));  // alpha is ignored
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
  // Colour combine's other input is the iterated colour: a red triangle is keyed out.
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_ITERATED, FXFALSE);
  TestVertex a = tv(0, 0, 255, 0, 0), b = tv(20, 0, 255, 0, 0), c = tv(0, 20, 255, 0, 0);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(back(2, 2), 0);
  TestVertex d = tv(0, 0, 255, 1, 0), e = tv(20, 0, 255, 1, 0), f = tv(0, 20, 255, 1, 0);
  grDrawTriangle(&d, &e, &f);
  EXPECT_EQ(back(2, 2), rgb565(255, 0, 0));
  // With other = constant, the constant is compared, not the output colour.
  glideReset();
  registerShowLayout();
  grChromakeyValue(rgba(1, 2, 3, 0));
  grChromakeyMode(GR_CHROMAKEY_ENABLE);
  grConstantColorValue(rgba(1, 2, 3, 255));
  grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(back(2, 2), 0);
  grChromakeyMode(GR_CHROMAKEY_DISABLE);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(back(2, 2), rgb565(255, 0, 0));
}

TEST_F(PixelTest, ColourMaskOffStillWritesDepth) {
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_ALWAYS);
  grColorMask(FXFALSE, FXFALSE);
  TestVertex a = tv(0, 0, 255, 0, 0, 0.5f), b = tv(20, 0, 255, 0, 0, 0.5f), c = tv(0, 20, 255, 0, 0, 0.5f);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(back(2, 2), 0);
  EXPECT_EQ(depthAt(2, 2), 4096);
}

}  // namespace
