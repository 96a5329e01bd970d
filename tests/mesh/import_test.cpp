// The text-export importer: axes, scale, texture coordinates, materials,
// normals, and files that end early or carry oversized words.
#include <algorithm>

#include "meshtest.h"

namespace {

// Runs meshImportAsc over a small text export with four vertices and two faces, and over edited
// copies of it. Import::import writes the text to the scratch tree, calls the importer and catches
// what it prints, so a test can look at the result, the mesh and the message together. The flags
// are bits: 1 reads U and V, 2 turns material names into texture slots and 4 computes normals.
// Most edits find a piece of the text and replace it by length, so the wording and spacing here
// matter to the tests below.
const char kExport[] =
    "Ambient light color: Red=0.3 Green=0.3 Blue=0.3\n"
    "\n"
    "Named object: \"Box01\"\n"
    "Tri-mesh, Vertices: 4     Faces: 2\n"
    "Mapped\n"
    "Vertex list:\n"
    "Vertex 0:  X:1.0     Y:2.0     Z:3.0     U:0.5     V:1.0\n"
    "Vertex 1:  X:-4     Y:0.25     Z:0     U:0.0     V:0.25\n"
    "Vertex 2:  X: 0     Y: 0     Z: 1e1     U: 1     V: 0\n"
    "Vertex 3: X:7 Y:8 Z:9 U:0 V:0\n"
    "Face list:\n"
    "Face 0:    A:0 B:1 C:2 AB:1 BC:1 CA:0\n"
    "Material:\"green\"\n"
    "Smoothing:  1\n"
    "Face 1:    A:1 B:3 C:2 AB:1 BC:0 CA:1\n"
    "Material:\"paars\"\n"
    "Smoothing:  1\n";

class Import : public MeshFiles {
 protected:
  // Output is captured even when the caller passes no string for it, which keeps expected messages
  // out of the test log. Each call overwrites box.asc.
  bool import(const std::string& text, Mesh* m, float scale, int flags, std::string* out = nullptr) {
    writeText("3dObjects\\box.asc", text);
    testing::internal::CaptureStdout();
    bool ok = meshImportAsc("3dObjects\\box.asc", m, scale, flags);
    std::string printed = testing::internal::GetCapturedStdout();
    if (out) *out = printed;
    return ok;
  }
};

TEST_F(Import, SwapsYAndZScalesPositionsAndStretchesUv) {
  Mesh m = {};
  // Values set before the import, to tell which fields it resets and which it leaves.
  m.hidden = 1, m.lightZ = -1500.0f, m.x = 9.0f;
  ASSERT_TRUE(import(kExport, &m, 10.0f, 1));
  ASSERT_EQ(m.vertexCount, 4);
  ASSERT_EQ(m.faceCount, 2);
  // Vertex 0 is X 1, Y 2, Z 3 in the text; swapped and times 10 that is (10, 30, 20), and U 0.5
  // times 255 is 127.5. Vertex 2 has its height as 1e1, so exponents must be read: 10 * 10 = 100.
  struct Want {
    float x, y, z, u, v;
  } want[] = {
      {10, 30, 20, 127.5f, 255},
      {-40, 0, 2.5f, 0, 63.75f},
      {0, 100, 0, 255, 0},
      {70, 90, 80, 0, 0},
  };
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.vertices[i].x, want[i].x);
    EXPECT_EQ(m.vertices[i].y, want[i].y);
    EXPECT_EQ(m.vertices[i].z, want[i].z);
    EXPECT_EQ(m.vertices[i].u, want[i].u);
    EXPECT_EQ(m.vertices[i].v, want[i].v);
    EXPECT_EQ(m.vertices[i].r, 0.0f);
    EXPECT_EQ(m.screenVertices[i].r, 0.0f);
    EXPECT_EQ(m.viewVertices[i].x, 0.0f);
  }
  EXPECT_EQ(m.faces[0].a, 0);
  EXPECT_EQ(m.faces[0].b, 1);
  EXPECT_EQ(m.faces[0].c, 2);
  EXPECT_EQ(m.faces[1].b, 3);
  EXPECT_EQ(m.faces[0].texture, 0);  // material names not asked for
  EXPECT_EQ(m.faces[1].visible, 0);
  // Bit 4 is not set, so computing normals is left to the caller.
  EXPECT_EQ(m.normals, nullptr);
  EXPECT_EQ(m.x, 0.0f);  // the importer places the mesh at the origin ...
  EXPECT_EQ(m.hidden, 1);  // ... and leaves the flag and light as they were
  EXPECT_EQ(m.lightZ, -1500.0f);
  EXPECT_EQ(gTextureCount, 0);
  meshFree(&m);

  // Without bit 1 the U and V on the line are not read.
  Mesh plain = {};
  ASSERT_TRUE(import(kExport, &plain, 1.0f, 0));
  EXPECT_EQ(plain.vertices[0].x, 1.0f);
  EXPECT_EQ(plain.vertices[0].y, 3.0f);
  EXPECT_EQ(plain.vertices[0].z, 2.0f);
  EXPECT_EQ(plain.vertices[0].u, 0.0f);
  EXPECT_EQ(plain.vertices[0].v, 0.0f);
  EXPECT_EQ(plain.vertices[3].x, 7.0f);
  meshFree(&plain);
}

TEST_F(Import, MaterialsNameTextureSlotsQuotesAndAll) {
  Mesh m = {};
  std::string out;
  ASSERT_TRUE(import(kExport, &m, 1.0f, 2 | 4, &out));
  EXPECT_EQ(gTextureCount, 2);
  // The quotes stay in the name and no such file exists, yet each name still takes a slot.
  EXPECT_STREQ(gTextures[0].name, "\"green\"");
  EXPECT_STREQ(gTextures[1].name, "\"paars\"");
  EXPECT_EQ(m.faces[0].texture, 0);
  EXPECT_EQ(m.faces[1].texture, 1);
  EXPECT_NE(out.find("Can't find Texture (\"green\") file"), std::string::npos);
  ASSERT_NE(m.normals, nullptr);  // bit 4
  meshFree(&m);
}

TEST_F(Import, FaceWithoutMaterialKeepsSlotZero) {
  std::string text = kExport;
  // 16 is the length of Material:"green" with its quotes; the second face keeps its material line.
  text.replace(text.find("Material:\"green\""), 16, "");
  gTextureCount = 0;
  texFindOrLoad("first");  // slot 0 belongs to somebody else
  Mesh m = {};
  ASSERT_TRUE(import(text, &m, 1.0f, 2));
  EXPECT_EQ(m.faces[0].texture, 0);
  EXPECT_EQ(m.faces[1].texture, 1);  // "paars" comes after "first"; face 0 asked for nothing
  EXPECT_STREQ(gTextures[1].name, "\"paars\"");
  meshFree(&m);
}

TEST_F(Import, MissingFileLeavesTheRecordAlone) {
  Mesh m;
  // A pattern that no reset would leave behind. Its pointers are garbage, so this mesh must not go
  // to meshFree.
  memset(&m, 0x33, sizeof m);
  Mesh before = m;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(meshImportAsc("3dObjects\\nothing.asc", &m, 1.0f, 7));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error opening file: Can't find file\n");
  // The whole record is compared, so even the position, which a successful import sets to 0, must
  // be untouched.
  EXPECT_EQ(memcmp(&m, &before, sizeof m), 0);
}

TEST_F(Import, TextEndingBeforeAWordItWantsGivesFalse) {
  std::string full = kExport;
  // Keeps everything before the first place where the given words occur.
  auto cut = [&](const char* at) { return full.substr(0, full.find(at)); };
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"no Vertices:", "Named object: \"x\" Tri-mesh, Faces: 2"},
      {"no Faces:", cut("Faces:")},
      {"no vertex list", cut("Vertex list:")},
      {"fewer vertices", cut("Vertex 3:")},
      {"no face list", cut("Face list:")},
      {"fewer faces", cut("Face 1:")},
      {"more vertices announced than words", "Vertices: 900000000 Faces: 1 list:"},
      {"negative count", "Vertices: -3 Faces: 1 list: Face list:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m = {};
    std::string out;
    EXPECT_FALSE(import(c.text, &m, 1.0f, 1 | 4, &out));
    // One line of message for each failure, and it names the file.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_NE(out.find("box.asc"), std::string::npos) << out;
    EXPECT_EQ(m.vertexCount, 0);
    EXPECT_EQ(m.faceCount, 0);
    EXPECT_EQ(m.vertices, nullptr);
    EXPECT_EQ(m.faces, nullptr);
    meshFree(&m);
  }
}

TEST_F(Import, FaceLineThatStopsEarlyLeavesItsOwnIndicesZero) {
  // The second face's line stops matching after A: B and C are 0, not the
  // first face's 1 and 2.
  std::string text = kExport;
  // Both strings are 11 characters long. Without the colon after B the match ends there, so only A
  // gets its 3.
  text.replace(text.find("A:1 B:3 C:2"), 11, "A:3 B 3 C:2");
  Mesh m = {};
  ASSERT_TRUE(import(text, &m, 1.0f, 0));
  ASSERT_EQ(m.faceCount, 2);
  EXPECT_EQ(m.faces[0].a, 0);
  EXPECT_EQ(m.faces[0].b, 1);
  EXPECT_EQ(m.faces[0].c, 2);
  EXPECT_EQ(m.faces[1].a, 3);
  EXPECT_EQ(m.faces[1].b, 0);
  EXPECT_EQ(m.faces[1].c, 0);
  meshFree(&m);
}

TEST_F(Import, FaceIndexOutsideTheVerticesIsRefused) {
  std::string text = kExport;
  // The longer search string picks out the second face, as the first has C:2 too but goes on with
  // BC:1. With four vertices, 4 is the lowest index out of range.
  text.replace(text.find("C:2 AB:1 BC:0"), 3, "C:4");
  Mesh m = {};
  std::string out;
  EXPECT_FALSE(import(text, &m, 1.0f, 4, &out));
  EXPECT_EQ(m.faceCount, 0);
  EXPECT_NE(out.find("box.asc"), std::string::npos);
}

TEST_F(Import, OversizedWordsAndNamesStayInBounds) {
  std::string longWord(5000, 'w');
  std::string text = kExport;
  // A huge word glued to the one being searched for does not count as it.
  text.insert(text.find("Vertex 1:"), longWord + "Vertex " + longWord + "\n");
  // A material name longer than a slot's name is refused; slot 0 stays.
  std::string name = "\"" + std::string(30, 'm') + "\"";
  // The new name is 32 characters with its quotes.
  text.replace(text.find("\"paars\""), 7, name);
  Mesh m = {};
  std::string out;
  ASSERT_TRUE(import(text, &m, 1.0f, 1 | 2, &out));
  // The scan has to pass over the glued word and still find the real "Vertex 1:" behind it.
  EXPECT_EQ(m.vertices[1].x, -4.0f);
  // Slot 0 happens to be the one "green" took, so the refused face shows that texture.
  EXPECT_EQ(m.faces[1].texture, 0);
  EXPECT_EQ(gTextureCount, 1);  // only "green"
  EXPECT_NE(out.find("too long"), std::string::npos);
  meshFree(&m);
}

}  // namespace
