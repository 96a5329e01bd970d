/*
 * Checks a swarm of sprites that either chases a point running along a figure of eight or settles
 * on the vertices of a mesh, together with the random generator that places its members.
 * swarmChase advances the shared gSwarmAngle, derives the target, moves and steers the members,
 * draws them and lays a cover over the picture. swarmSeek uses projected mesh vertices instead and
 * draws no cover. Because the angle is global, tests that depend on the target set it first.
 */
#include "swarm.h"

#include <cstdlib>

#include "recorder.h"

namespace {

using SwarmTest = DeviceTest;

// A plain TEST, since the generator needs no device. The long run from the largest seed also
// covers the wrapping of the 32-bit state.
TEST(ShowRandom, SequenceFromSeedOne) {
  showSeed(1);
  EXPECT_EQ(showRandom(), 41);
  EXPECT_EQ(showRandom(), 18467);
  EXPECT_EQ(showRandom(), 6334);
  EXPECT_EQ(showRandom(), 26500);
  std::vector<int32_t> r = lcgNumbers(0xFFFFFFFFu, 1000);
  showSeed(0xFFFFFFFFu);
  for (int32_t want : r) ASSERT_EQ(showRandom(), want);
}

TEST_F(SwarmTest, InitSeedsMembersFromTheGenerator) {
  Swarm s{};
  showSeed(1);
  swarmInit(&s, &slots[0], &slots[1], 3);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.spriteTexture, &slots[0]);
  EXPECT_EQ(s.coverTexture, &slots[1]);
  // From 41, 18467, 6334, 26500: 41 % 640 = 41, 18467 % 480 = 227, 6334 % 10 - 5 = -1 and 26500 %
  // 10 - 5 = -5. Velocities therefore lie between -5 and 4.
  EXPECT_EQ(s.members[0].x, 41.0f);
  EXPECT_EQ(s.members[0].y, 227.0f);
  EXPECT_EQ(s.members[0].vx, -1.0f);
  EXPECT_EQ(s.members[0].vy, -5.0f);
  std::vector<int32_t> r = lcgNumbers(1, 13);
  for (int i = 1; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.members[i].x, (float)(r[4 * i] % 640));
    EXPECT_EQ(s.members[i].y, (float)(r[4 * i + 1] % 480));
    EXPECT_EQ(s.members[i].vx, (float)(r[4 * i + 2] % 10 - 5));
    EXPECT_EQ(s.members[i].vy, (float)(r[4 * i + 3] % 10 - 5));
  }
  // Three members take twelve numbers, and swarmInit continues the caller's sequence without
  // seeding it anew.
  EXPECT_EQ(showRandom(), r[12]);
  free(s.members);
}

// The points fit x = 320 + 200 * sin(2a) and y = 240 + 200 * cos(a), with a in degrees. At a = 45
// that gives 520 and 240 + 141.42 = 381.42. The angle advances before it is used and runs from 1
// to 360, never through 0 once started.
TEST_F(SwarmTest, TargetRunsTheFigureEight) {
  struct {
    int32_t before, a;
    float x, y;
  } const cases[] = {
      {0, 1, 326.98f, 439.97f},  // the first chase of the run
      {44, 45, 520.0f, 381.42f},
      {89, 90, 320.0f, 240.0f},
      {179, 180, 320.0f, 40.0f},
      {269, 270, 320.0f, 240.0f},
      {359, 360, 320.0f, 440.0f},
      {360, 1, 326.98f, 439.97f},  // wraps after a lap
  };
  Swarm s{};
  s.spriteTexture = &slots[0];
  s.coverTexture = &slots[1];
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a);
    gSwarmAngle = k.before;
    swarmChase(&s);
    EXPECT_EQ(gSwarmAngle, k.a);
    EXPECT_NEAR(s.targetX, k.x, 0.01f);
    EXPECT_NEAR(s.targetY, k.y, 0.01f);
  }
}

TEST_F(SwarmTest, MembersMoveThenSteerTowardsTheTarget) {
  // a = 360 puts the target exactly on (320, 440).
  SwarmPoint members[] = {
      {318, 443, 2, -3},   // lands on the target: velocity kept
      {100, 100, 0, 0},    // left of and above it
      {600, 470, 1, 1},    // right of and below it
      {320.5f, 300, -0.5f, 0.25f},
  };
  const float want[][4] = {
      {320, 440, 2, -3},
      {100, 100, 0.15f, 0.15f},
      {601, 471, 0.85f, 0.85f},
      {320, 300.25f, -0.5f, 0.4f},
  };
  Swarm s{};
  s.members = members;
  s.count = 4;
  // The half side is truncated, so 20.9 draws as 20.
  s.size = 20.9f;
  s.spriteTexture = &slots[0];
  s.coverTexture = &slots[1];
  gSwarmAngle = 359;
  openClipGlobals();
  swarmChase(&s);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(members[i].x, want[i][0]);
    EXPECT_EQ(members[i].y, want[i][1]);
    EXPECT_NEAR(members[i].vx, want[i][2], 1e-6f);
    EXPECT_NEAR(members[i].vy, want[i][3], 1e-6f);
  }
  // Four members at their truncated positions with half side 20, then the cover.
  std::vector<SpriteSeen> seen = spritesOf(calls);
  ASSERT_EQ(seen.size(), 5u);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].a.x, (float)((int32_t)want[i][0] - 20));
    EXPECT_EQ(seen[i].a.y, (float)((int32_t)want[i][1] - 20));
    EXPECT_EQ(seen[i].d.x, (float)((int32_t)want[i][0] + 20));
    EXPECT_FLOAT_EQ(seen[i].a.oow, 0.01f);
  }
}

// With no members the array is never needed and stays null. The cover is larger than the letterbox
// and is cut to it.
TEST_F(SwarmTest, EmptySwarmDrawsOnlyTheCover) {
  Swarm s{};
  s.spriteTexture = &slots[0];
  s.coverTexture = &slots[1];
  gSwarmAngle = 0;
  swarmChase(&s);
  std::vector<SpriteSeen> seen = spritesOf(calls);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].a.x, 0.0f);
  EXPECT_EQ(seen[0].a.y, 100.0f);
  EXPECT_EQ(seen[0].d.x, 639.0f);
  EXPECT_EQ(seen[0].d.y, 379.0f);
  EXPECT_EQ(seen[0].state.texStartAddress, slots[1].startAddress);
}

// The cover must come last: its blend multiplies what is already in the frame by its texture, so
// members drawn after it would escape it.
TEST_F(SwarmTest, ChaseBlendsAdditivelyThenMultipliesTheCover) {
  SwarmPoint members[2] = {{300, 200, 0, 0}, {350, 250, 0, 0}};
  Swarm s{};
  s.members = members;
  s.count = 2;
  s.size = 8.0f;
  s.spriteTexture = &slots[2];
  s.coverTexture = &slots[3];
  // The caller's combine and depth test; the chase leaves them as they are.
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grDepthBufferFunction(GR_CMP_ALWAYS);
  GlideState before = state();
  swarmChase(&s);
  std::vector<SpriteSeen> seen = spritesOf(calls);
  ASSERT_EQ(seen.size(), 3u);
  for (int i = 0; i < 2; i++) {
    const GlideState& g = seen[i].state;
    EXPECT_EQ(g.blendRgbSf, GR_BLEND_ONE);
    EXPECT_EQ(g.blendRgbDf, GR_BLEND_ONE);
    EXPECT_EQ(g.blendAlphaSf, GR_BLEND_ONE);
    EXPECT_EQ(g.blendAlphaDf, GR_BLEND_ZERO);
    EXPECT_EQ(g.texStartAddress, slots[2].startAddress);
  }
  GlideState after = state();
  EXPECT_EQ(seen[2].state.blendRgbSf, GR_BLEND_DST_COLOR);
  // The multiplying blend is still in force on return, so whatever draws next has to set its own.
  EXPECT_EQ(after.blendRgbSf, GR_BLEND_DST_COLOR);
  EXPECT_EQ(after.blendRgbDf, GR_BLEND_ZERO);
  EXPECT_EQ(after.blendAlphaSf, GR_BLEND_ZERO);
  EXPECT_EQ(after.blendAlphaDf, GR_BLEND_ZERO);
  EXPECT_EQ(after.texStartAddress, slots[3].startAddress);
  EXPECT_EQ(after.colorFunction, before.colorFunction);
  EXPECT_EQ(after.colorOther, before.colorOther);
  EXPECT_EQ(after.depthFunction, before.depthFunction);
}

// Member i belongs to vertex i. It moves by its velocity, then covers half the remaining distance,
// so it closes in over repeated calls without the velocity ever changing.
TEST_F(SwarmTest, SeekPullsHalfwayToTheVertices) {
  SwarmPoint members[3] = {{100, 100, 2, -2}, {400, 300, 0, 0}, {50, 60, 1, 1}};
  Swarm s{};
  s.members = members;
  s.count = 3;
  s.size = 5.0f;
  s.spriteTexture = &slots[2];
  s.coverTexture = &slots[3];
  // A mesh with two projected vertices for three members.
  ScreenVertex screen[2] = {};
  screen[0].x = 202, screen[0].y = 298;
  screen[1].x = 300, screen[1].y = 200;
  Mesh mesh{};
  mesh.vertexCount = 2;
  mesh.screenVertices = screen;
  grDepthBufferFunction(GR_CMP_ALWAYS);
  openClipGlobals();
  swarmSeek(&s, &mesh);

  EXPECT_EQ(members[0].x, 152.0f);  // 102 + (202 - 102) / 2
  EXPECT_EQ(members[0].y, 198.0f);  // 98 + (298 - 98) / 2
  EXPECT_EQ(members[1].x, 350.0f);
  EXPECT_EQ(members[1].y, 250.0f);
  EXPECT_EQ(members[0].vx, 2.0f);  // velocities untouched
  EXPECT_EQ(members[0].vy, -2.0f);
  // No vertex for member 2: it stays where it was.
  EXPECT_EQ(members[2].x, 50.0f);
  // Its velocity of (1, 1) is not applied either, yet the member is still drawn, as the count of
  // three sprites shows.
  EXPECT_EQ(members[2].y, 60.0f);

  std::vector<SpriteSeen> seen = spritesOf(calls);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].a.x, 147.0f);
  EXPECT_EQ(seen[1].d.y, 255.0f);
  GlideState after = state();
  // The combine, the additive blend and the sprite texture remain set after the call.
  EXPECT_EQ(after.colorFunction, GR_COMBINE_FUNCTION_SCALE_OTHER);
  EXPECT_EQ(after.colorFactor, GR_COMBINE_FACTOR_LOCAL);
  EXPECT_EQ(after.colorLocal, GR_COMBINE_LOCAL_CONSTANT);
  EXPECT_EQ(after.colorOther, GR_COMBINE_OTHER_TEXTURE);
  EXPECT_EQ(after.blendRgbSf, GR_BLEND_ONE);
  EXPECT_EQ(after.blendRgbDf, GR_BLEND_ONE);
  EXPECT_EQ(after.texStartAddress, slots[2].startAddress);
}

}  // namespace
