// d3o files: the byte layout against hand-built bytes, loading, scaling,
// texture names, round trips and files that are missing, short or corrupt.
#include <algorithm>

#include "meshtest.h"
#include "trig.h"

namespace {

// Checks meshSaveD3o and meshLoadD3o against bytes put together by hand, so an error the two share
// cannot cancel out. Bytes collects values low byte first; header, vertexBytes and faceBytes
// append the three kinds of record, and quadFile joins them into one valid file of two faces. The
// tests write such bytes, or damaged copies of them, into the fixture's scratch tree, load them
// and compare fields, printed messages and what a second save gives back. Loading with a texture
// name also goes through the global texture table, which the fixture resets for each test.
struct Bytes {
  std::vector<uint8_t> b;
  void u8(uint8_t v) { b.push_back(v); }
  void u32(uint32_t v) {
    // Low byte first whatever the host's own order: 0xbeef0004 goes out as 04 00 ef be.
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
  }
  void f32(float f) {
    uint32_t u;
    // Copies the bit pattern, since converting the value would lose the fraction. -2.0f is
    // 0xc0000000 and ends up as 00 00 00 c0.
    memcpy(&u, &f, 4);
    u32(u);
  }
};

// The header as a hand-written table of offsets, not through the reader.
Bytes header(uint8_t hidden, float px, float py, float pz, int32_t n, int32_t m, float lx, float ly, float lz) {
  Bytes h;
  h.u8(hidden);
  // Padding is given values other than zero, so a save that cleared these bytes instead of keeping
  // them would not match.
  h.u8(0xa1), h.u8(0xa2), h.u8(0xa3);      // 1-3
  h.f32(px), h.f32(py), h.f32(pz);          // 4, 8, 12
  h.u32((uint32_t)n), h.u32((uint32_t)m);   // 16, 20
  // Each slot has its own value, so two slots written in the wrong order show up.
  for (int i = 0; i < 4; i++) h.u32(0xdead0000u + (uint32_t)i);  // 24..36 address slots
  h.f32(lx), h.f32(ly), h.f32(lz);          // 40, 44, 48
  for (int i = 0; i < 28; i++) h.u8((uint8_t)(0x30 + i));  // 52..79
  // The fifth slot stands apart from the other four, after the reserved bytes; its four bytes
  // bring the header to 84.
  h.u32(0xbeef0004u);                       // 80 normals slot
  return h;
}

// Eight floats, 32 bytes a vertex. The offsets worked out in the tests below rely on that size.
void vertexBytes(Bytes* out, const MeshVertex& v) {
  out->f32(v.x), out->f32(v.y), out->f32(v.z), out->f32(v.r), out->f32(v.g), out->f32(v.b), out->f32(v.u),
      out->f32(v.v);
}
// Four 32-bit numbers, the flag and three zero bytes of padding: 20 bytes a face, with the texture
// 12 bytes in.
void faceBytes(Bytes* out, int32_t a, int32_t b, int32_t c, int32_t tex, uint8_t visible) {
  out->u32((uint32_t)a), out->u32((uint32_t)b), out->u32((uint32_t)c), out->u32((uint32_t)tex);
  out->u8(visible), out->u8(0), out->u8(0), out->u8(0);
}

// The last vertex is half a unit off the plane of the others, so the two faces have different
// normals. Vertex 0 is used by the first face alone, which keeps its normal easy to work out by
// hand.
const MeshVertex kQuad[4] = {
    {0, 0, 0, 10, 20, 30, 0, 0},
    {100, 0, 0, 40, 50, 60, 255, 0},
    {0, 100, 0, 70, 80, 90, 0, 255},
    {100, 100, 0.5f, 1, 2, 3, 255, 255},
};

// 84 + 4 * 32 + 2 * 20 = 252 bytes. The texture numbers 77 and -5 are no slots in use; the loader
// has to replace them.
std::vector<uint8_t> quadFile() {
  Bytes f = header(1, 1.5f, -2.0f, 300.0f, 4, 2, 0.0f, 0.0f, -1500.0f);
  for (const MeshVertex& v : kQuad) vertexBytes(&f, v);
  faceBytes(&f, 0, 1, 2, 77, 1);
  faceBytes(&f, 1, 3, 2, -5, 0);
  return f.b;
}

// Stricter than ==, which takes 0.0 and -0.0 for equal.
bool sameBits(float a, float b) { return memcmp(&a, &b, 4) == 0; }

// Adds only the suite name; the scratch tree and the reset texture table come from MeshFiles.
class D3o : public MeshFiles {};

TEST_F(D3o, HeaderLayoutIsTheRecordFieldByField) {
  Mesh m = meshMake({kQuad[0], kQuad[1], kQuad[2], kQuad[3]}, {face(0, 1, 2, 7), face(1, 3, 2, 9)});
  m.hidden = 1;
  m.headerPad[0] = 0xa1, m.headerPad[1] = 0xa2, m.headerPad[2] = 0xa3;
  m.x = 1.5f, m.y = -2.0f, m.z = 300.0f;
  m.lightX = 0.0f, m.lightY = 0.0f, m.lightZ = -1500.0f;
  for (int i = 0; i < 4; i++) m.addressSlots[i] = 0xdead0000u + (uint32_t)i;
  m.addressSlots[4] = 0xbeef0004u;
  for (int i = 0; i < 28; i++) m.reserved[i] = (uint8_t)(0x30 + i);
  // face() leaves the flag at 0, so with this line the file holds one face of each kind.
  m.faces[0].visible = 1;

  testing::internal::CaptureStdout();
  meshSaveD3o(&m, "3dObjects\\quad.d3o");
  // A successful save prints one bare newline and nothing more.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n");

  Bytes want = header(1, 1.5f, -2.0f, 300.0f, 4, 2, 0.0f, 0.0f, -1500.0f);
  // Checks the hand-written table itself first; a slip there would shift everything appended after
  // it.
  ASSERT_EQ(want.b.size(), 84u);
  for (const MeshVertex& v : kQuad) vertexBytes(&want, v);
  faceBytes(&want, 0, 1, 2, 7, 1);
  faceBytes(&want, 1, 3, 2, 9, 0);
  // Comparing whole vectors checks the length too, so extra bytes at the end of the saved file
  // fail as well.
  EXPECT_EQ(readFile("3dObjects\\quad.d3o"), want.b);
  meshFree(&m);
}

TEST_F(D3o, LoadTakesOverTheFileAndRebuildsTheRest) {
  std::vector<uint8_t> file = quadFile();
  file.push_back(0xee);  // bytes after the faces are not looked at
  writeFile("3dObjects\\quad.d3o", file.data(), file.size());
  Mesh m = {};
  testing::internal::CaptureStdout();
  // The path differs in case from the one written, in directory and file name, and must still find
  // the file.
  meshLoadD3o(&m, "3dobjects\\Quad.d3o", 1.0f, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  EXPECT_EQ(m.hidden, 1);
  EXPECT_EQ(m.x, 1.5f);
  EXPECT_EQ(m.y, -2.0f);
  EXPECT_EQ(m.z, 300.0f);
  EXPECT_EQ(m.lightZ, -1500.0f);
  ASSERT_EQ(m.vertexCount, 4);
  ASSERT_EQ(m.faceCount, 2);
  // At scale 1 the vertices must come through bit for bit, colours and texture coordinates
  // included.
  EXPECT_EQ(memcmp(m.vertices, kQuad, sizeof kQuad), 0);
  EXPECT_EQ(m.reserved[27], 0x30 + 27);
  EXPECT_EQ(m.faces[0].a, 0);
  EXPECT_EQ(m.faces[1].b, 3);
  EXPECT_EQ(m.faces[0].visible, 1);
  EXPECT_EQ(m.faces[1].visible, 0);
  // Without a texture name every face refers to slot 0, whatever the file said.
  EXPECT_EQ(m.faces[0].texture, 0);
  EXPECT_EQ(m.faces[1].texture, 0);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(m.viewVertices[i].x, 0.0f);
    ScreenVertex zero = {};
    EXPECT_EQ(memcmp(&m.screenVertices[i], &zero, sizeof zero), 0);
  }
  // Vertex 0 belongs to face 0 only: e1 = (100,0,0), e2 = (0,100,0), e1 x e2
  // points to +z, the stored normal to -z.
  ASSERT_NE(m.normals, nullptr);
  // EXPECT_EQ compares values, so a -0.0 left by flipping the sign of the cross product passes
  // here.
  EXPECT_EQ(m.normals[0].x, 0.0f);
  EXPECT_EQ(m.normals[0].y, 0.0f);
  EXPECT_EQ(m.normals[0].z, -1.0f);
  // Saving it again gives the file back, but for the face textures.
  meshSaveD3o(&m, "3dObjects\\again.d3o");
  std::vector<uint8_t> again = readFile("3dObjects\\again.d3o");
  // The stray 0xee is not part of the mesh, so a save does not bring it back.
  file.pop_back();
  ASSERT_EQ(again.size(), file.size());
  // 84 + 128 + 12 = 224 for the first face's texture, and one face of 20 bytes further, 244, for
  // the second's.
  size_t tex0 = 84 + 4 * 32 + 12, tex1 = tex0 + 20;
  for (size_t i = 0; i < 4; i++) file[tex0 + i] = file[tex1 + i] = 0;
  EXPECT_EQ(again, file);
  meshFree(&m);
}

TEST_F(D3o, ScaleMultipliesPositionsOnly) {
  std::vector<uint8_t> file = quadFile();
  writeFile("3dObjects\\quad.d3o", file.data(), file.size());
  struct Case {
    float scale;
  } cases[] = {{1.0f}, {1.5f}, {0.25f}};
  // Every pass loads the file afresh, so the scales do not build up on one another.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Mesh m = {};
    meshLoadD3o(&m, "3dObjects\\quad.d3o", c.scale, nullptr);
    ASSERT_EQ(m.vertexCount, 4);
    for (int i = 0; i < 4; i++) {
      // Bit-exact, so the loader must do a single float multiplication: 100 * 1.5f gives 150, and
      // the half unit of the last vertex 0.75.
      EXPECT_TRUE(sameBits(m.vertices[i].x, kQuad[i].x * c.scale));
      EXPECT_TRUE(sameBits(m.vertices[i].y, kQuad[i].y * c.scale));
      EXPECT_TRUE(sameBits(m.vertices[i].z, kQuad[i].z * c.scale));
      EXPECT_EQ(m.vertices[i].r, kQuad[i].r);
      EXPECT_EQ(m.vertices[i].b, kQuad[i].b);
      EXPECT_EQ(m.vertices[i].u, kQuad[i].u);
      EXPECT_EQ(m.vertices[i].v, kQuad[i].v);
    }
    EXPECT_EQ(m.x, 1.5f);  // the position is not scaled
    meshFree(&m);
  }
}

TEST_F(D3o, MeshesNamingOneTextureShareItsSlot) {
  std::vector<uint8_t> file = quadFile();
  writeFile("3dObjects\\quad.d3o", file.data(), file.size());
  writeTexture("textures\\green.3df");
  writeTexture("textures\\paars.3df");
  Mesh a = {}, b = {}, c = {};
  meshLoadD3o(&a, "3dObjects\\quad.d3o", 1.0f, "textures\\green.3df");
  // Texture memory in use after the first upload. The second mesh names the same texture and must
  // not move this mark.
  uint32_t afterFirst = gTexMemNext;
  meshLoadD3o(&b, "3dObjects\\quad.d3o", 1.0f, "textures\\green.3df");
  EXPECT_EQ(gTexMemNext, afterFirst);
  meshLoadD3o(&c, "3dObjects\\quad.d3o", 1.0f, "textures\\paars.3df");
  EXPECT_EQ(gTextureCount, 2);
  for (int j = 0; j < 2; j++) {
    EXPECT_EQ(a.faces[j].texture, 0);
    EXPECT_EQ(b.faces[j].texture, 0);
    EXPECT_EQ(c.faces[j].texture, 1);
  }
  // The texture is looked up before the file is opened: a missing mesh
  // still takes its texture's slot.
  Mesh d = {};
  // Neither the mesh nor lens1.3df exists in the scratch tree, so the slot counted below is taken
  // by the name alone.
  testing::internal::CaptureStdout();
  meshLoadD3o(&d, "3dObjects\\none.d3o", 1.0f, "textures\\lens1.3df");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gTextureCount, 3);
  meshFree(&a), meshFree(&b), meshFree(&c), meshFree(&d);
}

TEST_F(D3o, RoundTripAfterRotationsKeepsTheTurnedModel) {
  // meshRotate reads its sines from these tables, so they have to be built first.
  trigTablesBuild();
  std::vector<uint8_t> file = quadFile();
  writeFile("3dObjects\\quad.d3o", file.data(), file.size());
  writeTexture("textures\\green.3df");
  Mesh m = {};
  meshLoadD3o(&m, "3dObjects\\quad.d3o", 1.0f, "textures\\green.3df");
  // Repeated turns leave rounded coordinates that use the whole mantissa, which a save losing
  // precision would not bring back intact.
  for (int i = 0; i < 7; i++) meshRotate(&m, 3, 17, 29);
  m.x = 11.0f, m.lightX = 42.0f;
  testing::internal::CaptureStdout();
  meshSaveD3o(&m, "3dObjects\\turned.d3o");
  testing::internal::GetCapturedStdout();

  Mesh back = {};
  meshLoadD3o(&back, "3dObjects\\turned.d3o", 1.0f, "textures\\green.3df");
  ASSERT_EQ(back.vertexCount, m.vertexCount);
  ASSERT_EQ(back.faceCount, m.faceCount);
  EXPECT_EQ(memcmp(back.vertices, m.vertices, sizeof(MeshVertex) * 4), 0);
  for (int j = 0; j < 2; j++) {
    EXPECT_EQ(back.faces[j].a, m.faces[j].a);
    EXPECT_EQ(back.faces[j].b, m.faces[j].b);
    EXPECT_EQ(back.faces[j].c, m.faces[j].c);
    EXPECT_EQ(back.faces[j].texture, m.faces[j].texture);
  }
  EXPECT_EQ(back.x, 11.0f);
  EXPECT_EQ(back.y, m.y);
  EXPECT_EQ(back.lightX, 42.0f);
  EXPECT_EQ(back.lightZ, m.lightZ);
  // Normals come from the turned vertices, not the ones first loaded.
  MeshNormal* loadedNormals = m.normals;
  meshComputeNormals(&m);
  EXPECT_EQ(memcmp(back.normals, m.normals, sizeof(MeshNormal) * 4), 0);
  free(loadedNormals);
  meshFree(&m);
  meshFree(&back);
}

TEST_F(D3o, BrokenFilesLeaveAnEmptyMeshAndOneMessage) {
  std::vector<uint8_t> good = quadFile();
  // Patches a copy of the good file at offsets 16 and 20, low byte first; the vertex and face
  // bytes stay those of four vertices and two faces.
  auto withCounts = [&](int32_t n, int32_t m) {
    std::vector<uint8_t> f = good;
    for (int i = 0; i < 4; i++) f[16 + i] = (uint8_t)((uint32_t)n >> (8 * i));
    for (int i = 0; i < 4; i++) f[20 + i] = (uint8_t)((uint32_t)m >> (8 * i));
    return f;
  };
  // Face 1, corner 2 is at 84 + 128 + 20 + 8 = 240.
  auto withIndex = [&](int face, int corner, int32_t index) {
    std::vector<uint8_t> f = good;
    size_t at = 84 + 4 * 32 + 20 * (size_t)face + 4 * (size_t)corner;
    for (int i = 0; i < 4; i++) f[at + i] = (uint8_t)((uint32_t)index >> (8 * i));
    return f;
  };
  // Five vertices would need 284 bytes and three faces 272, but the file has 252. In the wrapping
  // case 0x08000000 * 32 is 2^32, or 0 in 32 bits, and 0x0CCCCCCD * 20 leaves 4, so a 32-bit sum
  // would come to 88 and seem to fit. With four vertices, index 4 is the first one out of range.
  struct Case {
    const char* what;
    bool present;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"missing file", false, {}},
      {"empty file", true, {}},
      {"header cut short", true, std::vector<uint8_t>(good.begin(), good.begin() + 83)},
      {"last face cut short", true, std::vector<uint8_t>(good.begin(), good.end() - 1)},
      {"header only", true, std::vector<uint8_t>(good.begin(), good.begin() + 84)},
      {"more vertices than the file holds", true, withCounts(5, 2)},
      {"more faces than the file holds", true, withCounts(4, 3)},
      {"negative vertex count", true, withCounts(-1, 0)},
      {"negative face count", true, withCounts(4, -2)},
      {"absurd vertex count", true, withCounts(INT32_MAX, 2)},
      {"absurd face count", true, withCounts(4, INT32_MAX)},
      {"counts whose sizes wrap 32 bits", true, withCounts(0x08000000, 0x0CCCCCCD)},
      {"face index -1", true, withIndex(0, 0, -1)},
      {"face index n", true, withIndex(1, 2, 4)},
      {"face index far out", true, withIndex(1, 1, INT32_MIN)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.present) {
      writeFile("3dObjects\\bad.d3o", c.bytes.data(), c.bytes.size());
    } else {
      unlink(disk("3dObjects\\bad.d3o").c_str());
    }
    Mesh m;
    // Every pointer is now garbage, so the loader has to overwrite them with null and must not
    // free what it finds there.
    memset(&m, 0x7f, sizeof m);  // whatever the caller had
    m.x = 5.0f;
    testing::internal::CaptureStdout();
    meshLoadD3o(&m, "3dObjects\\bad.d3o", 1.0f, nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.vertexCount, 0);
    EXPECT_EQ(m.faceCount, 0);
    EXPECT_EQ(m.vertices, nullptr);
    EXPECT_EQ(m.viewVertices, nullptr);
    EXPECT_EQ(m.screenVertices, nullptr);
    EXPECT_EQ(m.faces, nullptr);
    EXPECT_EQ(m.normals, nullptr);
    // The position in the file is not taken over when the load fails.
    EXPECT_EQ(m.x, 5.0f);
    // A missing file keeps the show's fixed message; a file that is there is named with the reason.
    if (c.present) {
      EXPECT_NE(out.find("3dObjects\\bad.d3o"), std::string::npos) << out;
    } else {
      EXPECT_EQ(out, "Error opening file: Can't find file\n");
    }
    // One newline means one message, even where more than one thing is wrong with the file.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    // An empty mesh goes through the whole pipeline and draws nothing.
    DrawRecorder rec;
    rec.start();
    // The fill left hidden nonzero. Unless it is cleared and z set within the cull bounds, the
    // mesh could be skipped as hidden and the loops over zero vertices and faces would go
    // untested.
    m.hidden = 0, m.z = 100.0f;
    trigTablesBuild();
    meshRenderTextured(&m, 1, 2, 3);
    meshRenderWire(&m, 1, 2, 3);
    meshDrawEdges(&m);
    rec.stop();
    EXPECT_TRUE(rec.calls.empty());
    // Left uninitialised on purpose: meshCopy has to set every pointer that meshFree will look at.
    Mesh copy;
    meshCopy(&m, &copy);
    EXPECT_EQ(copy.vertices, nullptr);
    meshFree(&copy);
    meshFree(&m);
  }
}

TEST_F(D3o, EmptyButWellFormedFileLoadsQuietly) {
  // Zero counts make 84 bytes a complete file. The "header only" case above has the same length
  // but fails, because its counts promise vertices and faces.
  Bytes f = header(0, 0, 0, 0, 0, 0, 0, 0, 0);
  writeFile("3dObjects\\none.d3o", f.b.data(), f.b.size());
  Mesh m = {};
  testing::internal::CaptureStdout();
  meshLoadD3o(&m, "3dObjects\\none.d3o", 2.0f, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(m.vertexCount, 0);
  EXPECT_EQ(m.faceCount, 0);
  meshFree(&m);
}

}  // namespace
