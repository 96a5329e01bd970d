// Shared set-up for the device tests: a vertex in the show's 40-byte layout,
// a fresh board per test, and pixel helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "glide.h"

struct TestVertex {
  float x, y, oow, r, g, b, sow, tow, sow1, tow1;
};

inline TestVertex tv(float x, float y, float r = 255, float g = 255, float b = 255, float oow = 0.5f,
                     float s = 0, float t = 0) {
  return TestVertex{x, y, oow, r, g, b, s * oow, t * oow, 0, 0};
}

inline void registerShowLayout(void) {
  grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_Q, 8, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST0, 24, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST1, 32, GR_PARAM_ENABLE);
}

// A board opened as the show opens it, full-screen clip, dither off unless a test wants it.
class GlideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RETRACE_TEST_THREADS runs every test on the recorded, many-thread path.
    const char* threads = getenv("RETRACE_TEST_THREADS");
    glideSetThreads(threads ? atoi(threads) : 1);
    glideSetNoBoard(FXFALSE);
    glideSetDither(FXFALSE);
    glideReset();
    registerShowLayout();
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  }
  void TearDown() override {
    glideSetDither(FXTRUE);
    glideSetDrawHook(nullptr, nullptr);
    glideSetSwapHook(nullptr, nullptr);
  }
  static FxU16 back(int x, int y) { return glideBackBuffer()[y * GLIDE_WIDTH + x]; }
  static FxU16 depthAt(int x, int y) { return glideDepthBuffer()[y * GLIDE_WIDTH + x]; }
  static int countBack(FxU16 value) {
    int n = 0;
    for (int i = 0; i < GLIDE_WIDTH * GLIDE_HEIGHT; i++) n += glideBackBuffer()[i] == value;
    return n;
  }
};

inline FxU16 rgb565(int r, int g, int b) { return (FxU16)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3)); }
// The show's RGBA constant colour format.
inline GrColor_t rgba(int r, int g, int b, int a) {
  return (GrColor_t)r << 24 | (GrColor_t)g << 16 | (GrColor_t)b << 8 | (GrColor_t)a;
}

// Writes the back or front buffer as a PNG (for looking at a test's picture).
bool writePng565(const char* path, const FxU16* pixels);
