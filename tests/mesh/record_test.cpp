// Vertex normals, copies and freeing.
#include <cmath>

#include "meshtest.h"
#include "trig.h"

namespace {

TEST(MeshNormals, AverageOfFaceCrossProductsNegatedAndNormalised) {
  // Vertex 0 is shared by two faces in the z = 0 plane whose cross products
  // are (0, 0, 2) and (0, 0, 6); vertex 4 belongs to no face; vertex 5 only
  // to a face without area.
  Mesh m = meshMake({vtx(0, 0, 0), vtx(2, 0, 0), vtx(0, 1, 0), vtx(-6, 0, 0), vtx(9, 9, 9), vtx(1, 1, 1),
                     vtx(2, 2, 2)},
                    {face(0, 1, 2), face(0, 2, 3), face(5, 6, 5)});
  meshComputeNormals(&m);
  ASSERT_NE(m.normals, nullptr);
  struct Want {
    int vertex;
    float x, y, z;
  } want[] = {
      {0, 0, 0, -1},
      {1, 0, 0, -1},
      {3, 0, 0, -1},
      {4, 0, 0, 0},  // no face: (0, 0, 0), not 0 / 0
      {5, 0, 0, 0},  // faces without area
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.vertex);
    EXPECT_EQ(m.normals[w.vertex].x, w.x);
    EXPECT_EQ(m.normals[w.vertex].y, w.y);
    EXPECT_EQ(m.normals[w.vertex].z, w.z);
  }
  meshFree(&m);
}

TEST(MeshNormals, LargerFacesWeighMore) {
  // Vertex 0 in a face of area 50 facing +z (cross (0,0,100)) and one of
  // area 0.5 facing +x (cross (1,0,0)): the sum (1, 0, 100), halved, negated.
  Mesh m = meshMake({vtx(0, 0, 0), vtx(10, 0, 0), vtx(0, 10, 0), vtx(0, 1, 0), vtx(0, 0, 1)},
                    {face(0, 1, 2), face(0, 3, 4)});
  meshComputeNormals(&m);
  float len = sqrtf(0.5f * 0.5f + 50.0f * 50.0f);
  EXPECT_FLOAT_EQ(m.normals[0].x, -0.5f / len);
  EXPECT_FLOAT_EQ(m.normals[0].y, 0.0f);
  EXPECT_FLOAT_EQ(m.normals[0].z, -50.0f / len);
  meshFree(&m);
}

TEST(MeshCopy, CopyOwnsItsArrays) {
  trigTablesBuild();
  Mesh src = meshMake({vtx(1, 2, 3), vtx(4, 5, 6), vtx(7, 8, 10)}, {face(0, 1, 2, 5)});
  src.x = 3.0f, src.lightY = 7.0f, src.reserved[3] = 9;
  meshComputeNormals(&src);
  src.screenVertices[1].r = 42.0f;
  Mesh dst;
  meshCopy(&src, &dst);
  EXPECT_EQ(dst.x, 3.0f);
  EXPECT_EQ(dst.lightY, 7.0f);
  EXPECT_EQ(dst.reserved[3], 9);
  EXPECT_EQ(dst.faces[0].texture, 5);
  EXPECT_EQ(dst.screenVertices[1].r, 42.0f);
  EXPECT_NE(dst.vertices, src.vertices);
  EXPECT_NE(dst.normals, src.normals);

  MeshVertex v0 = src.vertices[0];
  MeshNormal n0 = src.normals[0];
  ASSERT_TRUE(meshRotate(&dst, 90, 0, 0));
  ASSERT_TRUE(meshRotateNormals(&dst, 90, 0, 0));
  EXPECT_EQ(memcmp(&src.vertices[0], &v0, sizeof v0), 0);
  EXPECT_EQ(memcmp(&src.normals[0], &n0, sizeof n0), 0);
  EXPECT_NE(dst.vertices[0].x, v0.x);
  meshFree(&src);
  meshFree(&dst);
}

TEST(MeshCopy, SourceWithoutNormalsGivesCopyWithoutNormals) {
  Mesh src = meshMake({vtx(1, 2, 3)}, {});
  Mesh dst;
  meshCopy(&src, &dst);
  EXPECT_EQ(dst.normals, nullptr);
  EXPECT_EQ(dst.vertices[0].z, 3.0f);
  meshFree(&src);
  meshFree(&dst);
}

TEST(MeshFree, KeepsCountsAndFields) {
  Mesh m = meshMake({vtx(1, 2, 3), vtx(0, 0, 0)}, {face(0, 1, 1)});
  m.x = 4.0f;
  meshFree(&m);
  EXPECT_EQ(m.vertexCount, 2);
  EXPECT_EQ(m.faceCount, 1);
  EXPECT_EQ(m.x, 4.0f);
}

}  // namespace
