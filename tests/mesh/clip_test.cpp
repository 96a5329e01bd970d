// Screen-space clipping: the triangle clipper's cases with the exact
// triangles and vertex orders that reach the device, clipEdge's rules,
// the line reject and the quad clipper.
#include <cmath>

#include "meshtest.h"
#include "show.h"

namespace {

class Clip : public ::testing::Test {
 protected:
  void SetUp() override {
    glideReset();
    gClipMinX = 0, gClipMinY = 100, gClipMaxX = 639, gClipMaxY = 379;
  }
  void TearDown() override {
    rec_.stop();
    gClipMinX = 0, gClipMinY = 100, gClipMaxX = 639, gClipMaxY = 379;
  }
  DrawRecorder rec_;
};

bool sameVertex(const ScreenVertex& a, const ScreenVertex& b) { return memcmp(&a, &b, sizeof a) == 0; }

// One row of the clipper's table. Corners are named A, B, C for the inputs
// and 1, 2 for the new vertices T1 and T2, each made by clipEdge from an
// inside and an outside corner.
struct Row {
  const char* what;
  ScreenVertex a, b, c;
  const char* t1;  // "pq": T1 = clipEdge(p, q, code of q); "" for none
  const char* t2;
  const char* tris[2];  // vertex orders of the triangles drawn
};

TEST_F(Clip, EachCaseDrawsItsTrianglesInItsOrder) {
  ScreenVertex in1 = sv(300, 200, 0.2f, 10, 20, 30, 1, 2);
  ScreenVertex in2 = sv(400, 300, 0.3f, 40, 50, 60, 3, 4);
  ScreenVertex in3 = sv(200, 350, 0.4f, 70, 80, 90, 5, 6);
  ScreenVertex up = sv(320, 50, 0.5f, 255, 0, 0, 7, 8);       // above: code 0
  ScreenVertex right = sv(700, 250, 0.6f, 0, 255, 0, 9, 10);  // right: code 1
  ScreenVertex down = sv(250, 400, 0.7f, 0, 0, 255, 11, 12);  // below: code 2
  ScreenVertex left = sv(-40, 260, 0.8f, 9, 9, 9, 13, 14);    // left: code 3
  Row rows[] = {
      {"none outside", in1, in2, in3, "", "", {"ABC", nullptr}},
      {"all outside", up, right, down, "", "", {nullptr, nullptr}},
      {"A and B", up, right, in3, "CA", "CB", {"12C", nullptr}},
      {"A and C", left, in2, down, "BA", "BC", {"12B", nullptr}},
      {"B and C", in1, right, down, "AB", "AC", {"12A", nullptr}},
      {"A only", up, in2, in3, "BA", "CA", {"1BC", "21C"}},
      {"B only", in1, left, in3, "AB", "CB", {"1A2", "2AC"}},
      {"C only", in1, in2, right, "AC", "BC", {"1AB", "12B"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ScreenVertex* corner[3] = {&row.a, &row.b, &row.c};
    auto vertexOf = [&](char name) -> const ScreenVertex* { return corner[name - 'A']; };
    auto codeOf = [&](char name) {
      const ScreenVertex* v = vertexOf(name);
      int code = -1;
      if (v->x < 0) code = 3;
      if (v->y < 100) code = 0;
      if (v->x > 639) code = 1;
      if (v->y > 379) code = 2;
      return code;
    };
    ScreenVertex t[2] = {};
    const char* made[2] = {row.t1, row.t2};
    for (int i = 0; i < 2; i++)
      if (*made[i]) clipEdge(vertexOf(made[i][0]), vertexOf(made[i][1]), &t[i], codeOf(made[i][1]));

    rec_.start();
    clipDrawTriangle(&row.a, &row.b, &row.c);
    rec_.stop();
    size_t want = (row.tris[0] ? 1 : 0) + (row.tris[1] ? 1 : 0);
    ASSERT_EQ(rec_.calls.size(), want);
    for (size_t k = 0; k < want; k++) {
      const DrawCall& call = rec_.calls[k];
      ASSERT_EQ(call.count, 3);
      for (int i = 0; i < 3; i++) {
        char name = row.tris[k][i];
        SCOPED_TRACE(testing::Message() << "triangle " << k << " corner " << i << " " << name);
        if (name >= 'A') {
          EXPECT_EQ(call.ptr[i], vertexOf(name));  // inside corners go through as given
        } else {
          const ScreenVertex& expect = t[name - '1'];
          EXPECT_TRUE(sameVertex(call.v[i], expect));
          EXPECT_NE(call.ptr[i], (const void*)&row.a);
          EXPECT_NE(call.ptr[i], (const void*)&row.b);
          EXPECT_NE(call.ptr[i], (const void*)&row.c);
        }
      }
    }
  }
}

TEST_F(Clip, VertexAboveTheBandBecomesTwoTrianglesOnTheTopEdge) {
  ScreenVertex a = sv(320, 50), b = sv(400, 300), c = sv(200, 300);
  rec_.start();
  clipDrawTriangle(&a, &b, &c);
  rec_.stop();
  ASSERT_EQ(rec_.calls.size(), 2u);
  const ScreenVertex& t1 = rec_.calls[0].v[0];
  const ScreenVertex& t2 = rec_.calls[1].v[0];
  EXPECT_EQ(rec_.calls[0].ptr[1], &b);
  EXPECT_EQ(rec_.calls[0].ptr[2], &c);
  EXPECT_TRUE(sameVertex(rec_.calls[1].v[1], t1));
  EXPECT_EQ(rec_.calls[1].ptr[2], &c);
  EXPECT_EQ(t1.y, 100.0f);
  EXPECT_EQ(t2.y, 100.0f);
  EXPECT_EQ(t1.x, 320.0f + 80.0f * 0.2f);  // on B-A, a fifth of the way from A
  EXPECT_EQ(t2.x, 320.0f - 120.0f * 0.2f);  // on C-A
  // The inputs are left as they were.
  EXPECT_EQ(a.y, 50.0f);
}

TEST_F(Clip, CodesFollowTheLastFailingTest) {
  struct Case {
    ScreenVertex out;
    float edgeX, edgeY;  // NAN where the cut does not fix that axis
  } cases[] = {
      {sv(-10, 50), NAN, 100},  // left and above: top
      {sv(700, 50), 639, NAN},  // right and above: right
      {sv(-10, 400), NAN, 379}, // left and below: bottom
      {sv(700, 400), NAN, 379}, // right and below: bottom
      {sv(-10, 200), 0, NAN},
  };
  ScreenVertex b = sv(300, 200), c = sv(320, 250);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.out.x << "," << k.out.y);
    rec_.start();
    clipDrawTriangle(&k.out, &b, &c);
    rec_.stop();
    ASSERT_EQ(rec_.calls.size(), 2u);
    const ScreenVertex& t1 = rec_.calls[0].v[0];
    if (!std::isnan(k.edgeX)) {
      EXPECT_EQ(t1.x, k.edgeX);
    }
    if (!std::isnan(k.edgeY)) {
      EXPECT_EQ(t1.y, k.edgeY);
    }
  }
}

TEST_F(Clip, EdgesAreInsideAndAllOutsideDrawsNothing) {
  ScreenVertex a = sv(0, 100), b = sv(639, 379), c = sv(0, 379);
  rec_.start();
  clipDrawTriangle(&a, &b, &c);
  // A triangle round the whole rectangle has all three corners outside.
  ScreenVertex p = sv(-1000, -1000), q = sv(3000, 240), r = sv(-1000, 2000);
  clipDrawTriangle(&p, &q, &r);
  rec_.stop();
  ASSERT_EQ(rec_.calls.size(), 1u);
  EXPECT_EQ(rec_.calls[0].ptr[0], &a);
  EXPECT_EQ(rec_.calls[0].ptr[1], &b);
  EXPECT_EQ(rec_.calls[0].ptr[2], &c);
}

TEST_F(Clip, ClipperReadsTheRectangleAtEachCall) {
  ScreenVertex a = sv(320, 50), b = sv(400, 300), c = sv(200, 300);
  gClipMinY = 0, gClipMaxY = 479;
  rec_.start();
  clipDrawTriangle(&a, &b, &c);
  rec_.stop();
  ASSERT_EQ(rec_.calls.size(), 1u);
  EXPECT_EQ(rec_.calls[0].ptr[0], &a);
}

TEST_F(Clip, EdgeInterpolatesAgainstTheTruncatedDifference) {
  ScreenVertex sentinel = sv(0, 0);
  sentinel.sow1 = 77.0f, sentinel.tow1 = 88.0f;
  {
    // P inside at x 100, Q outside at -50: R on x = 0, two thirds of the way.
    ScreenVertex p = sv(100, 200, 0.25f, 30, 60, 90, 3, 6);
    ScreenVertex q = sv(-50, 200, 0.75f, 0, 0, 0, 0, 0);
    ScreenVertex r = sentinel;
    clipEdge(&p, &q, &r, 3);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 200.0f);
    EXPECT_EQ(r.oow, 0.75f);  // Q's depth, not interpolated
    EXPECT_FLOAT_EQ(r.r, 10.0f);
    EXPECT_FLOAT_EQ(r.g, 20.0f);
    EXPECT_FLOAT_EQ(r.b, 30.0f);
    EXPECT_FLOAT_EQ(r.sow, 1.0f);
    EXPECT_FLOAT_EQ(r.tow, 2.0f);
    EXPECT_EQ(r.sow1, 77.0f);
    EXPECT_EQ(r.tow1, 88.0f);
  }
  {
    // Q.x -0.5: the truncated difference is -10, so t = -1 and R takes Q's
    // colours exactly while its position is exact.
    ScreenVertex p = sv(10, 200, 0.25f, 30, 60, 90, 3, 6);
    ScreenVertex q = sv(-0.5f, 221, 0.75f, 200, 100, 50, 9, 12);
    ScreenVertex r = sentinel;
    clipEdge(&p, &q, &r, 3);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(r.y, 200.0f + 21.0f * 10.0f / 10.5f);
    EXPECT_EQ(r.r, 200.0f);
    EXPECT_EQ(r.g, 100.0f);
    EXPECT_EQ(r.b, 50.0f);
    EXPECT_EQ(r.sow, 9.0f);
    EXPECT_EQ(r.tow, 12.0f);
  }
  {
    // The horizontal edges work the same way on y.
    ScreenVertex p = sv(100, 200, 0.25f, 100, 0, 0, 0, 0);
    ScreenVertex q = sv(200, 0, 0.5f, 0, 0, 0, 0, 0);
    ScreenVertex r = sentinel;
    clipEdge(&p, &q, &r, 0);
    EXPECT_EQ(r.y, 100.0f);
    EXPECT_EQ(r.x, 150.0f);
    EXPECT_FLOAT_EQ(r.r, 50.0f);
    q = sv(150, 500, 0.5f, 0, 0, 0, 0, 0);
    clipEdge(&p, &q, &r, 2);
    EXPECT_EQ(r.y, 379.0f);
    EXPECT_EQ(r.x, 100.0f + 179.0f * 50.0f / 300.0f);
    q.x = 739;
    clipEdge(&p, &q, &r, 1);
    EXPECT_EQ(r.x, 639.0f);
  }
}

TEST_F(Clip, EdgeLessThanAPixelApartStaysFinite) {
  struct Case {
    float px, qx;
    int code;
    float wantR;  // P.r 100, Q.r 0
  } cases[] = {
      {0.3f, -0.4f, 3, 100.0f - 100.0f * 0.3f / 0.7f},  // truncated difference 0: the exact one serves
      {0.0f, -0.9f, 3, 100.0f},                         // P on the edge: P's colour
      {639.0f, 639.5f, 1, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.px);
    ScreenVertex p = sv(c.px, 200, 0.5f, 100, 100, 100, 10, 10);
    ScreenVertex q = sv(c.qx, 210, 0.5f, 0, 0, 0, 0, 0);
    ScreenVertex r = {};
    clipEdge(&p, &q, &r, c.code);
    EXPECT_TRUE(std::isfinite(r.r) && std::isfinite(r.sow) && std::isfinite(r.y));
    EXPECT_FLOAT_EQ(r.r, c.wantR);
  }
  // The same for the horizontal edges, and for two vertices at one point.
  ScreenVertex p = sv(300, 100.5f, 0.5f, 100, 100, 100, 10, 10);
  ScreenVertex q = sv(300.2f, 99.8f, 0.5f, 0, 0, 0, 0, 0);
  ScreenVertex r = {};
  clipEdge(&p, &q, &r, 0);
  EXPECT_TRUE(std::isfinite(r.r) && std::isfinite(r.x));
  q = p;
  clipEdge(&p, &q, &r, 3);
  EXPECT_TRUE(std::isfinite(r.r) && std::isfinite(r.y));
  EXPECT_EQ(r.r, 100.0f);
}

TEST_F(Clip, LineVisibleRejectsOnlyLinesBeyondOneEdge) {
  struct Case {
    float x0, y0, x1, y1;
    bool visible;
  } cases[] = {
      {-5, 50, 700, 60, false},    // both above
      {-5, 200, 700, 200, true},   // crosses
      {-5, 200, -1, 300, false},   // both left
      {640, 200, 700, 300, false}, // both right
      {10, 380, 20, 400, false},   // both below
      {0, 379, -5, 400, true},     // one on the corner
      {-5, 50, 700, 400, true},    // misses nothing by the test, drawn whole
      {-10, 50, 50, 50, false},
  };
  for (const Case& c : cases) {
    ScreenVertex p = sv(c.x0, c.y0), q = sv(c.x1, c.y1);
    EXPECT_EQ(lineVisible(&p, &q), c.visible) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}

struct Quad {
  ScreenVertex tl, tr, bl, br;
};
Quad quad(float x0, float y0, float x1, float y1, float k) {
  return Quad{sv(x0, y0, k, 1, 2, 3, 0, 0), sv(x1, y0, k, 1, 2, 3, 255 * k, 0), sv(x0, y1, k, 1, 2, 3, 0, 255 * k),
              sv(x1, y1, k, 1, 2, 3, 255 * k, 255 * k)};
}

TEST_F(Clip, QuadClipsLeftFromItsOwnTextureStep) {
  Quad q = quad(-50, 150, 50, 250, 1.0f);
  EXPECT_TRUE(clipQuad(&q.tl, &q.tr, &q.bl, &q.br, 1.0f));
  EXPECT_EQ(q.tl.x, 0.0f);
  EXPECT_EQ(q.bl.x, 0.0f);
  EXPECT_EQ(q.tl.sow, 127.5f);
  EXPECT_EQ(q.bl.sow, 127.5f);
  EXPECT_EQ(q.tr.x, 50.0f);  // untouched sides
  EXPECT_EQ(q.tr.sow, 255.0f);
  EXPECT_EQ(q.tl.tow, 0.0f);
  EXPECT_EQ(q.tl.oow, 1.0f);
  EXPECT_EQ(q.tl.r, 1.0f);
}

TEST_F(Clip, QuadClippedOnAllSidesCountsFromTheClipEdges) {
  Quad q = quad(-100, 50, 740, 450, 0.5f);
  EXPECT_TRUE(clipQuad(&q.tl, &q.tr, &q.bl, &q.br, 0.5f));
  const float su = 255.0f / 840.0f * 0.5f;
  const float sv = 255.0f / 400.0f * 0.5f;
  EXPECT_EQ(q.tl.sow, 100.0f * su);
  EXPECT_EQ(q.tr.sow, 639.0f * su);  // from the left clip edge, not from -100
  EXPECT_EQ(q.br.sow, q.tr.sow);
  EXPECT_EQ(q.tl.tow, 50.0f * sv);
  EXPECT_EQ(q.tr.tow, q.tl.tow);
  EXPECT_EQ(q.bl.tow, 279.0f * sv);  // from the top clip edge
  EXPECT_EQ(q.br.tow, q.bl.tow);
  EXPECT_EQ(q.tl.x, 0.0f);
  EXPECT_EQ(q.tl.y, 100.0f);
  EXPECT_EQ(q.tr.x, 639.0f);
  EXPECT_EQ(q.tr.y, 100.0f);
  EXPECT_EQ(q.bl.x, 0.0f);
  EXPECT_EQ(q.bl.y, 379.0f);
  EXPECT_EQ(q.br.x, 639.0f);
  EXPECT_EQ(q.br.y, 379.0f);

  // The example with k = 1 and rows 150 to 250.
  Quad w = quad(-100, 150, 740, 250, 1.0f);
  EXPECT_TRUE(clipQuad(&w.tl, &w.tr, &w.bl, &w.br, 1.0f));
  EXPECT_EQ(w.tl.sow, 100.0f * (255.0f / 840.0f));
  EXPECT_EQ(w.tr.sow, 639.0f * (255.0f / 840.0f));
}

TEST_F(Clip, QuadWhollyOutsideIsRefusedUntouched) {
  struct Case {
    const char* what;
    float x0, y0, x1, y1;
    bool drawn;
  } cases[] = {
      {"right edge left of the rectangle", -60, 150, -1, 250, false},
      {"left edge right of it", 640, 150, 700, 250, false},
      {"bottom above it", 10, 0, 50, 99, false},
      {"top below it", 10, 380, 50, 420, false},
      {"touching the left edge", -60, 150, 0, 250, true},
      {"touching the bottom edge", 10, 379, 50, 420, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Quad q = quad(c.x0, c.y0, c.x1, c.y1, 1.0f);
    Quad before = q;
    EXPECT_EQ(clipQuad(&q.tl, &q.tr, &q.bl, &q.br, 1.0f), c.drawn);
    if (!c.drawn) {
      EXPECT_EQ(memcmp(&q, &before, sizeof q), 0);
    }
  }
}

TEST_F(Clip, QuadWithoutWidthOrHeightStaysFinite) {
  struct Case {
    float x0, y0, x1, y1;
    bool drawn;
  } cases[] = {
      {300, 50, 300, 450, true},   // no width, cut at top and bottom
      {-50, 200, 700, 200, true},  // no height, cut left and right
      {300, 200, 300, 200, true},  // a point
      {-20, 150, -20, 250, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1);
    Quad q = quad(c.x0, c.y0, c.x1, c.y1, 1.0f);
    EXPECT_EQ(clipQuad(&q.tl, &q.tr, &q.bl, &q.br, 1.0f), c.drawn);
    const float* f = &q.tl.x;
    for (size_t i = 0; i < sizeof q / sizeof(float); i++) EXPECT_TRUE(std::isfinite(f[i])) << i;
  }
  Quad q = quad(300, 50, 300, 450, 1.0f);
  clipQuad(&q.tl, &q.tr, &q.bl, &q.br, 1.0f);
  EXPECT_EQ(q.tl.tow, 50.0f * (255.0f / 400.0f));
  EXPECT_EQ(q.bl.tow, 279.0f * (255.0f / 400.0f));
}

}  // namespace
