// The five meshes: knot, ball, star, flower and the dense ball for
// environment mapping, written as d3o files.
//
// The mesh loader turns the summed face cross products (B - A) x (C - A)
// around before storing them as normals, so a face that is to light from the
// front winds with its cross product pointing into the body. Builders below
// add faces in any winding and then orient each one against a known outside
// direction, swapping a and b so that the first edge of every face (the one
// the wire frame draws) stays the edge it was built with.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datagen.h"
#include "mesh.h"

namespace {

struct Builder {
  MeshVertex* vertices;
  MeshFace* faces;
  int vertexCount, faceCount;
  int vertexCap, faceCap;
};

bool builderInit(Builder* b, int vertexCap, int faceCap) {
  b->vertices = static_cast<MeshVertex*>(calloc(static_cast<size_t>(vertexCap), sizeof(MeshVertex)));
  b->faces = static_cast<MeshFace*>(calloc(static_cast<size_t>(faceCap), sizeof(MeshFace)));
  b->vertexCount = b->faceCount = 0;
  b->vertexCap = vertexCap;
  b->faceCap = faceCap;
  return b->vertices && b->faces;
}

void builderFree(Builder* b) {
  free(b->vertices);
  free(b->faces);
}

int addVertex(Builder* b, Vec3 p, float u, float v) {
  if (b->vertexCount >= b->vertexCap) abort();
  MeshVertex* mv = &b->vertices[b->vertexCount];
  mv->x = p.x;
  mv->y = p.y;
  mv->z = p.z;
  mv->r = mv->g = mv->b = 255.0f;
  mv->u = u;
  mv->v = v;
  return b->vertexCount++;
}

Vec3 vertexPos(const Builder* b, int i) { return v3(b->vertices[i].x, b->vertices[i].y, b->vertices[i].z); }

// outside: a direction pointing out of the body at this face. crossOut: true
// when the cross product is to point outwards (stored normal inwards).
void addFace(Builder* b, int a, int bb, int c, Vec3 outside, bool crossOut) {
  if (b->faceCount >= b->faceCap) abort();
  Vec3 A = vertexPos(b, a), B = vertexPos(b, bb), C = vertexPos(b, c);
  Vec3 n = cross(B - A, C - A);
  bool pointsOut = dot(n, outside) > 0.0f;
  if (pointsOut != crossOut) {
    int t = a;
    a = bb;
    bb = t;
  }
  MeshFace* f = &b->faces[b->faceCount++];
  f->a = a;
  f->b = bb;
  f->c = c;
  f->texture = 0;
  f->visible = 1;
}

bool saveMesh(const Builder* b, const char* showPath, Vec3 position) {
  Mesh mesh;
  memset(&mesh, 0, sizeof mesh);
  mesh.x = position.x;
  mesh.y = position.y;
  mesh.z = position.z;
  mesh.vertexCount = b->vertexCount;
  mesh.faceCount = b->faceCount;
  mesh.vertices = b->vertices;
  mesh.faces = b->faces;
  mesh.lightX = 0.0f;
  mesh.lightY = 0.0f;
  mesh.lightZ = -1500.0f;
  meshSaveD3o(&mesh, showPath);
  return true;
}

// Trefoil (2, 3) torus knot: the core curve, radius 1 around the z axis.
const float kKnotLoop = 0.45f;   // how far the curve winds off the core circle
const float kKnotDepth = 0.26f;  // how far it winds in depth: kept shallow, since
                                 // the scenes' projection swells near parts fast
const float kKnotTube = 0.22f;   // tube radius

Vec3 knotCurve(float t) {
  float r = 1.0f + kKnotLoop * std::cos(3.0f * t);
  return v3(r * std::cos(2.0f * t), r * std::sin(2.0f * t), kKnotDepth * std::sin(3.0f * t));
}

bool makeKnot() {
  const int along = 180, around = 14;
  const float uRepeats = 6.0f;  // the texture runs six times along, once around
  Builder b;
  if (!builderInit(&b, (along + 1) * (around + 1), along * around * 2)) return false;
  for (int i = 0; i <= along; ++i) {
    float t = 2.0f * kPi * static_cast<float>(i % along) / along;
    Vec3 c = knotCurve(t);
    Vec3 tangent = normalize(knotCurve(t + 0.001f) - knotCurve(t - 0.001f));
    // The frame leans on the torus core circle, which keeps it periodic.
    Vec3 core = v3(std::cos(2.0f * t), std::sin(2.0f * t), 0.0f);
    Vec3 off = c - core;
    Vec3 n = normalize(off - tangent * dot(off, tangent));
    Vec3 bn = cross(tangent, n);
    for (int j = 0; j <= around; ++j) {
      float a = 2.0f * kPi * static_cast<float>(j % around) / around;
      Vec3 p = (c + (n * std::cos(a) + bn * std::sin(a)) * kKnotTube) * KNOT_SCALE;
      addVertex(&b, p, 255.0f * uRepeats * static_cast<float>(i) / along, 255.0f * static_cast<float>(j) / around);
    }
  }
  for (int i = 0; i < along; ++i) {
    float t = 2.0f * kPi * (static_cast<float>(i) + 0.5f) / along;
    Vec3 centre = knotCurve(t) * KNOT_SCALE;
    for (int j = 0; j < around; ++j) {
      int v00 = i * (around + 1) + j, v10 = (i + 1) * (around + 1) + j;
      int v01 = v00 + 1, v11 = v10 + 1;
      Vec3 mid = (vertexPos(&b, v00) + vertexPos(&b, v11)) * 0.5f;
      // First edges: along the tube in one face, around it in the other, so
      // that the wire frame shows the tube's grid without diagonals.
      addFace(&b, v00, v10, v11, mid - centre, false);
      addFace(&b, v01, v00, v11, mid - centre, false);
    }
  }
  bool ok = saveMesh(&b, "3dObjects\\Knot.d3o", v3(0.0f));
  builderFree(&b);
  return ok;
}

// A latitude-longitude sphere; one pole vertex per column keeps the texture
// coordinates of the caps straight.
bool makeSphere(const char* showPath, float radius, int rings, int columns, float uRepeats, Vec3 position) {
  Builder b;
  if (!builderInit(&b, (rings + 1) * (columns + 1), rings * columns * 2)) return false;
  // Row i starts at rowStart[i]; the two pole rows hold one vertex per
  // column, the others one more for the texture seam.
  int* rowStart = static_cast<int*>(calloc(static_cast<size_t>(rings + 1), sizeof(int)));
  if (!rowStart) {
    builderFree(&b);
    return false;
  }
  for (int i = 0; i <= rings; ++i) {
    bool pole = i == 0 || i == rings;
    rowStart[i] = b.vertexCount;
    float th = kPi * static_cast<float>(i) / rings;
    for (int j = 0; j < (pole ? columns : columns + 1); ++j) {
      float ju = static_cast<float>(j) + (pole ? 0.5f : 0.0f);
      float ph = 2.0f * kPi * ju / columns;
      Vec3 p = v3(std::sin(th) * std::cos(ph), -std::cos(th), std::sin(th) * std::sin(ph)) * radius;
      if (pole) p = v3(0.0f, i == 0 ? -radius : radius, 0.0f);
      addVertex(&b, p, 255.0f * uRepeats * ju / columns, 255.0f * static_cast<float>(i) / rings);
    }
  }
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < columns; ++j) {
      if (i == 0) {
        int pole = rowStart[0] + j, a = rowStart[1] + j, c = a + 1;
        Vec3 mid = (vertexPos(&b, pole) + vertexPos(&b, a) + vertexPos(&b, c)) / 3.0f;
        addFace(&b, a, c, pole, mid, false);
      } else if (i == rings - 1) {
        int pole = rowStart[rings] + j, a = rowStart[i] + j, c = a + 1;
        Vec3 mid = (vertexPos(&b, pole) + vertexPos(&b, a) + vertexPos(&b, c)) / 3.0f;
        addFace(&b, a, c, pole, mid, false);
      } else {
        int v00 = rowStart[i] + j, v01 = v00 + 1, v10 = rowStart[i + 1] + j, v11 = v10 + 1;
        Vec3 mid = (vertexPos(&b, v00) + vertexPos(&b, v11) + vertexPos(&b, v01) + vertexPos(&b, v10)) * 0.25f;
        // First edges: a parallel in one face, a meridian in the other, so
        // that the wire frame shows the whole grid.
        addFace(&b, v00, v01, v11, mid, false);
        addFace(&b, v10, v00, v11, mid, false);
      }
    }
  }
  free(rowStart);
  bool ok = saveMesh(&b, showPath, position);
  builderFree(&b);
  return ok;
}

// Relief of the mirrored ball: twelve round swells on the icosahedron's
// corners and twenty smaller ones between them, 0 on the bare sphere.
float ballRelief(Vec3 dir) {
  const float g = 1.6180340f;
  static const float kCorners[12][3] = {{0, 1, g}, {0, -1, g}, {0, 1, -g}, {0, -1, -g}, {1, g, 0}, {-1, g, 0},
                                        {1, -g, 0}, {-1, -g, 0}, {g, 0, 1}, {-g, 0, 1}, {g, 0, -1}, {-g, 0, -1}};
  float big = 0.0f, small = 0.0f;
  Vec3 corner[12];
  for (int i = 0; i < 12; ++i) {
    corner[i] = normalize(v3(kCorners[i][0], kCorners[i][1], kCorners[i][2]));
    big = std::fmax(big, std::exp(-(1.0f - dot(dir, corner[i])) * 14.0f));
  }
  // Face centres: the three corners of each of the twenty faces lie 1.107
  // rad apart from each other; sum every such triple.
  for (int a = 0; a < 12; ++a)
    for (int b = a + 1; b < 12; ++b)
      for (int c = b + 1; c < 12; ++c) {
        if (dot(corner[a], corner[b]) < 0.4f || dot(corner[a], corner[c]) < 0.4f || dot(corner[b], corner[c]) < 0.4f)
          continue;
        Vec3 centre = normalize(corner[a] + corner[b] + corner[c]);
        small = std::fmax(small, std::exp(-(1.0f - dot(dir, centre)) * 22.0f));
      }
  return big + 0.55f * small;
}

// The ball that mirrors its surroundings: a sphere with round swells, built
// without a seam and with one vertex at each pole, so that the normals the
// loader sums are smooth everywhere. Its texture coordinates go unused: the
// map is looked up by normal.
bool makeReliefBall(const char* showPath, float radius, int rings, int columns, Vec3 position) {
  Builder b;
  if (!builderInit(&b, (rings - 1) * columns + 2, rings * columns * 2)) return false;
  auto surface = [&](Vec3 dir) { return dir * (radius * (1.0f + 0.09f * ballRelief(dir))); };
  int top = addVertex(&b, surface(v3(0.0f, -1.0f, 0.0f)), 127.5f, 0.0f);
  for (int i = 1; i < rings; ++i) {
    float th = kPi * static_cast<float>(i) / rings;
    for (int j = 0; j < columns; ++j) {
      float ph = 2.0f * kPi * static_cast<float>(j) / columns;
      Vec3 dir = v3(std::sin(th) * std::cos(ph), -std::cos(th), std::sin(th) * std::sin(ph));
      addVertex(&b, surface(dir), 255.0f * static_cast<float>(j) / columns, 255.0f * static_cast<float>(i) / rings);
    }
  }
  int bottom = addVertex(&b, surface(v3(0.0f, 1.0f, 0.0f)), 127.5f, 255.0f);
  auto at = [&](int i, int j) { return 1 + (i - 1) * columns + (j % columns); };
  for (int j = 0; j < columns; ++j) {
    int a = at(1, j), c = at(1, j + 1);
    addFace(&b, a, c, top, (vertexPos(&b, a) + vertexPos(&b, c) + vertexPos(&b, top)) / 3.0f, false);
    a = at(rings - 1, j), c = at(rings - 1, j + 1);
    addFace(&b, a, c, bottom, (vertexPos(&b, a) + vertexPos(&b, c) + vertexPos(&b, bottom)) / 3.0f, false);
  }
  for (int i = 1; i + 1 < rings; ++i)
    for (int j = 0; j < columns; ++j) {
      int v00 = at(i, j), v01 = at(i, j + 1), v10 = at(i + 1, j), v11 = at(i + 1, j + 1);
      Vec3 mid = (vertexPos(&b, v00) + vertexPos(&b, v11)) * 0.5f;
      addFace(&b, v00, v01, v11, mid, false);
      addFace(&b, v10, v00, v11, mid, false);
    }
  bool ok = saveMesh(&b, showPath, position);
  builderFree(&b);
  return ok;
}

// Five-pointed star: vertex 0 the front apex, 1 the back apex, 2-6 the tips,
// 7-11 the inner corners. The trails that hang from the tips follow the tip
// normals scaled by a negative factor, so the star is wound with its stored
// normals pointing inwards: the trails then stream outwards from the tips.
// The ribbons join the trails of vertices 2, 3, 4, 5, 6 and back to 2 in
// that order; the tips are stored every second one round the star, so each
// ribbon spans a point of the pentagram and the ring reads as five blades
// crossing, not as one funnel round a pentagon.
bool makeStar() {
  const float inner = STAR_TIP_RADIUS * 0.42f, depth = STAR_TIP_RADIUS * 0.25f;
  Builder b;
  if (!builderInit(&b, 12, 20)) return false;
  addVertex(&b, v3(0.0f, 0.0f, -depth), 127.5f, 127.5f);
  addVertex(&b, v3(0.0f, 0.0f, depth), 127.5f, 127.5f);
  for (int k = 0; k < 5; ++k) {
    float a = -0.5f * kPi + 2.0f * kPi * static_cast<float>((2 * k) % 5) / 5.0f;
    addVertex(&b, v3(std::cos(a), std::sin(a), 0.0f) * STAR_TIP_RADIUS, 127.5f + 127.5f * std::cos(a),
              127.5f + 127.5f * std::sin(a));
  }
  auto tipOf = [](int g) { return 2 + (3 * g) % 5; };  // vertex of the g-th tip round the star
  for (int k = 0; k < 5; ++k) {
    float a = -0.5f * kPi + 2.0f * kPi * (static_cast<float>(k) + 0.5f) / 5.0f;
    addVertex(&b, v3(std::cos(a), std::sin(a), 0.0f) * inner, 127.5f + 50.0f * std::cos(a),
              127.5f + 50.0f * std::sin(a));
  }
  for (int k = 0; k < 5; ++k) {
    int tip = tipOf(k), nextTip = tipOf((k + 1) % 5), in = 7 + k;
    for (int side = 0; side < 2; ++side) {
      int apex = side;
      Vec3 c1 = (vertexPos(&b, apex) + vertexPos(&b, tip) + vertexPos(&b, in)) / 3.0f;
      Vec3 c2 = (vertexPos(&b, apex) + vertexPos(&b, in) + vertexPos(&b, nextTip)) / 3.0f;
      addFace(&b, apex, tip, in, c1, true);
      addFace(&b, apex, in, nextTip, c2, true);
    }
  }
  bool ok = saveMesh(&b, "3dObjects\\star.d3o", v3(0.0f, 0.0f, STAR_POS_Z));
  builderFree(&b);
  return ok;
}

// The axis of the turn the mesh pipeline makes for angles a, b, c (degrees):
// x-y plane by a, then x-z by b, then y-z by c.
Vec3 turnAxis(float a, float b, float c) {
  float r[3][3];
  for (int col = 0; col < 3; ++col) {
    float p[3] = {col == 0 ? 1.0f : 0.0f, col == 1 ? 1.0f : 0.0f, col == 2 ? 1.0f : 0.0f};
    float ca = std::cos(a * kPi / 180.0f), sa = std::sin(a * kPi / 180.0f);
    float cb = std::cos(b * kPi / 180.0f), sb = std::sin(b * kPi / 180.0f);
    float cc = std::cos(c * kPi / 180.0f), sc = std::sin(c * kPi / 180.0f);
    float x1 = p[0] * ca - p[1] * sa, y1 = p[1] * ca + p[0] * sa;
    float x2 = x1 * cb - p[2] * sb, z2 = x1 * sb + p[2] * cb;
    float y3 = y1 * cc - z2 * sc, z3 = z2 * cc + y1 * sc;
    r[0][col] = x2;
    r[1][col] = y3;
    r[2][col] = z3;
  }
  return normalize(v3(r[2][1] - r[1][2], r[0][2] - r[2][0], r[1][0] - r[0][1]));
}

const int kStalkStations = 40, kStalkSides = 8;
const float kStalkLength = FLOWER_RADIUS * 2.5f;  // model units from the heart's centre to the foot
const int kSeedFlakes = 96;                       // small triangles round the stalk's lower half
const float kSeedReach = FLOWER_RADIUS * 0.16f;   // their greatest distance from the stalk's axis
const float kSeedSize = FLOWER_RADIUS * 0.02f;    // centre to corner

// Flower: a domed heart and eight cupped petals facing the viewer (-z), and
// a stalk.
bool makeFlower() {
  const int petals = 8, alongN = 11, acrossN = 6;
  const int heartRings = 3, heartCols = 16;
  Builder b;
  int vcap = petals * alongN * acrossN + 1 + heartRings * heartCols + kStalkStations * kStalkSides + 3 * kSeedFlakes;
  int fcap = petals * (alongN - 1) * (acrossN - 1) * 2 + heartCols * (2 * heartRings - 1) +
             (kStalkStations - 1) * kStalkSides * 2 + kSeedFlakes;
  if (!builderInit(&b, vcap, fcap)) return false;
  const float heart = FLOWER_RADIUS * 0.25f;
  // Heart: a low dome of rings around a centre vertex.
  int centre = addVertex(&b, v3(0.0f, 0.0f, -heart * 0.55f), 127.5f, 127.5f);
  for (int r = 1; r <= heartRings; ++r) {
    float rr = static_cast<float>(r) / heartRings;
    for (int j = 0; j < heartCols; ++j) {
      float a = 2.0f * kPi * (static_cast<float>(j) + 0.5f * static_cast<float>(r & 1)) / heartCols;
      float z = -heart * 0.55f * std::cos(rr * 0.5f * kPi) + heart * 0.1f * rr;
      addVertex(&b, v3(std::cos(a) * rr * heart, std::sin(a) * rr * heart, z), 127.5f + 100.0f * rr * std::cos(a),
                127.5f + 100.0f * rr * std::sin(a));
    }
  }
  Vec3 backDir = v3(0.0f, 0.0f, -1.0f);  // the flower's face looks at the viewer
  for (int j = 0; j < heartCols; ++j) {
    int a = 1 + j, c = 1 + (j + 1) % heartCols;
    addFace(&b, centre, a, c, backDir, false);
  }
  for (int r = 1; r < heartRings; ++r) {
    for (int j = 0; j < heartCols; ++j) {
      int i0 = 1 + (r - 1) * heartCols, i1 = 1 + r * heartCols;
      int a0 = i0 + j, a1 = i0 + (j + 1) % heartCols;
      int b0 = i1 + j, b1 = i1 + (j + 1) % heartCols;
      if (r & 1) {
        addFace(&b, a0, b1, a1, backDir, false);
        addFace(&b, a0, b0, b1, backDir, false);
      } else {
        addFace(&b, a0, b0, a1, backDir, false);
        addFace(&b, a1, b0, b1, backDir, false);
      }
    }
  }
  for (int p = 0; p < petals; ++p) {
    float a0 = 2.0f * kPi * static_cast<float>(p) / petals;
    Vec3 dir = v3(std::cos(a0), std::sin(a0), 0.0f);
    Vec3 side = v3(-std::sin(a0), std::cos(a0), 0.0f);
    int first = b.vertexCount;
    for (int i = 0; i < alongN; ++i) {
      float s = static_cast<float>(i) / (alongN - 1);
      // Petal outline: narrow at the heart, widest two thirds out, a soft point.
      // (never quite 0, so that the faces at the point keep an area)
      float width = FLOWER_RADIUS * 0.25f * std::pow(std::fmax(std::sin(kPi * (0.12f + 0.88f * s)), 0.02f), 0.7f) * (1.0f - 0.25f * s * s);
      float reach = heart * 0.8f + (FLOWER_RADIUS - heart * 0.8f) * s;
      for (int k = 0; k < acrossN; ++k) {
        float w = -1.0f + 2.0f * static_cast<float>(k) / (acrossN - 1);
        // Cupped towards the viewer along the petal, with a crease down its middle.
        float z = -FLOWER_RADIUS * 0.32f * s * s + FLOWER_RADIUS * 0.06f * (1.0f - w * w) * s -
                  FLOWER_RADIUS * 0.05f * static_cast<float>(p & 1);
        Vec3 pos = dir * reach + side * (w * width) + v3(0.0f, 0.0f, z);
        addVertex(&b, pos, 255.0f * s, 127.5f + 127.5f * w);
      }
    }
    for (int i = 0; i < alongN - 1; ++i) {
      for (int k = 0; k < acrossN - 1; ++k) {
        int v00 = first + i * acrossN + k, v01 = v00 + 1;
        int v10 = v00 + acrossN, v11 = v10 + 1;
        addFace(&b, v00, v10, v11, backDir, false);
        addFace(&b, v01, v00, v11, backDir, false);
      }
    }
  }
  // The stalk. Where the glowing points of the flower break loose into a
  // swarm, each takes for its speed the gap between two copies of the
  // flower, one turned against the other by (2, 4, 8) degrees. Points on
  // that turn's axis have no gap, and the scene's tumble turns about nearly
  // the same axis, so a stalk along it stands still on screen while the
  // flower spins on it, and its points start the swarm at rest. The swarm's
  // target starts 200 pixels below the screen's centre and the nearer a
  // point starts to it the longer it keeps in view: the stalk hangs down and
  // to the left, its foot at the letterbox's lower edge.
  {
    Vec3 axis = turnAxis(2.0f, 4.0f, 8.0f) * -1.0f;
    Vec3 side = normalize(cross(axis, v3(0.0f, 0.0f, 1.0f)));
    Vec3 up = cross(side, axis);
    const int stations = kStalkStations, sides = kStalkSides;
    auto along = [&](float s) { return heart * 0.6f + (kStalkLength - heart * 0.6f) * s; };
    int first = b.vertexCount;
    for (int i = 0; i < stations; ++i) {
      float s = static_cast<float>(i) / (stations - 1);
      float radius = FLOWER_RADIUS * (0.06f - 0.04f * s);
      for (int k = 0; k < sides; ++k) {
        float a = 2.0f * kPi * (static_cast<float>(k) + 0.5f * static_cast<float>(i & 1)) / sides;
        Vec3 pos = axis * along(s) + (side * std::cos(a) + up * std::sin(a)) * radius;
        addVertex(&b, pos, 255.0f * s, 255.0f * static_cast<float>(k) / sides);
      }
    }
    for (int i = 0; i + 1 < stations; ++i) {
      Vec3 core = axis * along((static_cast<float>(i) + 0.5f) / (stations - 1));
      for (int k = 0; k < sides; ++k) {
        int v00 = first + i * sides + k, v01 = first + i * sides + (k + 1) % sides;
        int v10 = v00 + sides, v11 = v01 + sides;
        Vec3 mid = (vertexPos(&b, v00) + vertexPos(&b, v11)) * 0.5f;
        addFace(&b, v00, v10, v11, mid - core, false);
        addFace(&b, v01, v00, v11, mid - core, false);
      }
    }
    // Seeds: small flakes drifting round the lower stalk. A point off the
    // axis starts with a speed of its own, up to about 6 pixels a frame at
    // the flakes' outer reach, so the points near the foot fan out into a
    // swarm instead of flying on as one clump.
    for (int f = 0; f < kSeedFlakes; ++f) {
      float h0 = 0.5f + 0.5f * noiseHash(f, 0, 0, 41), h1 = 0.5f + 0.5f * noiseHash(f, 1, 0, 41);
      float h2 = 0.5f + 0.5f * noiseHash(f, 2, 0, 41);
      float s = 0.45f + 0.55f * std::sqrt(h0);
      float reach = kSeedReach * std::sqrt(h1), a = 2.0f * kPi * h2;
      Vec3 out = side * std::cos(a) + up * std::sin(a);
      Vec3 seed = axis * along(s) + out * reach;
      // each flake a small triangle across the way out from the stalk
      Vec3 u = cross(out, axis);
      float t = 2.0f * kPi * (0.5f + 0.5f * noiseHash(f, 3, 0, 41));
      Vec3 e1 = (axis * std::cos(t) + u * std::sin(t)) * kSeedSize;
      Vec3 e2 = (axis * std::cos(t + 2.1f) + u * std::sin(t + 2.1f)) * kSeedSize;
      Vec3 e3 = (axis * std::cos(t + 4.2f) + u * std::sin(t + 4.2f)) * kSeedSize;
      int p0 = addVertex(&b, seed + e1, 255.0f * s, 0.0f);
      int p1 = addVertex(&b, seed + e2, 255.0f * s, 127.5f);
      int p2 = addVertex(&b, seed + e3, 255.0f * s, 255.0f);
      addFace(&b, p0, p1, p2, out, false);
    }
  }
  bool ok = saveMesh(&b, "3dObjects\\flower.d3o", v3(0.0f));
  builderFree(&b);
  return ok;
}

}  // namespace

bool makeMeshes(const Output* out) {
  (void)out;  // the meshes go through the show's file mapping into the data tree
  bool ok = makeKnot();
  ok = makeSphere("3dObjects\\bal.d3o", BALL_RADIUS, 16, 24, 2.0f, v3(0.0f)) && ok;
  ok = makeStar() && ok;
  ok = makeFlower() && ok;
  ok = makeReliefBall("3dObjects\\bollet.d3o", BOLLET_RADIUS, 48, 72, v3(0.0f, 0.0f, BOLLET_POS_Z)) && ok;
  return ok;
}
