// The per-frame pipeline: turns, camera, culling, lighting, both
// projections and what the drawing passes hand to the device.
#include <cmath>

#include "meshtest.h"
#include "trig.h"

namespace {

// Follows a mesh through one frame, stage by stage and then as a whole. Model vertices are turned
// in place, moved to world and camera space in viewVertices, lit and projected into
// screenVertices, and passed to the device as pointers into that last array. The tests either call
// a single stage on values they put in by hand, or run a render call and look at the primitives
// that DrawRecorder caught through the draw hook. The camera and the trig tables are global, so
// the fixture sets them up before each test.
class Pipeline : public MeshFiles {
 protected:
  void SetUp() override {
    MeshFiles::SetUp();
    trigTablesBuild();
    cameraSetPosition(0, 0, 0);
    cameraSetAngles(0, 0, 0);
  }
  void TearDown() override {
    // The hook holds a pointer to rec_, and a test that a failed ASSERT ended early may have left
    // it set. It has to be removed before the fixture and its recorder are gone.
    rec_.stop();
    MeshFiles::TearDown();
  }
  DrawRecorder rec_;
};

bool finite(const ScreenVertex& v) {
  // Reads the vertex as ten floats in a row starting at x, so the count has to follow any change
  // to ScreenVertex.
  const float* f = &v.x;
  for (int i = 0; i < 10; i++)
    if (!std::isfinite(f[i])) return false;
  return true;
}

TEST_F(Pipeline, TurnsRunInTheirFixedOrder) {
  // Reading one row: with {0, 90, 90}, x goes to z in the first turn and z to -y in the second,
  // which gives (0, -1, 0).
  struct Case {
    int a, b, c;
    float x, y, z;     // start
    float ex, ey, ez;  // after one turn
  } cases[] = {
      {90, 0, 0, 1, 0, 0, 0, 1, 0},   // x-y plane: x towards y
      {0, 90, 0, 1, 0, 0, 0, 0, 1},   // x-z plane: x towards z
      {0, 0, 90, 0, 1, 0, 0, 0, 1},   // y-z plane: y towards z
      {90, 90, 0, 1, 0, 0, 0, 1, 0},  // x-y first; x-z first would give (0, 0, 1)
      {0, 90, 90, 1, 0, 0, 0, -1, 0}, // x-z then y-z
      {90, 0, 90, 1, 0, 0, 0, 0, 1},
      {90, 0, 0, 0, 1, 0, -1, 0, 0},  // the signs of the sines, plane by plane
      {0, 90, 0, 0, 0, 1, -1, 0, 0},
      {0, 0, 90, 0, 0, 1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.c);
    Mesh m = meshMake({vtx(c.x, c.y, c.z, 200, 10, 20)}, {});
    m.normals = (MeshNormal*)calloc(1, sizeof(MeshNormal));
    // The normal starts out equal to the vertex, so after the same turn the two can be compared
    // exactly.
    m.normals[0] = {c.x, c.y, c.z};
    ASSERT_TRUE(meshRotate(&m, c.a, c.b, c.c));
    ASSERT_TRUE(meshRotateNormals(&m, c.a, c.b, c.c));
    // The turned values carry rounding from the sine table, so these need a tolerance.
    EXPECT_NEAR(m.vertices[0].x, c.ex, 1e-6);
    EXPECT_NEAR(m.vertices[0].y, c.ey, 1e-6);
    EXPECT_NEAR(m.vertices[0].z, c.ez, 1e-6);
    EXPECT_EQ(m.normals[0].x, m.vertices[0].x);
    EXPECT_EQ(m.normals[0].y, m.vertices[0].y);
    EXPECT_EQ(m.normals[0].z, m.vertices[0].z);
    EXPECT_EQ(m.vertices[0].r, 200.0f);  // colours and uv are not turned
    meshFree(&m);
  }
}

TEST_F(Pipeline, ZeroTurnChangesNothingAndReportsIt) {
  Mesh m = meshMake({vtx(1.25f, -2, 3)}, {});
  // False means that all three angles were zero; the exact comparison below shows that the vertex
  // was not run through any arithmetic.
  EXPECT_FALSE(meshRotate(&m, 0, 0, 0));
  EXPECT_FALSE(meshRotateNormals(&m, 0, 0, 0));
  EXPECT_EQ(m.vertices[0].x, 1.25f);
  EXPECT_TRUE(meshRotate(&m, 0, 0, 360));  // 360 indexes like 0 but is a turn
  EXPECT_EQ(m.vertices[0].x, 1.25f);
  meshFree(&m);
}

TEST_F(Pipeline, TwoDegreesOneHundredEightyTimesComesBack) {
  Mesh m = meshMake({vtx(100, 0, 0), vtx(-30, 70, 5), vtx(10, -20, 90)}, {});
  MeshVertex start[3];
  memcpy(start, m.vertices, sizeof start);
  // 180 turns of 2 degrees make 360. The tolerance is wide because each turn rounds anew, but z
  // takes no part in the x-y plane and must stay exact.
  for (int i = 0; i < 180; i++) meshRotate(&m, 2, 0, 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(m.vertices[i].x, start[i].x, 1e-2);
    EXPECT_NEAR(m.vertices[i].y, start[i].y, 1e-2);
    EXPECT_EQ(m.vertices[i].z, start[i].z);
  }
  // Halfway it is on the other side, so the turns did happen.
  for (int i = 0; i < 90; i++) meshRotate(&m, 2, 0, 0);
  EXPECT_NEAR(m.vertices[0].x, -100.0f, 1e-2);
  meshFree(&m);
}

TEST_F(Pipeline, WorldAndCameraSpace) {
  Mesh m = meshMake({vtx(0, 0, 0), vtx(10, 0, 0)}, {});
  meshSetPosition(&m, 0, 0, 50);
  meshMove(&m, 0, 0, 50);
  // Mesh at 50 + 50 = 100 and camera at -190: the depth seen from the camera is 100 + 190 = 290.
  cameraSetPosition(0, 0, -190);
  meshToWorld(&m);
  EXPECT_EQ(m.viewVertices[0].z, 100.0f);
  meshToCamera(&m);
  EXPECT_EQ(m.viewVertices[0].z, 290.0f);
  EXPECT_EQ(m.viewVertices[1].x, 10.0f);

  // The camera turns by its negated angles, plane by plane in the model's
  // order: looking 90 degrees round in the x-z plane puts a point on +x
  // behind the camera.
  struct Case {
    // In the last row the x-y turn by -90 takes (10, 0, 0) to (0, -10, 0). That point has neither
    // x nor z, so the x-z turn leaves it there.
    int a, b, c;
    float x, y, z;
    float ex, ey, ez;
  } cases[] = {
      {0, 90, 0, 10, 0, 0, 0, 0, -10},
      {90, 0, 0, 10, 0, 0, 0, -10, 0},
      {0, 0, 90, 0, 10, 0, 0, 0, -10},
      {90, 90, 0, 10, 0, 0, 0, -10, 0},
  };
  // With both at the origin, only the camera's turn shows in the results.
  cameraSetPosition(0, 0, 0);
  meshSetPosition(&m, 0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << "," << c.b << "," << c.c);
    cameraSetAngles(c.a, c.b, c.c);
    m.vertices[1] = vtx(c.x, c.y, c.z);
    // meshToCamera works on viewVertices in place, so each case has to fill them again from the
    // model first; otherwise the turns would add up.
    meshToWorld(&m);
    meshToCamera(&m);
    EXPECT_NEAR(m.viewVertices[1].x, c.ex, 1e-5);
    EXPECT_NEAR(m.viewVertices[1].y, c.ey, 1e-5);
    EXPECT_NEAR(m.viewVertices[1].z, c.ez, 1e-5);
  }
  meshFree(&m);
}

TEST_F(Pipeline, MeshCullBoundsAreInclusive) {
  // The bounds apply to the mesh's own z, from -370 to 9000, and not to its distance from the
  // camera.
  struct Case {
    int z;
    bool hidden;
  } cases[] = {{9000, false}, {9001, true}, {-370, false}, {-371, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.z);
    Mesh m = meshMake({vtx(-10, -10, 0), vtx(10, -10, 0), vtx(0, 10, 0)}, {face(0, 1, 2)});
    meshComputeNormals(&m);
    meshSetPosition(&m, 0, 0, c.z);
    // Staying 200 behind the mesh keeps its one face past the near depth in every case, so the
    // mesh bounds alone decide whether it is drawn.
    cameraSetPosition(0, 0, c.z - 200);  // the mesh itself in front of the camera
    rec_.start();
    bool drawn = meshRenderTextured(&m, 0, 0, 0);
    rec_.stop();
    EXPECT_EQ(m.hidden, c.hidden ? 1 : 0);
    EXPECT_EQ(drawn, !c.hidden);
    EXPECT_EQ(rec_.calls.size(), c.hidden ? 0u : 1u);
    // A hidden mesh is not projected either.
    EXPECT_EQ(m.screenVertices[0].oow == 0.0f, c.hidden);
    meshFree(&m);
  }
}

TEST_F(Pipeline, FacesNeedOneVertexAtNearZ) {
  // The near depth is 130 and counts as visible. One vertex there is enough, even with another at
  // -5000.
  struct Case {
    float z0, z1, z2;
    bool visible;
  } cases[] = {{100, 120, 129, false}, {100, 120, 130, true}, {129.99f, 129.99f, 129.99f, false},
               {130, 0, -5000, true}, {-1, -2, -3, false}};
  // Positions do not matter here: the test writes camera depths straight into viewVertices and
  // calls the cull alone.
  Mesh m = meshMake({vtx(0, 0, 0), vtx(0, 0, 0), vtx(0, 0, 0)}, {face(0, 1, 2)});
  for (const Case& c : cases) {
    m.viewVertices[0].z = c.z0, m.viewVertices[1].z = c.z1, m.viewVertices[2].z = c.z2;
    meshCull(&m);
    EXPECT_EQ(m.faces[0].visible, c.visible ? 1 : 0) << c.z0 << " " << c.z1 << " " << c.z2;
  }
  // Culling of faces runs on a hidden mesh too.
  m.z = 20000.0f;
  m.viewVertices[2].z = 500.0f;
  meshCull(&m);
  EXPECT_EQ(m.hidden, 1);
  EXPECT_EQ(m.faces[0].visible, 1);
  meshFree(&m);
}

TEST_F(Pipeline, LightingScalesColoursByTheNormalAgainstTheLight) {
  // The factor is the dot product of normal and light times 0.00038491146, and a negative one
  // becomes 0. In the last row the product is 1200 + 600 = 1800, the factor about 0.693 and the
  // colour about 176.7.
  struct Case {
    MeshNormal n;
    float lx, lz;
    float want;
  } cases[] = {
      {{0, 0, -1}, 0, -1500, 255.0f * (1500.0f * 0.00038491146f)},  // about 147.2
      {{0, 0, 1}, 0, -1500, 0.0f},
      {{0, 0, -1}, 0, -3000, 255.0f * (3000.0f * 0.00038491146f)},  // no upper limit
      {{1, 0, 0}, 0, -1500, 0.0f},                                    // k = 0 lights nothing
      {{-0.6f, 0, -0.8f}, -1000, -1500, 255.0f * ((-0.8f * -1500.0f + -0.6f * -1000.0f) * 0.00038491146f)},
  };
  for (const Case& c : cases) {
    Mesh m = meshMake({vtx(0, 0, 0, 255)}, {});
    m.normals = (MeshNormal*)calloc(1, sizeof(MeshNormal));
    m.normals[0] = c.n;
    m.lightX = c.lx;
    m.lightZ = c.lz;
    EXPECT_TRUE(meshLight(&m));
    // Exact equality holds only while the expected values are computed in float and in the same
    // order as in meshLight.
    EXPECT_EQ(m.screenVertices[0].r, c.want);
    EXPECT_EQ(m.screenVertices[0].g, c.want);
    EXPECT_EQ(m.screenVertices[0].b, c.want);
    meshFree(&m);
  }
  // The expected values above use the same formula as the code, so this ties one of them to a
  // plain number.
  EXPECT_NEAR(255.0f * (1500.0f * 0.00038491146f), 147.23f, 0.01f);

  Mesh m = meshMake({vtx(0, 0, 0, 255)}, {});
  m.normals = (MeshNormal*)calloc(1, sizeof(MeshNormal));
  m.normals[0] = {0, 0, -1};
  m.lightZ = -1500.0f;
  // A marker to show that a hidden mesh keeps its old screen colours.
  m.screenVertices[0].r = 7.0f;
  m.hidden = 1;
  EXPECT_FALSE(meshLight(&m));
  EXPECT_EQ(m.screenVertices[0].r, 7.0f);
  meshFree(&m);
}

TEST_F(Pipeline, Projections) {
  // The scales are those of (2000 / (z + 500) - 1.6) cubed: at 0 that is 2.4 cubed, 13.824, and at
  // 500 it is 0.4 cubed, 0.064. It reaches 0 at 750 and is negative beyond, where the picture
  // turns over.
  struct Cubic {
    float z, scale, tol;
  } cubic[] = {
      {0, 13.824f, 1e-4f}, {250, 1.2136f, 1e-4f}, {500, 0.064f, 0.0f}, {750, 0.0f, 0.0f}, {1000, -0.018963f, 1e-5f},
  };
  for (const Cubic& c : cubic) {
    SCOPED_TRACE(c.z);
    if (c.tol == 0.0f) {
      EXPECT_EQ(meshCubicScale(c.z), c.scale);
    } else {
      EXPECT_NEAR(meshCubicScale(c.z), c.scale, c.tol);
    }
    EXPECT_EQ(meshCubicOow(c.z), 1.0f / (2000.0f - c.z));
  }
  EXPECT_EQ(meshCubicOow(0), 0.0005f);
  // These two fit 500 / (z + 800): 500 / 800 and 500 / 1000.
  EXPECT_EQ(meshFlatScale(0), 0.625f);
  EXPECT_EQ(meshFlatScale(200), 0.5f);

  // Through the mesh: screen = scale * camera + centre, uv times oow.
  Mesh m = meshMake({vtx(10, -5, 0, 255, 128, 64), vtx(10, -5, 250), vtx(100, 100, 750)}, {face(0, 1, 2)});
  m.hidden = 0;
  // Skips the world and camera stages, so camera depth equals the z given above.
  for (int i = 0; i < 3; i++) m.viewVertices[i] = m.vertices[i];
  meshDrawTextured(&m);
  EXPECT_NEAR(m.screenVertices[0].x, 13.824f * 10 + 320, 1e-4);
  EXPECT_NEAR(m.screenVertices[0].y, -13.824f * 5 + 240, 1e-4);
  EXPECT_EQ(m.screenVertices[0].sow, 128.0f * 0.0005f);
  EXPECT_EQ(m.screenVertices[0].tow, 64.0f * 0.0005f);
  // Depth 750 has scale 0, so the vertex lands on the screen centre although its x and y are 100.
  EXPECT_EQ(m.screenVertices[2].x, 320.0f);
  EXPECT_EQ(m.screenVertices[2].y, 240.0f);
  meshDrawEdges(&m);
  // The edges use the flat scale instead, which moves the same vertex from 458.24 to 326.25.
  EXPECT_EQ(m.screenVertices[0].x, 0.625f * 10 + 320);
  EXPECT_EQ(m.screenVertices[0].oow, 0.0005f);  // the edge drawing keeps oow
  meshFree(&m);
}

TEST_F(Pipeline, SingularDepthsSendNothingInfinite) {
  // One vertex at the near depth keeps the face visible; the others sit where
  // the projections would divide by zero.
  Mesh m = meshMake({vtx(50, 20, 300, 255, 255, 255), vtx(30, 40, -500, 255, 10, 10), vtx(30, 40, 2000, 9, 9, 9),
                     vtx(5, 5, -800)},
                    {face(0, 1, 2), face(0, 2, 3)});
  meshComputeNormals(&m);
  m.lightZ = -1500;
  meshSetPosition(&m, 0, 0, 0);
  // Mesh and camera both at the origin keep the depths as listed: -500 for the cubic scale, 2000
  // for its oow and -800 for the flat scale.
  cameraSetPosition(0, 0, 0);
  for (int pass = 0; pass < 3; pass++) {
    SCOPED_TRACE(pass);
    rec_.start();
    if (pass == 0) meshRenderTextured(&m, 0, 0, 0);
    if (pass == 1) meshRenderWire(&m, 0, 0, 0);
    if (pass == 2) meshDrawEdges(&m);
    rec_.stop();
    // Without this check the loop below would pass even if nothing had been drawn.
    EXPECT_FALSE(rec_.calls.empty());
    for (const DrawCall& c : rec_.calls)
      for (int i = 0; i < c.count; i++) EXPECT_TRUE(finite(c.v[i]));
  }
  // At the singular depth itself the functions return 0, which puts the point on the screen centre
  // or makes its oow 0.
  EXPECT_EQ(meshCubicScale(-500.0f), 0.0f);
  EXPECT_EQ(meshCubicOow(2000.0f), 0.0f);
  EXPECT_EQ(meshFlatScale(-800.0f), 0.0f);
  // Next to them the formulas hold as written.
  EXPECT_GT(meshCubicScale(-499.9f), 1e10f);
  EXPECT_EQ(meshCubicOow(1999.0f), 1.0f);
  EXPECT_EQ(meshFlatScale(-799.0f), 500.0f);
  meshFree(&m);
}

TEST_F(Pipeline, TexturedDrawSelectsEachFacesSlotAndScalesByTheTexel) {
  writeTexture("textures\\green.3df");
  writeTexture("textures\\paars.3df");
  texFindOrLoad("textures\\green.3df");
  texFindOrLoad("textures\\paars.3df");
  // An 8x8 texture of 16-bit texels takes 128 bytes, so the second one starts there.
  ASSERT_EQ(gTextures[1].startAddress, 128u);
  Mesh m = meshMake({vtx(-10, -10, 0), vtx(10, -10, 0), vtx(0, 10, 0), vtx(20, 10, 0)},
                    {face(0, 1, 2, 1), face(1, 3, 2, 0), face(0, 1, 2, 1)});
  meshComputeNormals(&m);
  meshSetPosition(&m, 0, 0, 300);
  rec_.start();
  ASSERT_TRUE(meshRenderTextured(&m, 0, 0, 0));  // no turn, still drawn
  rec_.stop();
  ASSERT_EQ(rec_.calls.size(), 3u);
  // The slots go 1, 0, 1, so the texture has to be selected again when a later face returns to an
  // earlier one.
  EXPECT_EQ(rec_.calls[0].texStart, 128u);
  EXPECT_EQ(rec_.calls[1].texStart, 0u);
  EXPECT_EQ(rec_.calls[2].texStart, 128u);
  // Triangles that need no clipping reach the device as pointers into the mesh's own array.
  EXPECT_EQ(rec_.calls[0].ptr[0], &m.screenVertices[0]);
  EXPECT_EQ(rec_.calls[1].ptr[1], &m.screenVertices[3]);
  GlideState s;
  glideGetState(&s);
  // Texel times the colour interpolated between the vertices, which is how the lighting gets onto
  // the texture.
  EXPECT_EQ(s.colorFunction, GR_COMBINE_FUNCTION_SCALE_OTHER);
  EXPECT_EQ(s.colorFactor, GR_COMBINE_FACTOR_LOCAL);
  EXPECT_EQ(s.colorLocal, GR_COMBINE_LOCAL_ITERATED);
  EXPECT_EQ(s.colorOther, GR_COMBINE_OTHER_TEXTURE);
  EXPECT_EQ(s.colorInvert, 0);

  // Faces culled away are skipped, the others drawn in order.
  m.faces[1].visible = 0;
  rec_.start();
  // Draws without the render call, because the cull in there would work out the visible flags
  // afresh and undo the one just cleared.
  ASSERT_TRUE(meshDrawTextured(&m));
  rec_.stop();
  ASSERT_EQ(rec_.calls.size(), 2u);
  EXPECT_EQ(rec_.calls[1].ptr[1], &m.screenVertices[1]);
  meshFree(&m);
}

TEST_F(Pipeline, WireDrawsFirstEdgesThatMayBeSeen) {
  // Face 1's first edge lies wholly above the letterbox band; face 2 is
  // flagged invisible but its edge is drawn all the same.
  Mesh m = meshMake({vtx(-10, 0, 0), vtx(10, 0, 0), vtx(0, 10, 0), vtx(-10, -30, 0), vtx(10, -30, 0)},
                    {face(0, 1, 2), face(3, 4, 0), face(2, 0, 1)});
  meshComputeNormals(&m);
  meshSetPosition(&m, 0, 0, 0);
  // The stages are run one by one so that the flag can be changed between cull and drawing. At
  // depth 0 the cubic scale puts y = -30 at 240 - 414.72, far above the screen.
  meshTransform(&m, 0, 0, 0);
  meshCull(&m);
  m.faces[2].visible = 0;
  rec_.start();
  ASSERT_TRUE(meshDrawWire(&m));
  rec_.stop();
  ASSERT_EQ(rec_.calls.size(), 2u);
  EXPECT_EQ(rec_.calls[0].count, 2);
  EXPECT_EQ(rec_.calls[0].ptr[0], &m.screenVertices[0]);
  EXPECT_EQ(rec_.calls[0].ptr[1], &m.screenVertices[1]);
  // The second line comes from face 2, whose first edge runs from vertex 2 to vertex 0; face 1
  // sent nothing.
  EXPECT_EQ(rec_.calls[1].ptr[0], &m.screenVertices[2]);
  EXPECT_EQ(rec_.calls[1].ptr[1], &m.screenVertices[0]);
  GlideState s;
  glideGetState(&s);
  // The vertex colour alone, with no texture in the mix.
  EXPECT_EQ(s.colorFunction, GR_COMBINE_FUNCTION_LOCAL);
  EXPECT_EQ(s.colorFactor, GR_COMBINE_FACTOR_ZERO);
  EXPECT_EQ(s.colorLocal, GR_COMBINE_LOCAL_ITERATED);
  EXPECT_EQ(s.colorOther, GR_COMBINE_OTHER_CONSTANT);

  m.hidden = 1;
  rec_.start();
  EXPECT_FALSE(meshDrawWire(&m));
  rec_.stop();
  EXPECT_TRUE(rec_.calls.empty());
  meshFree(&m);
}

TEST_F(Pipeline, EdgesDrawAllThreeSidesWhateverTheFlags) {
  Mesh m = meshMake({vtx(-10, 0, 0), vtx(10, 0, 0), vtx(0, 10, 0)}, {face(0, 1, 2)});
  // Neither this flag nor the face's visible flag, which face() leaves at 0, holds back
  // meshDrawEdges.
  m.hidden = 1;
  // A setting unlike the ones the other two passes make, so any change by the edge drawing would
  // show.
  grColorCombine(GR_COMBINE_FUNCTION_ZERO, GR_COMBINE_FACTOR_ONE, 0, 0, 0);
  rec_.start();
  meshDrawEdges(&m);
  rec_.stop();
  ASSERT_EQ(rec_.calls.size(), 3u);
  const void* s0 = &m.screenVertices[0];
  const void* s1 = &m.screenVertices[1];
  const void* s2 = &m.screenVertices[2];
  // The sides go 0-1, 1-2, 2-0, the last one closing the triangle. The camera stage never ran, so
  // all three points sit on the screen centre, and the lines are sent all the same.
  EXPECT_EQ(rec_.calls[0].ptr[0], s0);
  EXPECT_EQ(rec_.calls[0].ptr[1], s1);
  EXPECT_EQ(rec_.calls[1].ptr[0], s1);
  EXPECT_EQ(rec_.calls[1].ptr[1], s2);
  EXPECT_EQ(rec_.calls[2].ptr[0], s2);
  EXPECT_EQ(rec_.calls[2].ptr[1], s0);
  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.colorFunction, GR_COMBINE_FUNCTION_ZERO);  // left as it was
  meshFree(&m);
}

}  // namespace
