// Reads the generated data tree back through the show's own loaders and checks
// what the scenes rely on: sizes and formats, the chroma-key black of the
// cards and the font, the star's tips, face indices, and placements that keep
// every projection away from its divide by zero.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "glide.h"
#include "image.h"
#include "mesh.h"
#include "trig.h"

namespace {

class DataTree : public ::testing::Test {
 protected:
  void SetUp() override { hostSetDataDir(RETRACE_TEST_DATA_DIR); }
  void TearDown() override { hostSetDataDir("."); }
};

// ------------------------------------------------------------------ pictures

struct PictureCase {
  const char* path;
  int w, h;
  bool keyed;   // black is the chroma key: title cards and font
  bool zoomed;  // a scene zooms into its middle
};

const PictureCase kPictures[] = {
    {"Graphics\\Text1.pcx", 640, 114, true, false},      {"Graphics\\Text2.pcx", 480, 55, true, false},
    {"Graphics\\Ascii4.pcx", 832, 32, true, false},      {"Graphics\\Orvendel2.pcx", 640, 280, false, false},
    {"Graphics\\Scene3Tzl.pcx", 640, 280, false, true}, {"Graphics\\monster.pcx", 640, 280, false, false},
    {"Graphics\\Robot.pcx", 640, 480, false, false},     {"Graphics\\Zephal.pcx", 640, 280, false, true},
    {"Graphics\\Orvendel.pcx", 640, 280, false, true},
};

// The file's own bytes: header fields, palette and the decoded palette indexes.
struct PcxFile {
  int w = 0, h = 0, planes = 0, bits = 0, bytesPerLine = 0;
  std::vector<uint8_t> palette;  // 768 bytes
  std::vector<uint8_t> indexes;  // w * h, decoded as one stream
  bool markerBeforePalette = false;
};

bool readPcx(const char* showPath, PcxFile* out) {
  FILE* f = hostFileOpen(showPath, "rb");
  if (!f) return false;
  std::vector<uint8_t> bytes;
  int c;
  while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
  fclose(f);
  if (bytes.size() < 128 + 769) return false;
  auto le16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
  out->w = le16(8) - le16(4) + 1;
  out->h = le16(10) - le16(6) + 1;
  out->bits = bytes[3];
  out->planes = bytes[65];
  out->bytesPerLine = le16(66);
  out->palette.assign(bytes.end() - 768, bytes.end());
  out->markerBeforePalette = bytes[bytes.size() - 769] == 12;
  size_t n = static_cast<size_t>(out->w) * out->h, at = 128, end = bytes.size() - 769;
  while (out->indexes.size() < n && at < end) {
    uint8_t v = bytes[at++];
    if (v >= 192 && at < end) {
      uint8_t i = bytes[at++];
      for (int k = 0; k < v - 192; ++k) out->indexes.push_back(i);
    } else {
      out->indexes.push_back(v);
    }
  }
  // The data must end exactly at the picture's end and the marker.
  return out->indexes.size() == n && at == end;
}

uint16_t paletteColour(const PcxFile& p, int i) {
  return imageColorFromPalette(p.palette[i * 3], p.palette[i * 3 + 1], p.palette[i * 3 + 2]);
}

TEST_F(DataTree, PicturesLoadAtTheirSizesAndHoldPictures) {
  for (const PictureCase& pc : kPictures) {
    SCOPED_TRACE(pc.path);
    PcxFile file;
    ASSERT_TRUE(readPcx(pc.path, &file));
    EXPECT_EQ(file.w, pc.w);
    EXPECT_EQ(file.h, pc.h);
    EXPECT_EQ(file.bits, 8);
    EXPECT_EQ(file.planes, 1);
    EXPECT_EQ(file.bytesPerLine, pc.w);  // the show's loader assumes unpadded lines
    EXPECT_TRUE(file.markerBeforePalette);

    Image565 img = {0, 0, nullptr};
    ASSERT_TRUE(pcxLoad(pc.path, pc.w, pc.h, &img));
    size_t n = static_cast<size_t>(pc.w) * pc.h;
    // The loader reads the marker byte as pixel n when the data is exactly n pixels long.
    EXPECT_EQ(img.pixels[n], paletteColour(file, 12));
    for (size_t i = 0; i < n; i += 97) ASSERT_EQ(img.pixels[i], paletteColour(file, file.indexes[i]));

    std::set<uint16_t> colours(img.pixels, img.pixels + n);
    if (!pc.keyed) {
      EXPECT_GT(colours.size(), 150u) << "a rendered picture uses its palette";
    }
    if (pc.zoomed) {
      // The scene dives into the middle: it must not be a flat patch.
      std::set<uint16_t> centre;
      for (int y = pc.h / 2 - 14; y < pc.h / 2 + 14; ++y)
        for (int x = pc.w / 2 - 32; x < pc.w / 2 + 32; ++x) centre.insert(img.pixels[y * pc.w + x]);
      EXPECT_GT(centre.size(), 12u);
    }
    imageFree(&img);
  }
}

TEST_F(DataTree, KeyedPicturesHaveBlackGroundAndNeverBlackLettering) {
  for (const PictureCase& pc : kPictures) {
    if (!pc.keyed) continue;
    SCOPED_TRACE(pc.path);
    PcxFile file;
    ASSERT_TRUE(readPcx(pc.path, &file));
    size_t n = file.indexes.size(), black = 0;
    for (size_t i = 0; i < n; ++i) {
      int idx = file.indexes[i];
      if (paletteColour(file, idx) != 0) continue;
      // Whatever turns into the key must be the palette's exact black.
      ASSERT_EQ(file.palette[idx * 3] | file.palette[idx * 3 + 1] | file.palette[idx * 3 + 2], 0)
          << "pixel " << i << " is a dark colour that the key would swallow";
      ++black;
    }
    // The frame of the picture is background, and there is lettering.
    for (int x = 0; x < file.w; ++x) {
      EXPECT_EQ(paletteColour(file, file.indexes[x]), 0);
      EXPECT_EQ(paletteColour(file, file.indexes[(file.h - 1) * file.w + x]), 0);
    }
    EXPECT_GT(black, n / 3);
    EXPECT_LT(black, n - n / 20);
  }
}

TEST_F(DataTree, FontHasOneGlyphPerCellWithoutBleeding) {
  Image565 font = {0, 0, nullptr};
  ASSERT_TRUE(pcxLoad("Graphics\\Ascii4.pcx", 832, 32, &font));
  for (int g = 0; g < 26; ++g) {
    SCOPED_TRACE(static_cast<char>('A' + g));
    int drawn = 0, minX = 32, maxX = -1;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (font.pixels[y * 832 + g * 32 + x] != 0) {
          ++drawn;
          minX = std::min(minX, x);
          maxX = std::max(maxX, x);
        }
    EXPECT_GT(drawn, 60);
    // Cells touch in the scroller: their outer columns stay black.
    EXPECT_GT(minX, 0);
    EXPECT_LT(maxX, 31);
    // Large capitals, roughly centred.
    EXPECT_NEAR((minX + maxX) / 2.0, 15.5, 3.0);
  }
  imageFree(&font);
}

// ------------------------------------------------------------------ meshes

struct LoadedMesh {
  Mesh m;
  explicit LoadedMesh(const char* path, float scale = 1.0f) {
    memset(&m, 0, sizeof m);
    meshLoadD3o(&m, path, scale, nullptr);
  }
  ~LoadedMesh() {
    if (m.vertices) meshFree(&m);
  }
  float minZ() const {
    float z = 1e30f;
    for (int i = 0; i < m.vertexCount; ++i) z = std::min(z, m.vertices[i].z);
    return z;
  }
  float maxZ() const {
    float z = -1e30f;
    for (int i = 0; i < m.vertexCount; ++i) z = std::max(z, m.vertices[i].z);
    return z;
  }
};

TEST_F(DataTree, MeshesAreWholeUnderBothDirectorySpellings) {
  struct Case {
    const char* path;
    int minVertices, maxVertices;
  };
  const Case cases[] = {{"3dObjects\\Knot.d3o", 2000, 20000},   {"3dObjects\\bal.d3o", 200, 4000},
                        {"3dobjects\\star.d3o", 12, 12},         {"3dobjects\\flower.d3o", 200, 1200},
                        {"3dobjects\\bollet.d3o", 2000, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LoadedMesh lm(c.path);
    const Mesh& m = lm.m;
    ASSERT_NE(m.vertices, nullptr);
    EXPECT_GE(m.vertexCount, c.minVertices);
    EXPECT_LE(m.vertexCount, c.maxVertices);
    EXPECT_GT(m.faceCount, 0);
    EXPECT_EQ(m.hidden, 0);
    std::vector<int> used(static_cast<size_t>(m.vertexCount), 0);
    for (int f = 0; f < m.faceCount; ++f) {
      const MeshFace& face = m.faces[f];
      ASSERT_TRUE(face.a >= 0 && face.a < m.vertexCount && face.b >= 0 && face.b < m.vertexCount && face.c >= 0 &&
                  face.c < m.vertexCount)
          << "face " << f;
      used[face.a] = used[face.b] = used[face.c] = 1;
      const MeshVertex &A = m.vertices[face.a], &B = m.vertices[face.b], &C = m.vertices[face.c];
      float ex = B.x - A.x, ey = B.y - A.y, ez = B.z - A.z, fx = C.x - A.x, fy = C.y - A.y, fz = C.z - A.z;
      float cx = ey * fz - ez * fy, cy = ez * fx - ex * fz, cz = ex * fy - ey * fx;
      EXPECT_GT(cx * cx + cy * cy + cz * cz, 0.0f) << "degenerate face " << f;
    }
    // Every vertex belongs to a face, so every normal is a unit vector.
    for (int i = 0; i < m.vertexCount; ++i) {
      ASSERT_TRUE(used[i]) << "vertex " << i;
      const MeshNormal& n = m.normals[i];
      ASSERT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-3f) << "vertex " << i;
    }
  }
}

TEST_F(DataTree, SpheresAndKnotAreLitFromOutside) {
  // A light in front of the viewer lights surfaces whose stored normals point out.
  for (const char* path : {"3dObjects\\bal.d3o", "3dObjects\\bollet.d3o"}) {
    SCOPED_TRACE(path);
    LoadedMesh lm(path);
    for (int i = 0; i < lm.m.vertexCount; ++i) {
      const MeshVertex& v = lm.m.vertices[i];
      const MeshNormal& n = lm.m.normals[i];
      float r = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
      ASSERT_GT((n.x * v.x + n.y * v.y + n.z * v.z) / r, 0.95f) << "vertex " << i;
    }
  }
  LoadedMesh knot("3dObjects\\Knot.d3o");
  // Each vertex's normal leads away from the middle of its stretch of tube:
  // a step along the normal moves away from the vertices nearby on the same
  // stretch (written ring after ring, so near in the array too; the strands
  // pass within a few units of each other where they cross).
  int outward = 0;
  for (int i = 0; i < knot.m.vertexCount; i += 7) {
    const MeshVertex& v = knot.m.vertices[i];
    const MeshNormal& n = knot.m.normals[i];
    float sx = 0, sy = 0, sz = 0;
    int count = 0;
    for (int j = std::max(0, i - 64); j < std::min(knot.m.vertexCount, i + 64); ++j) {
      const MeshVertex& w = knot.m.vertices[j];
      float dx = w.x - v.x, dy = w.y - v.y, dz = w.z - v.z;
      if (dx * dx + dy * dy + dz * dz < 30.0f * 30.0f) sx += dx, sy += dy, sz += dz, ++count;
    }
    if (n.x * sx + n.y * sy + n.z * sz < 0.0f) ++outward;
  }
  EXPECT_GT(outward, (knot.m.vertexCount / 7) * 95 / 100);
}

// The mirrored ball is mapped by its normals: a point of the surface stored
// twice (a texture seam, a pole per column) with two different normals shows
// as a sharp line across the reflection.
TEST_F(DataTree, MirroredBallHasOneNormalAtEachPoint) {
  LoadedMesh ball("3dobjects\\bollet.d3o");
  ASSERT_GT(ball.m.vertexCount, 0);
  int split = 0;
  for (int i = 0; i < ball.m.vertexCount; ++i)
    for (int j = i + 1; j < ball.m.vertexCount; ++j) {
      const MeshVertex &a = ball.m.vertices[i], &b = ball.m.vertices[j];
      if (std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) > 1e-3f) continue;
      const MeshNormal &na = ball.m.normals[i], &nb = ball.m.normals[j];
      split += na.x * nb.x + na.y * nb.y + na.z * nb.z < 0.9999f;
    }
  EXPECT_EQ(split, 0);
}

TEST_F(DataTree, StarTipsAreVerticesTwoToSixAndTheTrailsStreamOutwards) {
  LoadedMesh star("3dobjects\\star.d3o");
  ASSERT_EQ(star.m.vertexCount, 12);
  const Mesh& m = star.m;
  auto radius = [&](int i) { return std::hypot(m.vertices[i].x, m.vertices[i].y); };
  float tip = radius(2);
  for (int i = 0; i < 12; ++i) {
    if (i >= 2 && i <= 6) {
      EXPECT_NEAR(radius(i), tip, 1e-3f) << "tip " << i;
      // Five points stored every second one round the star (144 degrees
      // apart), so that the ribbons, which join the trails in vertex order,
      // span the pentagram's points rather than its outline.
      float a0 = std::atan2(m.vertices[2].y, m.vertices[2].x), a = std::atan2(m.vertices[i].y, m.vertices[i].x);
      float step = std::remainder(a - a0 - (i - 2) * 4.0f * 3.14159265f / 5.0f, 2.0f * 3.14159265f);
      EXPECT_NEAR(step, 0.0f, 1e-3f) << "tip " << i;
      // A trail hangs at -20 x the tip normal: it must lead away from the star.
      const MeshNormal& n = m.normals[i];
      float out = -(n.x * m.vertices[i].x + n.y * m.vertices[i].y) / radius(i);
      EXPECT_GT(out, 0.9f) << "tip " << i;
    } else {
      EXPECT_LT(radius(i), tip * 0.75f) << "vertex " << i;
    }
  }
  // Scene 3's camera sits at z -190. Trails run up to 29 segments of 20 from
  // the tips; in any direction they must stay within the flat projection's
  // range (camera z above -800 and, for their depth, below 800).
  float camZ = m.z + 190.0f;
  EXPECT_GT(camZ - 29 * 20.0f - tip, -800.0f);
  EXPECT_LT(camZ + 29 * 20.0f + tip, 800.0f);
  // The tips are seen in the letterbox: within 140 rows of the centre.
  EXPECT_LT(tip * 500.0f / (camZ + 800.0f), 140.0f);
  EXPECT_GT(camZ, 0.0f);
}

// Scene 4's hand-over, replayed on the flower through the mesh pipeline: two
// copies, the second turned (2, 4, 8) degrees, tumble by (4, 8, 16) per
// refresh; each point leaves from the second copy with twice the gap between
// the copies and then steers by 0.15 px/frame^2 towards the figure eight
// (target 320 + 200 sin 2a, 240 + 200 cos a), its sprite's half side 20,
// growing by 0.08 a frame after 100 frames. The flower's shape is what keeps
// points in view: one with its points spread evenly flings nearly all of them
// out of the letterbox for good. The tumble's count depends on the music's
// timing, so several counts are tried.
int swarmMembersInView(int tumbles, int frames, int* members) {
  trigTablesBuild();
  cameraSetPosition(0, 0, -190);
  cameraSetAngles(0, 0, 0);
  LoadedMesh a("3dobjects\\flower.d3o", 60.0f), b("3dobjects\\flower.d3o", 60.0f);
  meshSetPosition(&a.m, 0, 0, -600);
  meshSetPosition(&b.m, 0, 0, -600);
  auto turn = [](Mesh* m, int x, int y, int z) {
    meshRotate(m, x, y, z);
    meshToWorld(m);
    meshToCamera(m);
  };
  auto project = [](const Mesh& m, int i, float* sx, float* sy) {
    const MeshVertex& v = m.viewVertices[i];
    float k = 500.0f / (v.z + 800.0f);
    *sx = k * v.x + 320.0f;
    *sy = k * v.y + 240.0f;
  };
  turn(&b.m, 2, 4, 8);
  int step = 50;
  for (int t = 0; t < tumbles; ++t) {
    turn(&a.m, 4, 8, 16);
    meshMove(&a.m, 0, 0, step);
    meshMove(&b.m, 0, 0, step);
    step = step * 9 / 10;
    turn(&b.m, 4, 8, 16);
    meshMove(&a.m, 0, 0, step);
    meshMove(&b.m, 0, 0, step);
    step = step * 9 / 10;
  }
  int n = a.m.vertexCount;
  *members = n;
  std::vector<float> x(n), y(n), vx(n), vy(n);
  for (int i = 0; i < n; ++i) {
    float ax, ay;
    project(a.m, i, &ax, &ay);
    project(b.m, i, &x[i], &y[i]);
    vx[i] = 2.0f * (x[i] - ax);
    vy[i] = 2.0f * (y[i] - ay);
  }
  float size = 20.0f;
  long inView = 0;
  for (int f = 0; f < frames; ++f) {
    if (f > 100) size += 0.08f;
    int angle = f % 360 + 1;
    float tx = 320.0f + 200.0f * gSinTable[(2 * angle) % 360], ty = 240.0f + 200.0f * gCosTable[angle];
    for (int i = 0; i < n; ++i) {
      x[i] += vx[i];
      y[i] += vy[i];
      vx[i] += x[i] < tx ? 0.15f : (x[i] > tx ? -0.15f : 0.0f);
      vy[i] += y[i] < ty ? 0.15f : (y[i] > ty ? -0.15f : 0.0f);
      int h = static_cast<int>(size), sx = static_cast<int>(x[i]), sy = static_cast<int>(y[i]);
      if (f >= frames / 2 && sx + h > 0 && sx - h < 640 && sy + h > 100 && sy - h < 380) ++inView;
    }
  }
  return static_cast<int>(inView / (frames - frames / 2));
}

TEST_F(DataTree, SwarmKeepsPointsInViewThroughItsSecondHalf) {
  // The show's swarm runs 767 frames after about 461 tumbles. A flower with
  // its stalk pointing up and no seeds kept 34-48 points in view then; this
  // one keeps 155-220.
  for (int tumbles : {300, 455, 461, 467}) {
    SCOPED_TRACE(tumbles);
    int members = 0;
    int inView = swarmMembersInView(tumbles, 767, &members);
    EXPECT_GE(inView, 130) << "of " << members;
  }
}

TEST_F(DataTree, MeshesStayInFrontOfEachScenesProjection) {
  // Scene 2: the ball at scale 4 sits at the origin, the camera at z -190;
  // faces nearer than 130 are dropped, so the ball must stay behind that.
  {
    LoadedMesh ball("3dObjects\\bal.d3o", 4.0f);
    EXPECT_GE(ball.minZ() + 190.0f, 130.0f);
  }
  // Scene 4: the flower at scale 60 starts at z -600 before a camera at
  // -190; the point projection divides by z + 800.
  {
    LoadedMesh flower("3dobjects\\flower.d3o", 60.0f);
    float z = -600.0f + 190.0f;
    EXPECT_GT(z + flower.minZ() + 800.0f, 50.0f);
    EXPECT_GT(z + flower.minZ() - flower.maxZ(), -800.0f);  // tumbling: any side may face us
  }
  // Scene 5: the flower at scale 10 at the origin; the camera ends at z 688.
  {
    LoadedMesh flower("3dobjects\\flower.d3o", 10.0f);
    float reach = std::max(-flower.minZ(), flower.maxZ());
    for (int i = 0; i < flower.m.vertexCount; ++i)
      reach = std::max(reach, std::hypot(flower.m.vertices[i].x, flower.m.vertices[i].y));
    EXPECT_GT(-688.0f - reach + 800.0f, 30.0f);
  }
  // Scene 6: the ball at scale 10 at its stored position; the camera goes from
  // -200 to 680. It starts in view and ends larger than the letterbox.
  {
    LoadedMesh bollet("3dobjects\\bollet.d3o", 10.0f);
    float r = bollet.maxZ();
    float startZ = bollet.m.z + 200.0f, endZ = bollet.m.z - 680.0f;
    EXPECT_GT(startZ - r, 0.0f);
    EXPECT_GT(endZ - r + 800.0f, 50.0f);
    float endRadius = 500.0f * r / std::sqrt((endZ + 800.0f) * (endZ + 800.0f) - r * r);
    EXPECT_GT(endRadius, 140.0f);
    EXPECT_LT(endRadius, 320.0f);
  }
}

// ------------------------------------------------------------------ textures

struct Texture {
  Gu3dfInfo info;
  std::vector<uint16_t> texels;
  uint16_t at(int x, int y) const { return texels[static_cast<size_t>(y) * 256 + x]; }
};

void loadTexture(const char* path, Texture* t) {
  memset(&t->info, 0, sizeof t->info);
  ASSERT_TRUE(gu3dfGetInfo(path, &t->info));
  t->texels.assign(t->info.mem_required / 2 + 1, 0);
  t->info.data = t->texels.data();
  ASSERT_TRUE(gu3dfLoad(path, &t->info));
}

int red(uint16_t c) { return c >> 11; }
int green(uint16_t c) { return (c >> 5) & 63; }
int blue(uint16_t c) { return c & 31; }

TEST_F(DataTree, TexturesAre256SquareRgb565WithAllLevels) {
  size_t chain = 0;
  for (int s = 256; s >= 1; s /= 2) chain += static_cast<size_t>(s) * s * 2;
  for (const char* path : {"textures\\green.3df", "textures\\paars.3df", "textures\\lens1.3df", "textures\\kelvo.3df"}) {
    SCOPED_TRACE(path);
    Gu3dfInfo info;
    memset(&info, 0, sizeof info);
    ASSERT_TRUE(gu3dfGetInfo(path, &info));
    EXPECT_EQ(info.header.width, 256u);
    EXPECT_EQ(info.header.height, 256u);
    EXPECT_EQ(info.header.format, GR_TEXFMT_RGB_565);
    EXPECT_EQ(info.header.large_lod, GR_LOD_LOG2_256);
    EXPECT_EQ(info.header.small_lod, GR_LOD_LOG2_1);
    EXPECT_EQ(info.header.aspect_ratio, GR_ASPECT_LOG2_1x1);
    EXPECT_EQ(info.mem_required, chain);
  }
}

TEST_F(DataTree, GlowFadesToBlackBeforeItsEdges) {
  Texture lens;
  ASSERT_NO_FATAL_FAILURE(loadTexture("textures\\lens1.3df", &lens));
  // Additive sprites show their square unless the rim is exactly black; the
  // bilinear filter also reaches across the wrap, so keep a margin.
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      float r = std::hypot(x - 127.5f, y - 127.5f);
      if (r > 120.0f) {
        ASSERT_EQ(lens.at(x, y), 0) << x << "," << y;
      }
    }
  uint16_t core = lens.at(128, 128);
  EXPECT_EQ(red(core), 31);
  EXPECT_EQ(green(core), 63);
  EXPECT_EQ(blue(core), 31);
}

TEST_F(DataTree, CoverIsLightWhereTheSwarmFliesAndDarkAtTheSides) {
  Texture kelvo;
  ASSERT_NO_FATAL_FAILURE(loadTexture("textures\\kelvo.3df", &kelvo));
  // The letterbox shows rows 72..183 of the cover.
  uint16_t middle = kelvo.at(128, 128), left = kelvo.at(2, 128), right = kelvo.at(253, 128);
  EXPECT_GE(green(middle), 54);
  EXPECT_LT(green(left), 20);
  EXPECT_LT(green(right), 20);
  EXPECT_GT(green(kelvo.at(128, 74)), green(left));
}

TEST_F(DataTree, SurfaceTexturesTileAndKeepTheirColour) {
  struct Case {
    const char* path;
    bool greenDominant;
  };
  for (const Case& c : {Case{"textures\\green.3df", true}, Case{"textures\\paars.3df", false}}) {
    SCOPED_TRACE(c.path);
    Texture t;
    ASSERT_NO_FATAL_FAILURE(loadTexture(c.path, &t));
    long r = 0, g = 0, b = 0;
    for (int i = 0; i < 256 * 256; ++i) r += red(t.texels[i]) * 2, g += green(t.texels[i]), b += blue(t.texels[i]) * 2;
    if (c.greenDominant) {
      EXPECT_GT(g, r);
      EXPECT_GT(g, b);
    } else {
      EXPECT_GT(r, g);
      EXPECT_GT(b, g);
    }
    // The knot and ball repeat the texture: across the wrap it changes no
    // more than between any two neighbouring texels inside.
    int worstInside = 0, worstSeam = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x + 1 < 256; ++x) worstInside = std::max(worstInside, std::abs(green(t.at(x, y)) - green(t.at(x + 1, y))));
      worstSeam = std::max(worstSeam, std::abs(green(t.at(255, y)) - green(t.at(0, y))));
      worstSeam = std::max(worstSeam, std::abs(green(t.at(y, 255)) - green(t.at(y, 0))));
    }
    EXPECT_LE(worstSeam, worstInside + 1);
  }
}

}  // namespace
