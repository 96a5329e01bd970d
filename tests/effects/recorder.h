// A test fixture on the real Glide device: opens the board as the show does,
// registers the ScreenVertex layout and records every triangle and line
// handed to it, with the render state in force at that moment.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "glide.h"
#include "mesh.h"
#include "show.h"
#include "texture.h"
#include "trig.h"

struct DrawCall {
  int count;                      // 3 for a triangle, 2 for a line
  const void* pointers[3];        // as the caller passed them
  ScreenVertex v[3];              // their contents at the call
  GlideState state;               // render state at the call
};

class DeviceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    grGlideInit();
    grSstWinOpen(0, GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_RGBA, GR_ORIGIN_UPPER_LEFT, 2, 1);
    trigTablesBuild();
  }

  void SetUp() override {
    glideReset();
    grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_Q, 8, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_ST0, 24, GR_PARAM_ENABLE);
    grVertexLayout(GR_PARAM_ST1, 32, GR_PARAM_ENABLE);
    setClip(0, 100, 639, 379);
    for (int i = 0; i < 3; i++) {
      gCameraPos[i] = 0.0f;
      gCameraAngles[i] = 0;
    }
    // Four 256x256 RGB565 textures at distinct places, so a draw tells which was selected.
    for (int i = 0; i < 4; i++) {
      slots[i] = TextureSlot{};
      slots[i].info.smallLodLog2 = GR_LOD_LOG2_256;
      slots[i].info.largeLodLog2 = GR_LOD_LOG2_256;
      slots[i].info.aspectRatioLog2 = GR_ASPECT_LOG2_1x1;
      slots[i].info.format = GR_TEXFMT_RGB_565;
      slots[i].startAddress = 0x20000u * (uint32_t)(i + 1);
    }
    calls.clear();
    glideSetDrawHook(&DeviceTest::record, this);
  }

  void TearDown() override { glideSetDrawHook(nullptr, nullptr); }

  // The clip globals and the device's window together, as the scenes change them.
  static void setClip(int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
    gClipMinX = minX;
    gClipMinY = minY;
    gClipMaxX = maxX;
    gClipMaxY = maxY;
    grClipWindow(minX < 0 ? 0 : (FxU32)minX, minY < 0 ? 0 : (FxU32)minY, maxX > 639 ? 639 : (FxU32)maxX,
                 maxY > 479 ? 479 : (FxU32)maxY);
  }

  // Sprite clipping reads only the globals: opening them beyond the screen
  // lets every corner reach the device as it was built.
  static void openClipGlobals() {
    gClipMinX = gClipMinY = -100000;
    gClipMaxX = gClipMaxY = 100000;
  }

  static GlideState state() {
    GlideState s;
    glideGetState(&s);
    return s;
  }

  std::vector<DrawCall> triangles() const {
    std::vector<DrawCall> out;
    for (const DrawCall& c : calls)
      if (c.count == 3) out.push_back(c);
    return out;
  }

  std::vector<DrawCall> calls;
  TextureSlot slots[4];

 private:
  static void record(void* user, int count, const void* const* vertices) {
    DrawCall call{};
    call.count = count;
    for (int i = 0; i < count && i < 3; i++) {
      call.pointers[i] = vertices[i];
      call.v[i] = *(const ScreenVertex*)vertices[i];
    }
    glideGetState(&call.state);
    ((DeviceTest*)user)->calls.push_back(call);
  }
};

// A sprite as two triangles (A, B, D) and (A, D, C), read back into its corners.
struct SpriteSeen {
  ScreenVertex a, b, c, d;
  GlideState state;
};

// Groups recorded triangles in pairs into sprites, checking the pairing shares
// A and D the way spriteDraw hands them over.
inline std::vector<SpriteSeen> spritesOf(const std::vector<DrawCall>& calls) {
  std::vector<SpriteSeen> out;
  std::vector<DrawCall> tris;
  for (const DrawCall& c : calls)
    if (c.count == 3) tris.push_back(c);
  EXPECT_EQ(tris.size() % 2, 0u);
  for (size_t i = 0; i + 1 < tris.size(); i += 2) {
    const DrawCall& t1 = tris[i];
    const DrawCall& t2 = tris[i + 1];
    EXPECT_EQ(t1.pointers[0], t2.pointers[0]);  // A starts both
    EXPECT_EQ(t1.pointers[2], t2.pointers[1]);  // D closes the first, follows A in the second
    out.push_back({t1.v[0], t1.v[1], t2.v[2], t1.v[2], t1.state});
  }
  return out;
}

// The show's generator, written out independently: the numbers that follow seed s.
inline std::vector<int32_t> lcgNumbers(uint32_t seed, int n) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; i++) {
    seed = seed * 214013u + 2531011u;
    out.push_back((int32_t)((seed >> 16) & 0x7FFF));
  }
  return out;
}
