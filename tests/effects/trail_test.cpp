#include "trail.h"

#include "recorder.h"

namespace {

using TrailTest = DeviceTest;

// Where the trails' own perspective puts a camera-space point.
struct Projected {
  float x, y, oow;
};
Projected project(float x, float y, float z) {
  float k = 500.0f / (z + 800.0f);
  return {x * k + 320.0f, y * k + 240.0f, 1.0f / (800.0f - z)};
}

void expectAt(const ScreenVertex& v, float x, float y, float z, float r, float g, float b) {
  Projected p = project(x, y, z);
  EXPECT_FLOAT_EQ(v.x, p.x);
  EXPECT_FLOAT_EQ(v.y, p.y);
  EXPECT_FLOAT_EQ(v.oow, p.oow);
  EXPECT_FLOAT_EQ(v.r, r);
  EXPECT_FLOAT_EQ(v.g, g);
  EXPECT_FLOAT_EQ(v.b, b);
  EXPECT_EQ(v.sow, 0.0f);
  EXPECT_EQ(v.tow, 0.0f);
  EXPECT_EQ(v.sow1, 0.0f);
  EXPECT_EQ(v.tow1, 0.0f);
}

TEST_F(TrailTest, InitBuildsAStraightChainWithAFadingRamp) {
  float follow[3] = {0.5f, -1.0f, 0.25f};
  float anchor[3] = {0, 0, 0};
  Trail t;
  trailInit(&t, 30, -20, follow, anchor);
  ASSERT_NE(t.points, nullptr);
  EXPECT_EQ(t.length, 30);
  for (int i = 0; i <= 30; i++) {
    EXPECT_EQ(t.points[i].x, -10.0f);
    EXPECT_EQ(t.points[i].y, 20.0f);
    EXPECT_EQ(t.points[i].z, -5.0f);
  }
  struct {
    int i;
    float r, g, b;
  } const ramp[] = {{0, 75, 75, 105}, {15, 37.5f, 37.5f, 52.5f}, {30, 0, 0, 0}};
  for (const auto& k : ramp) {
    SCOPED_TRACE(k.i);
    EXPECT_FLOAT_EQ(t.points[k.i].r, k.r);
    EXPECT_FLOAT_EQ(t.points[k.i].g, k.g);
    EXPECT_FLOAT_EQ(t.points[k.i].b, k.b);
  }
  trailFree(&t);
  EXPECT_EQ(t.points, nullptr);
}

TEST_F(TrailTest, ABendTravelsOutOneSegmentPerFollow) {
  float follow[3] = {1, 0, 0};
  float anchor[3] = {0, 0, 0};
  Trail t;
  trailInit(&t, 6, 2, follow, anchor);
  trailFollow(&t);  // unchanged vector: still straight
  for (int i = 0; i <= 6; i++) EXPECT_EQ(t.points[i].x, 2.0f);

  follow[0] = 0, follow[1] = 1;  // sudden turn
  for (int n = 0; n <= 7; n++) {
    SCOPED_TRACE(n);
    trailFollow(&t);
    // After the turn and n further follows, n + 1 segments have turned.
    for (int i = 0; i <= 6; i++) {
      bool turned = i <= n;
      EXPECT_EQ(t.points[i].x, turned ? 0.0f : 2.0f);
      EXPECT_EQ(t.points[i].y, turned ? 2.0f : 0.0f);
    }
  }
  // Colours never move with the samples.
  EXPECT_FLOAT_EQ(t.points[0].b, 105.0f);
  EXPECT_FLOAT_EQ(t.points[6].b, 0.0f);
  trailFree(&t);
}

TEST_F(TrailTest, LengthBelowOneIsRefused) {
  float follow[3] = {1, 2, 3};
  float anchor[3] = {0, 0, 0};
  for (int32_t length : {0, -4}) {
    SCOPED_TRACE(length);
    Trail t[2];
    trailInit(&t[0], length, 5, follow, anchor);
    trailInit(&t[1], 4, 5, follow, anchor);
    EXPECT_EQ(t[0].points, nullptr);
    EXPECT_EQ(t[0].length, 0);
    trailFollow(&t[0]);
    calls.clear();
    trailsDrawBand(t, 2, 5);
    trailDrawLines(&t[0]);
    EXPECT_TRUE(calls.empty());
    trailFree(&t[0]);
    trailFree(&t[1]);
  }
}

// Two short trails with different anchors, segments and a turned history, so
// every joint of a band is distinct.
struct TwoTrails {
  float followA[3] = {10, 0, 0};
  float followB[3] = {0, 10, 0};
  float anchorA[3] = {-50, 0, 100};
  float anchorB[3] = {50, 20, 0};
  Trail t[2];
  TwoTrails(int32_t lengthA, int32_t lengthB) {
    trailInit(&t[0], lengthA, 1, followA, anchorA);
    trailInit(&t[1], lengthB, 1, followB, anchorB);
    followA[2] = 5;  // the newest segment of A leans away
    trailFollow(&t[0]);
  }
  ~TwoTrails() {
    trailFree(&t[0]);
    trailFree(&t[1]);
  }
};

TEST_F(TrailTest, BandJointsAndVertexOrder) {
  TwoTrails f(2, 2);
  trailsDrawBand(f.t, 2, 3);
  std::vector<DrawCall> tris = triangles();
  // Two bands (0 to 1, then 1 back to 0), two quads each, two triangles a quad.
  ASSERT_EQ(tris.size(), 8u);
  ASSERT_EQ(calls.size(), 8u);

  const TrailPoint* a = f.t[0].points;
  const TrailPoint* b = f.t[1].points;
  // Joints on each edge: anchor, anchor + p0, anchor + p0 + p1.
  float ja[3][3], jb[3][3];
  for (int i = 0; i < 3; i++) ja[0][i] = f.anchorA[i], jb[0][i] = f.anchorB[i];
  for (int i = 0; i < 3; i++) {
    ja[1][i] = ja[0][i] + (&a[0].x)[i], jb[1][i] = jb[0][i] + (&b[0].x)[i];
    ja[2][i] = ja[1][i] + (&a[1].x)[i], jb[2][i] = jb[1][i] + (&b[1].x)[i];
  }
  struct Band {
    float (*k)[3];
    float (*m)[3];
    const TrailPoint* pk;
    const TrailPoint* pm;
  } const bands[2] = {{ja, jb, a, b}, {jb, ja, b, a}};
  for (int band = 0; band < 2; band++) {
    const Band& s = bands[band];
    for (int q = 0; q < 2; q++) {
      SCOPED_TRACE(testing::Message() << "band " << band << " quad " << q);
      const DrawCall& t1 = tris[band * 4 + q * 2];
      const DrawCall& t2 = tris[band * 4 + q * 2 + 1];
      // Joint 0 is black; joint t >= 1 carries point t - 1's colour.
      float ck0[3] = {0, 0, 0}, cm0[3] = {0, 0, 0};
      const float* ckPrev = q == 0 ? ck0 : &s.pk[q - 1].r;
      const float* cmPrev = q == 0 ? cm0 : &s.pm[q - 1].r;
      const float* ck = &s.pk[q].r;
      const float* cm = &s.pm[q].r;
      // (A, B, D) then (E, B, D): A, B the previous joints, D, E the current.
      expectAt(t1.v[0], s.k[q][0], s.k[q][1], s.k[q][2], ckPrev[0], ckPrev[1], ckPrev[2]);
      expectAt(t1.v[1], s.m[q][0], s.m[q][1], s.m[q][2], cmPrev[0], cmPrev[1], cmPrev[2]);
      expectAt(t1.v[2], s.k[q + 1][0], s.k[q + 1][1], s.k[q + 1][2], ck[0], ck[1], ck[2]);
      expectAt(t2.v[0], s.m[q + 1][0], s.m[q + 1][1], s.m[q + 1][2], cm[0], cm[1], cm[2]);
      EXPECT_EQ(t2.pointers[1], t1.pointers[1]);
      EXPECT_EQ(t2.pointers[2], t1.pointers[2]);
    }
  }
}

TEST_F(TrailTest, StepsDecideTheQuadsDrawn) {
  struct {
    const char* what;
    int32_t lengthA, lengthB, count, steps;
    size_t triangles;
  } const cases[] = {
      {"steps 1 draws no band", 30, 30, 2, 1, 0},
      {"steps 0", 30, 30, 2, 0, 0},
      {"count 0", 30, 30, 0, 30, 0},
      {"steps 30 on length 30: 29 quads a band", 30, 30, 2, 30, 2 * 29 * 2},
      {"steps 31 reads every point", 30, 30, 2, 31, 2 * 30 * 2},
      {"steps beyond either history are cut", 2, 5, 2, 30, 2 * 2 * 2},
      {"count 1 bands a trail with itself", 30, 30, 1, 4, 3 * 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    TwoTrails f(k.lengthA, k.lengthB);
    calls.clear();
    trailsDrawBand(f.t, k.count, k.steps);
    EXPECT_EQ(triangles().size(), k.triangles);
  }
}

TEST_F(TrailTest, ABandOfOneTrailHasNoArea) {
  TwoTrails f(30, 30);
  trailsDrawBand(f.t, 1, 30);
  std::vector<DrawCall> tris = triangles();
  ASSERT_EQ(tris.size(), 58u);
  // (A, B, D) with A on B, then (E, B, D) with E on D.
  for (size_t i = 0; i < tris.size(); i += 2) {
    EXPECT_EQ(tris[i].v[0].x, tris[i].v[1].x);
    EXPECT_EQ(tris[i].v[0].y, tris[i].v[1].y);
    EXPECT_EQ(tris[i + 1].v[0].x, tris[i + 1].v[2].x);
    EXPECT_EQ(tris[i + 1].v[0].y, tris[i + 1].v[2].y);
  }
  // The last joint sits at anchor + points 0..28 and carries point 28's colour.
  const TrailPoint* p = f.t[0].points;
  float end[3] = {f.anchorA[0], f.anchorA[1], f.anchorA[2]};
  for (int i = 0; i <= 28; i++) end[0] += p[i].x, end[1] += p[i].y, end[2] += p[i].z;
  expectAt(tris.back().v[2], end[0], end[1], end[2], p[28].r, p[28].g, p[28].b);
}

TEST_F(TrailTest, LinesRunFromTheAnchorThroughPointsOneToLength) {
  float follow[3] = {0, 0, 10};
  float anchor[3] = {5, 6, 7};
  Trail t;
  trailInit(&t, 1, 3, follow, anchor);
  follow[0] = 100;  // point 0 now differs; the lines never use it
  trailFollow(&t);
  trailDrawLines(&t);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].count, 2);
  expectAt(calls[0].v[0], 5, 6, 7, 255, 255, 255);
  expectAt(calls[0].v[1], 5, 6, 37, 255, 255, 255);
  trailFree(&t);

  Trail u;
  trailInit(&u, 3, 1, follow, anchor);  // segments (100, 0, 10)
  calls.clear();
  trailDrawLines(&u);
  ASSERT_EQ(calls.size(), 3u);
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    expectAt(calls[i].v[0], 5 + 100.0f * i, 6, 7 + 10.0f * i, 255, 255, 255);
    expectAt(calls[i].v[1], 5 + 100.0f * (i + 1), 6, 7 + 10.0f * (i + 1), 255, 255, 255);
  }
  trailFree(&u);
}

}  // namespace
