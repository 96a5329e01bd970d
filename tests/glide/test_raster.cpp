// Coverage, fill rule, clipping, culling, interpolation and hostile vertices.
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "glide_fixture.h"

namespace {

class RasterTest : public GlideTest {
 protected:
  // Additive blending of a dim grey: a pixel drawn twice shows twice the value.
  void additive() {
    grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
  }
  static FxU16 once() { return rgb565(8, 8, 8); }
  static void drawFan(const std::vector<TestVertex>& poly, size_t hub) {
    const size_t n = poly.size();
    for (size_t i = 1; i + 1 < n; i++)
      grDrawTriangle(&poly[hub], &poly[(hub + i) % n], &poly[(hub + i + 1) % n]);
  }
  static std::vector<FxU16> snapshot() {
    return std::vector<FxU16>(glideBackBuffer(), glideBackBuffer() + GLIDE_WIDTH * GLIDE_HEIGHT);
  }
};

std::vector<TestVertex> polygon(std::initializer_list<std::pair<float, float>> pts) {
  std::vector<TestVertex> v;
  for (auto& p : pts) v.push_back(tv(p.first, p.second, 8, 8, 8));
  return v;
}

TEST_F(RasterTest, SharedEdgesAreDrawnExactlyOnceWithoutGaps) {
  // Convex polygons with fractional corners, corners on pixel centres and
  // edges that run exactly through rows and columns of centres.
  const std::vector<std::vector<TestVertex>> polys = {
      polygon({{10.3f, 10.7f}, {90.1f, 14.2f}, {100.9f, 70.5f}, {40.4f, 95.3f}, {5.6f, 60.1f}}),
      polygon({{200.5f, 20.5f}, {260.5f, 20.5f}, {260.5f, 80.5f}, {200.5f, 80.5f}}),
      polygon({{300.0f, 100.0f}, {340.0f, 100.0f}, {380.0f, 140.0f}, {340.0f, 180.0f}, {300.0f, 180.0f}}),
      polygon({{420.25f, 300.0625f}, {421.0f, 300.0f}, {600.5f, 301.0f}, {590.0f, 420.75f}}),
  };
  for (size_t k = 0; k < polys.size(); k++) {
    SCOPED_TRACE(k);
    glideReset();
    registerShowLayout();
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    additive();
    drawFan(polys[k], 0);
    const std::vector<FxU16> first = snapshot();
    int covered = 0;
    for (FxU16 p : first) {
      ASSERT_TRUE(p == 0 || p == once()) << "a pixel was drawn twice";
      covered += p != 0;
    }
    EXPECT_GT(covered, 100);
    // Another triangulation of the same polygon covers exactly the same pixels.
    for (size_t hub = 1; hub < polys[k].size(); hub++) {
      glideReset();
      registerShowLayout();
      grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                     GR_COMBINE_OTHER_CONSTANT, FXFALSE);
      additive();
      drawFan(polys[k], hub);
      EXPECT_EQ(first, snapshot()) << "hub " << hub;
    }
  }
}

TEST_F(RasterTest, KnownTriangleCoversTheExpectedPixels) {
  // Right triangle with legs of 8 on whole pixel corners: a centre (x+.5, y+.5)
  // is inside when x + y < 7; the hypotenuse passes exactly through the centres
  // with x + y = 7 and, being a right-hand edge, does not own them.
  for (int winding = 0; winding < 2; winding++) {
    glideReset();
    registerShowLayout();
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    TestVertex a = tv(100, 200), b = tv(108, 200), c = tv(100, 208);
    if (winding) grDrawTriangle(&a, &c, &b);
    else grDrawTriangle(&a, &b, &c);
    for (int y = 190; y < 220; y++)
      for (int x = 90; x < 120; x++) {
        const int lx = x - 100, ly = y - 200;
        const bool inside = lx >= 0 && ly >= 0 && lx + ly < 7;
        EXPECT_EQ(back(x, y) != 0, inside) << x << "," << y;
      }
    EXPECT_EQ(countBack(0xFFFF), 28);
  }
}

TEST_F(RasterTest, SquareOnPixelCentresOwnsItsTopAndLeftEdgesOnly) {
  TestVertex a = tv(10.5f, 10.5f), b = tv(20.5f, 10.5f), c = tv(20.5f, 20.5f), d = tv(10.5f, 20.5f);
  grDrawTriangle(&a, &b, &c);
  grDrawTriangle(&a, &c, &d);
  for (int y = 5; y < 25; y++)
    for (int x = 5; x < 25; x++) EXPECT_EQ(back(x, y) != 0, x >= 10 && x < 20 && y >= 10 && y < 20);
}

// Coverage against the fill rule evaluated at every pixel centre: each edge
// function E = dx (Py - y0) - dy (Px - x0), in 1/16 pixel, at least 0 on top
// and left edges and at least 1 on the others. Vertices on the 1/16 grid
// (so snapping keeps them) in every shape the walk treats apart: edges
// through rows of centres, middle vertices on and off a centre row, flat
// tops and bottoms, slivers, and vertices far outside the clip window.
TEST_F(RasterTest, CoverageMatchesTheFillRuleAtEveryCentre) {
  const int cx0 = 100, cy0 = 90, cx1 = 299, cy1 = 259;  // clip window, maxima inclusive
  grClipWindow(cx0, cy0, cx1, cy1);
  std::mt19937 rng(2024);
  auto coord = [&](int lo, int hi) { return lo * 16 + (int)(rng() % (unsigned)((hi - lo) * 16)); };
  struct Shape {
    int spread;      // pixels around the window's centre the vertices fall within
    bool flat;       // two vertices on one row
    bool centreRow;  // the vertices' rows on pixel centres
  };
  const Shape shapes[] = {{12, false, false}, {12, true, false}, {12, false, true}, {150, false, false},
                          {150, true, true},  {3000, false, false}, {40, false, true}};
  for (const Shape& sh : shapes) {
    for (int n = 0; n < 200; n++) {
      int X[3], Y[3];
      for (int k = 0; k < 3; k++) {
        X[k] = coord(200 - sh.spread, 200 + sh.spread);
        Y[k] = coord(175 - sh.spread, 175 + sh.spread);
        if (sh.centreRow) Y[k] = (Y[k] & ~15) | 8;
      }
      if (sh.flat) Y[rng() % 3 == 0 ? 0 : 1] = Y[2];
      const int64_t area = (int64_t)(X[1] - X[0]) * (Y[2] - Y[0]) - (int64_t)(X[2] - X[0]) * (Y[1] - Y[0]);
      if (area == 0) continue;
      grBufferClear(0, 0, 0);
      TestVertex v[3];
      for (int k = 0; k < 3; k++) v[k] = tv((float)X[k] / 16.0f, (float)Y[k] / 16.0f);
      grDrawTriangle(&v[0], &v[1], &v[2]);
      // The clip window's last column and row: a vertex exactly on one stands
      // for the far side of that pixel.
      int x[3], y[3];
      for (int k = 0; k < 3; k++) {
        x[k] = X[k] == cx1 * 16 ? X[k] + 16 : X[k];
        y[k] = Y[k] == cy1 * 16 ? Y[k] + 16 : Y[k];
      }
      if (area < 0) {
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
      }
      int wrong = 0;
      for (int py = cy0 - 1; py <= cy1 + 1; py++)
        for (int px = cx0 - 1; px <= cx1 + 1; px++) {
          bool inside = px >= cx0 && px <= cx1 && py >= cy0 && py <= cy1;
          for (int k = 0; k < 3 && inside; k++) {
            const int64_t dx = x[(k + 1) % 3] - x[k], dy = y[(k + 1) % 3] - y[k];
            const int64_t E = dx * (py * 16 + 8 - y[k]) - dy * (px * 16 + 8 - x[k]);
            const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
            inside = E >= (topLeft ? 0 : 1);
          }
          wrong += (back(px, py) == 0xFFFF) != inside;
        }
      ASSERT_EQ(wrong, 0) << "spread " << sh.spread << " (" << X[0] << "," << Y[0] << ") (" << X[1] << "," << Y[1]
                          << ") (" << X[2] << "," << Y[2] << ") in 1/16 pixel";
    }
  }
}

TEST_F(RasterTest, SubPixelSnapping) {
  // Positions are held to 1/16 pixel: a corner at 10.49 and one at 10.52 snap to
  // 10.5 and draw the same pixels; 10.53 snaps past the centre.
  auto covered = [](float x0) {
    glideReset();
    registerShowLayout();
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    TestVertex a = tv(x0, 0), b = tv(30, 0), c = tv(x0, 30);
    grDrawTriangle(&a, &b, &c);
    return back(10, 5) != 0;
  };
  EXPECT_TRUE(covered(10.49f));
  EXPECT_TRUE(covered(10.52f));
  EXPECT_FALSE(covered(10.6f));
}

TEST_F(RasterTest, ClipWindowMaximaAreInclusive) {
  grClipWindow(10, 20, 30, 40);
  TestVertex a = tv(-100, -100), b = tv(2000, -100), c = tv(-100, 2000);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(countBack(0xFFFF), 21 * 21);
  EXPECT_NE(back(10, 20), 0);
  EXPECT_NE(back(30, 40), 0);
  EXPECT_EQ(back(31, 40), 0);
  EXPECT_EQ(back(30, 41), 0);
  EXPECT_EQ(back(9, 20), 0);
}

TEST_F(RasterTest, QuadCutToTheClipMaximaFillsTheLastColumnAndRow) {
  // A full-screen sprite as the show's quad clipper leaves it in the letterbox.
  grClipWindow(0, 100, 639, 379);
  TestVertex a = tv(0, 100), b = tv(639, 100), c = tv(0, 379), d = tv(639, 379);
  grDrawTriangle(&a, &b, &d);
  grDrawTriangle(&a, &d, &c);
  EXPECT_EQ(countBack(0xFFFF), 640 * 280);
  EXPECT_NE(back(639, 379), 0);
  EXPECT_NE(back(0, 100), 0);
  // Inside the window nothing moves: a square ending at 300 stops before column 300.
  glideReset();
  registerShowLayout();
  grClipWindow(0, 100, 639, 379);
  TestVertex e = tv(200, 150), f = tv(300, 150), g = tv(200, 250), h = tv(300, 250);
  grDrawTriangle(&e, &f, &h);
  grDrawTriangle(&e, &h, &g);
  EXPECT_EQ(countBack(0xFFFF), 100 * 100);
}

TEST_F(RasterTest, ClipWindowBeyondTheScreenStopsAtTheScreen) {
  grClipWindow(600, 450, 5000, 5000);
  TestVertex a = tv(0, 0), b = tv(5000, 0), c = tv(0, 5000);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(countBack(0xFFFF), 40 * 30);
}

TEST_F(RasterTest, CullModes) {
  struct Case {
    GrCullMode_t mode;
    bool clockwise;
    bool drawn;
  } cases[] = {
      {GR_CULL_DISABLE, true, true},    {GR_CULL_DISABLE, false, true},
      {GR_CULL_NEGATIVE, true, true},   {GR_CULL_NEGATIVE, false, false},
      {GR_CULL_POSITIVE, true, false},  {GR_CULL_POSITIVE, false, true},
  };
  for (const Case& c : cases) {
    glideReset();
    registerShowLayout();
    grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
    grCullMode(c.mode);
    // Clockwise on the screen (y grows downwards): left, right, then below.
    TestVertex a = tv(10, 10), b = tv(50, 10), d = tv(10, 50);
    if (c.clockwise) grDrawTriangle(&a, &b, &d);
    else grDrawTriangle(&a, &d, &b);
    EXPECT_EQ(countBack(0xFFFF) > 0, c.drawn) << c.mode << " " << c.clockwise;
  }
}

TEST_F(RasterTest, GouraudColourIsSampledAtPixelCentres) {
  // Red rises by one per pixel from 0 at x = 0: pixel x samples x + 0.5.
  TestVertex a = tv(0, 0, 0, 0, 0), b = tv(256, 0, 256, 0, 0), c = tv(0, 256, 0, 0, 0);
  c.r = 0;
  grDrawTriangle(&a, &b, &c);
  for (int x = 0; x < 200; x += 7) EXPECT_EQ(back(x, 2) >> 11, x >> 3) << x;
  // Blue interpolates down the y axis the same way.
  glideReset();
  registerShowLayout();
  grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  a = tv(0, 0, 0, 0, 0);
  b = tv(256, 0, 0, 0, 0);
  c = tv(0, 256, 0, 0, 256);
  grDrawTriangle(&a, &b, &c);
  for (int y = 0; y < 200; y += 9) EXPECT_EQ(back(1, y) & 31, y >> 3) << y;
}

TEST_F(RasterTest, ColourOutsideTheByteRangeIsClamped) {
  TestVertex a = tv(0, 0, 400, -50, 1e30f), b = tv(40, 0, 400, -50, 1e30f), c = tv(0, 40, 400, -50, 1e30f);
  grDrawTriangle(&a, &b, &c);
  EXPECT_EQ(back(5, 5), rgb565(255, 0, 255));
}

TEST_F(RasterTest, LinesDrawHalfOpenSoPolylinesShareVertices) {
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
  // A closed polyline of mixed slopes: every pixel drawn once.
  const TestVertex pts[] = {tv(50.5f, 50.5f, 8, 8, 8), tv(150.5f, 60.5f, 8, 8, 8), tv(160.5f, 200.5f, 8, 8, 8),
                            tv(40.5f, 180.5f, 8, 8, 8), tv(50.5f, 50.5f, 8, 8, 8)};
  for (int i = 0; i < 4; i++) grDrawLine(&pts[i], &pts[i + 1]);
  int drawn = 0;
  for (int i = 0; i < GLIDE_WIDTH * GLIDE_HEIGHT; i++) {
    const FxU16 p = glideBackBuffer()[i];
    ASSERT_TRUE(p == 0 || p == rgb565(8, 8, 8));
    drawn += p != 0;
  }
  // One pixel per step of each segment's major axis: 100 + 140 + 120 + 130.
  EXPECT_EQ(drawn, 100 + 140 + 120 + 130);
}

TEST_F(RasterTest, LineEndsAndClipping) {
  TestVertex a = tv(10.5f, 5.5f), b = tv(20.5f, 5.5f);
  grDrawLine(&a, &b);
  for (int x = 8; x < 23; x++) EXPECT_EQ(back(x, 5) != 0, x >= 10 && x < 20) << x;
  glideReset();
  registerShowLayout();
  grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  grClipWindow(0, 100, 639, 379);
  TestVertex c = tv(320.5f, -5000.0f), d = tv(320.5f, 5000.0f);
  grDrawLine(&c, &d);
  EXPECT_EQ(countBack(0xFFFF), 280);
  EXPECT_NE(back(320, 100), 0);
  EXPECT_NE(back(320, 379), 0);
}

TEST_F(RasterTest, DrawHookSeesEveryCallWithTheCallersPointers) {
  struct Log {
    int triangles = 0, lines = 0;
    const void* first = nullptr;
  } log;
  glideSetDrawHook(
      [](void* user, int count, const void* const* v) {
        Log* l = (Log*)user;
        (count == 3 ? l->triangles : l->lines)++;
        if (!l->first) l->first = v[0];
      },
      &log);
  TestVertex a = tv(1, 1), b = tv(5, 1), c = tv(1, 5);
  grDrawTriangle(&a, &b, &c);
  grDrawLine(&b, &c);
  TestVertex n = tv(NAN, 0);
  grDrawTriangle(&n, &b, &c);  // dropped, but still seen
  EXPECT_EQ(log.triangles, 2);
  EXPECT_EQ(log.lines, 1);
  EXPECT_EQ(log.first, &a);
}

// Hostile vertices: nothing is written outside the clip window, and nothing
// crashes or reads out of bounds (this test runs under ASan in the asan build).
TEST_F(RasterTest, HostileVerticesStayInsideTheClipWindow) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float specials[] = {nan, inf, -inf, 1e30f, -1e30f, 1048576.0f, -1048575.0f, 3e9f, 0.0f,
                            320.0f, 639.99f, 480.0f, -0.0f, 1e-30f, 100.0f, 379.5f};
  std::mt19937 rng(12345);
  auto pick = [&](bool wild) {
    if (wild && rng() % 3 == 0) return specials[rng() % (sizeof specials / sizeof specials[0])];
    return (float)((int)(rng() % 1400) - 380) + (float)(rng() % 16) / 16.0f;
  };
  grClipWindow(0, 100, 639, 379);
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_ALWAYS);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
  grAlphaBlendFunction(GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ONE, GR_BLEND_ZERO);
  for (int i = 0; i < 20000; i++) {
    TestVertex v[3];
    for (TestVertex& t : v) {
      t = TestVertex{pick(true), pick(true), pick(true), pick(true), pick(true), pick(true),
                     pick(true), pick(true), 0, 0};
      if (rng() % 4 == 0) t = v[0];  // degenerate: repeated corners
    }
    if (i % 3 == 0) grDrawLine(&v[0], &v[1]);
    else grDrawTriangle(&v[0], &v[1], &v[2]);
  }
  for (int y = 0; y < GLIDE_HEIGHT; y++) {
    if (y >= 100 && y <= 379) continue;
    for (int x = 0; x < GLIDE_WIDTH; x++) {
      ASSERT_EQ(back(x, y), 0) << x << "," << y;
      ASSERT_EQ(depthAt(x, y), 0) << x << "," << y;
    }
  }
  EXPECT_GT(countBack(0), 0);
}

}  // namespace
