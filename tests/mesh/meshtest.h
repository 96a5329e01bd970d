// Shared pieces of the mesh tests: a scratch data tree, a recorder on the
// Glide device's draw hook, and small meshes built in memory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "glide.h"
#include "mesh.h"
#include "texture.h"

// One primitive as it reached the device: the vertex pointers it was given
// and copies of what they pointed at (new vertices live on the clipper's stack).
struct DrawCall {
  int count;
  const void* ptr[3];
  ScreenVertex v[3];
  uint32_t texStart;  // the texture selected when it was drawn
};

struct DrawRecorder {
  std::vector<DrawCall> calls;
  static void hook(void* user, int count, const void* const* vertices) {
    DrawCall c = {};
    c.count = count;
    for (int i = 0; i < count && i < 3; i++) {
      c.ptr[i] = vertices[i];
      memcpy(&c.v[i], vertices[i], sizeof(ScreenVertex));
    }
    GlideState s;
    glideGetState(&s);
    c.texStart = s.texStartAddress;
    ((DrawRecorder*)user)->calls.push_back(c);
  }
  void start() {
    calls.clear();
    glideSetDrawHook(&DrawRecorder::hook, this);
  }
  void stop() { glideSetDrawHook(nullptr, nullptr); }
};

// A scratch data tree with the show's directories, reset texture table.
class MeshFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/retrace-mesh-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(system(("mkdir -p " + dir_ + "/3dObjects " + dir_ + "/textures").c_str()), 0);
    hostSetDataDir(dir_.c_str());
    glideReset();
    memset(gTextures, 0, sizeof gTextures);
    gTextureCount = 0;
    gTexMemNext = 0;
  }
  void TearDown() override {
    for (int i = 0; i < TEXTURE_SLOTS; i++) free(gTextures[i].info.data);
    memset(gTextures, 0, sizeof gTextures);
    gTextureCount = 0;
    gTexMemNext = 0;
    hostSetDataDir(".");
    ASSERT_EQ(system(("rm -rf " + dir_).c_str()), 0);
  }
  std::string disk(const char* showPath) const {
    std::string s = dir_ + "/" + showPath;
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }
  void writeFile(const char* showPath, const void* data, size_t size) const {
    FILE* f = fopen(disk(showPath).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (size) {
      ASSERT_EQ(fwrite(data, 1, size, f), size);
    }
    fclose(f);
  }
  void writeText(const char* showPath, const std::string& text) const {
    writeFile(showPath, text.data(), text.size());
  }
  std::vector<uint8_t> readFile(const char* showPath) const {
    std::vector<uint8_t> out;
    FILE* f = fopen(disk(showPath).c_str(), "rb");
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back((uint8_t)c);
    fclose(f);
    return out;
  }
  // A one-level 8x8 RGB565 texture.
  void writeTexture(const char* showPath) const {
    Gu3dfHeader h = {};
    h.width = h.height = 8;
    h.small_lod = h.large_lod = GR_LOD_LOG2_8;
    h.aspect_ratio = GR_ASPECT_LOG2_1x1;
    h.format = GR_TEXFMT_RGB_565;
    uint16_t texels[64];
    for (int i = 0; i < 64; i++) texels[i] = (uint16_t)(i * 1000);
    ASSERT_TRUE(gu3dfWrite(disk(showPath).c_str(), &h, nullptr, texels));
  }
  std::string dir_;
};

// A mesh built in memory, arrays zeroed, the way the loaders leave one.
inline Mesh meshMake(const std::vector<MeshVertex>& verts, const std::vector<MeshFace>& faces) {
  Mesh m = {};
  m.vertexCount = (int32_t)verts.size();
  m.faceCount = (int32_t)faces.size();
  m.vertices = (MeshVertex*)calloc(verts.size() + 1, sizeof(MeshVertex));
  m.viewVertices = (MeshVertex*)calloc(verts.size() + 1, sizeof(MeshVertex));
  m.screenVertices = (ScreenVertex*)calloc(verts.size() + 1, sizeof(ScreenVertex));
  m.faces = (MeshFace*)calloc(faces.size() + 1, sizeof(MeshFace));
  if (!verts.empty()) memcpy(m.vertices, verts.data(), verts.size() * sizeof(MeshVertex));
  if (!faces.empty()) memcpy(m.faces, faces.data(), faces.size() * sizeof(MeshFace));
  return m;
}

inline MeshVertex vtx(float x, float y, float z, float c = 255.0f, float u = 0.0f, float v = 0.0f) {
  return MeshVertex{x, y, z, c, c, c, u, v};
}
inline MeshFace face(int32_t a, int32_t b, int32_t c, int32_t texture = 0) {
  return MeshFace{a, b, c, texture, 0};
}

inline ScreenVertex sv(float x, float y, float oow = 0.5f, float r = 0, float g = 0, float b = 0, float sow = 0,
                       float tow = 0) {
  return ScreenVertex{x, y, oow, r, g, b, sow, tow, 0, 0};
}
