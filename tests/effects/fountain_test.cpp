/*
 * Follows a fountain's particles through their whole cycle: birth from the show's random numbers,
 * movement and fading in fountainUpdate, an optional turn, then world space, camera space and the
 * drawn sprite. The later steps build on each other: fountainToWorld writes the view position from
 * the local one, fountainToCamera changes it in place, and fountainDraw projects it. Most tests
 * set the particles by hand to isolate one step, and compare random births with lcgNumbers, a
 * separate copy of the generator, so both the count and the order of the draws matter.
 */
#include "fountain.h"

#include <cmath>
#include <cstdlib>

#include "host.h"
#include "recorder.h"

namespace {

using FountainTest = DeviceTest;

// A fountain of n particles without fountainInit's reseed: positions, speeds
// and brightness set by hand.
struct Fixture {
  // Value-initialised, so the origin starts at zero.
  ParticleSystem ps{};
  explicit Fixture(int n) {
    ps.count = n;
    // calloc gives each particle speed 0, which makes it due for rebirth at the first update
    // unless a test sets a speed.
    ps.particles = (Particle*)calloc((size_t)n, sizeof(Particle));
  }
  ~Fixture() { free(ps.particles); }
  Particle& operator[](int i) { return ps.particles[i]; }
};

// What a birth from the numbers r[0..3] gives.
void expectBornFrom(const Particle& p, const int32_t* r) {
  // The remainder runs from 0 to 254, so the sideways directions lie between -0.16 and 0.1575, and
  // the vertical one between 0 and about -0.996, which is upwards on a screen whose y grows
  // downwards. The speed is at most 32.767.
  EXPECT_FLOAT_EQ(p.direction[0], (float)((r[0] % 255) * 0.00125f - 0.16));
  EXPECT_FLOAT_EQ(p.direction[1], -(float)(r[1] % 255) / 255.0f);
  EXPECT_FLOAT_EQ(p.direction[2], (float)((r[2] % 255) * 0.00125f - 0.16));
  EXPECT_FLOAT_EQ(p.speed, r[3] * 0.001f);
  EXPECT_EQ(p.brightness, 255.0f);
  EXPECT_EQ(p.local[0], 0.0f);
  EXPECT_EQ(p.local[1], 0.0f);
  EXPECT_EQ(p.local[2], 0.0f);
}

// fountainInit seeds the generator itself from the clock in seconds, so the expected numbers can
// only be rebuilt if the second is known. Five particles use 20 numbers; the 21st shows that
// nothing more was drawn.
TEST_F(FountainTest, InitSeedsFromTheWallClockAndBirthsEveryParticle) {
  ParticleSystem ps{};
  uint32_t before, after;
  do {  // retry if the clock ticks in between
    before = hostWallClockSeconds();
    fountainInit(&ps, 5);
    after = hostWallClockSeconds();
  } while (before != after);
  std::vector<int32_t> r = lcgNumbers(before, 21);
  ASSERT_EQ(ps.count, 5);
  for (int i = 0; i < 3; i++) EXPECT_EQ(ps.origin[i], 0.0f);
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    expectBornFrom(ps.particles[i], &r[4 * i]);
  }
  EXPECT_EQ(showRandom(), r[20]);  // four numbers a particle, no more

  // fountainMove adds to the origin while fountainSetPosition replaces it: x goes to -75, then to
  // 4, then to 5. Had the position been added, x would end at -70.
  fountainMove(&ps, -75, -22, 0);
  EXPECT_EQ(ps.origin[0], -75.0f);
  EXPECT_EQ(ps.origin[1], -22.0f);
  EXPECT_EQ(ps.origin[2], 0.0f);
  fountainSetPosition(&ps, 4, 5, 6);
  fountainMove(&ps, 1, 1, 1);
  EXPECT_EQ(ps.origin[0], 5.0f);
  EXPECT_EQ(ps.origin[2], 7.0f);
  free(ps.particles);
}

// Traced by hand: 41 * 0.00125 - 0.16 = -0.10875; 18467 % 255 = 107, giving -107 / 255; 6334 % 255
// = 214, giving 0.2675 - 0.16 = 0.1075; 26500 * 0.001 = 26.5.
TEST_F(FountainTest, KnownSeedGivesTheWorkedDirections) {
  // Seed 1 starts 41, 18467, 6334, 26500.
  Fixture f(1);
  showSeed(1);
  fountainUpdate(&f.ps);  // speed 0: born again at once, without moving
  EXPECT_NEAR(f[0].direction[0], -0.10875f, 1e-6f);
  EXPECT_NEAR(f[0].direction[1], -107.0f / 255.0f, 1e-6f);
  EXPECT_NEAR(f[0].direction[2], 0.1075f, 1e-6f);
  EXPECT_FLOAT_EQ(f[0].speed, 26.5f);
}

TEST_F(FountainTest, RebirthsDrawInIndexOrder) {
  // Particles 0 and 2 are spent, 1 is not: 0 takes numbers 1-4, 2 takes 5-8.
  Fixture f(3);
  f[1].speed = 10.0f;
  f[1].direction[1] = -1.0f;
  f[1].brightness = 100.0f;
  showSeed(77);
  std::vector<int32_t> r = lcgNumbers(77, 9);
  fountainUpdate(&f.ps);
  expectBornFrom(f[0], &r[0]);
  expectBornFrom(f[2], &r[4]);
  // The step uses the old speed, 10 * -1. Only then do speed and brightness shrink by the factor
  // 0.93, to 9.3 and 93.
  EXPECT_FLOAT_EQ(f[1].local[1], -10.0f);  // moved before slowing
  EXPECT_FLOAT_EQ(f[1].speed, 9.3f);
  EXPECT_FLOAT_EQ(f[1].brightness, 93.0f);
  // The ninth number comes next, so the live particle 1 drew none.
  EXPECT_EQ(showRandom(), r[8]);
}

// The comparison with 0.7 follows the slowing. A speed of 0.752 drops to 0.69936 and is reborn in
// the first update; 0.753 drops to 0.70029, survives, and goes in the second. The fastest birth,
// 32.767, needs 53 updates.
TEST_F(FountainTest, RebirthComesWhenSpeedFallsBelowSevenTenths) {
  struct {
    int32_t r;            // the birth's fourth number
    int firstRebirth;     // update in which the particle is born again
  } const cases[] = {{0, 1}, {752, 1}, {753, 2}, {32767, 53}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.r);
    Fixture f(1);
    f[0].speed = k.r * 0.001f;
    f[0].brightness = 255.0f;
    f[0].direction[0] = 1.0f;
    int reborn = 0;
    // The bound of 60 leaves room beyond the longest life of 53 updates; a particle never reborn
    // would leave reborn at 0 and fail.
    for (int n = 1; n <= 60 && !reborn; n++) {
      fountainUpdate(&f.ps);
      // Full brightness marks a rebirth, because a surviving particle has already faded to 237.15
      // or less.
      if (f[0].brightness == 255.0f) reborn = n;
    }
    EXPECT_EQ(reborn, k.firstRebirth);
  }
}

TEST_F(FountainTest, BrightnessFadesAndSetsTheColour) {
  // Speed high enough never to be reborn within the test.
  Fixture f(1);
  // After 53 updates the speed is still about 21, far above 0.7. The direction is zero, so the
  // particle stays at the origin and its sprite stays in the middle of the screen.
  f[0].speed = 1000.0f;
  f[0].brightness = 255.0f;
  fountainUpdate(&f.ps);
  EXPECT_NEAR(f[0].brightness, 237.15f, 1e-4f);
  EXPECT_LT((double)f[0].brightness, 237.15);  // single precision lands a little below
  fountainToWorld(&f.ps);
  fountainToCamera(&f.ps);
  fountainDraw(&f.ps, &slots[0]);
  ASSERT_FALSE(calls.empty());
  // The brightness is truncated, not rounded, and fills red and green: 237 is 0xED.
  EXPECT_EQ(calls[0].state.constantColor, 0xEDED5000u);  // v = 237, blue 80, alpha 0

  for (int n = 2; n <= 53; n++) fountainUpdate(&f.ps);
  // 255 * 0.93^53 is about 5.447; the tolerance is wider here because rounding adds up over the
  // updates.
  EXPECT_NEAR(f[0].brightness, 5.447f, 0.01f);
  calls.clear();
  fountainToWorld(&f.ps);
  fountainToCamera(&f.ps);
  fountainDraw(&f.ps, &slots[0]);
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].state.constantColor, 0x05055000u);
}

// The three angles are in degrees: the first turns x towards y, the second x towards z, the third
// y towards z. Each case uses a single angle, so the order of combined turns is not fixed by this
// test.
TEST_F(FountainTest, RotateTurnsLocalPositions) {
  struct {
    int32_t a, b, c;
    float in[3];
    float out[3];
  } const cases[] = {
      {90, 0, 0, {1, 0, 0}, {0, 1, 0}},
      {0, 90, 0, {1, 0, 0}, {0, 0, 1}},
      {0, 0, 90, {0, 1, 0}, {0, 0, 1}},
      {180, 0, 0, {2, 3, 4}, {-2, -3, 4}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.a << " " << k.b << " " << k.c);
    Fixture f(1);
    for (int i = 0; i < 3; i++) f[0].local[i] = k.in[i];
    EXPECT_TRUE(fountainRotate(&f.ps, k.a, k.b, k.c));
    for (int i = 0; i < 3; i++) EXPECT_NEAR(f[0].local[i], k.out[i], 1e-5f);
  }
  // The (90, 0, 0) case lands on the table values themselves.
  Fixture f(1);
  f[0].local[0] = 1.0f;
  fountainRotate(&f.ps, 90, 0, 0);
  // Exact comparison works because the input is a unit vector: each result is one table entry
  // times 1, plus zeros.
  EXPECT_EQ(f[0].local[0], gCosTable[90]);
  EXPECT_EQ(f[0].local[1], gSinTable[90]);

  f[0].local[0] = 7.0f, f[0].local[1] = -2.0f, f[0].local[2] = 3.0f;
  // With all angles zero the function reports false and must leave the positions exactly as they
  // were.
  EXPECT_FALSE(fountainRotate(&f.ps, 0, 0, 0));
  EXPECT_EQ(f[0].local[0], 7.0f);
  EXPECT_EQ(f[0].local[1], -2.0f);
  EXPECT_EQ(f[0].local[2], 3.0f);
}

TEST_F(FountainTest, WorldThenCameraSpace) {
  Fixture f(1);
  f.ps.origin[0] = 10.0f, f.ps.origin[1] = 20.0f, f.ps.origin[2] = 30.0f;
  f[0].local[0] = 1.0f, f[0].local[1] = 0.5f, f[0].local[2] = -2.0f;
  fountainToWorld(&f.ps);
  EXPECT_EQ(f[0].view[0], 11.0f);
  EXPECT_EQ(f[0].view[1], 20.5f);
  EXPECT_EQ(f[0].view[2], 28.0f);

  // Camera at (10, 20, 30) turned 90 degrees about z: a point one unit to the
  // right of it ends up one unit up (negative y).
  gCameraPos[0] = 10.0f, gCameraPos[1] = 20.0f, gCameraPos[2] = 30.0f;
  // The first camera angle turns about z, after the camera position has been subtracted: (1, 0, 5)
  // becomes (0, -1, 5).
  gCameraAngles[0] = 90;
  f[0].view[0] = 11.0f, f[0].view[1] = 20.0f, f[0].view[2] = 35.0f;
  fountainToCamera(&f.ps);
  EXPECT_NEAR(f[0].view[0], 0.0f, 1e-6f);
  EXPECT_NEAR(f[0].view[1], -1.0f, 1e-6f);
  EXPECT_NEAR(f[0].view[2], 5.0f, 1e-6f);
}

// The cases fit a scale k = 500 / (500 + z), applied to x, y and the half side of 48, and a depth
// w of 500 - z. For (100, 50, 300), k is 0.625, the centre (382.5, 271.25) truncates to (382,
// 271), the half side is 30 and w is 200.
TEST_F(FountainTest, DrawProjectsEachParticleToASprite) {
  struct {
    float view[3];
    bool drawn;
    int32_t cx, cy, half;
    float w;
  } const cases[] = {
      {{0, 0, 0}, true, 320, 240, 48, 500.0f},
      {{100, 50, 300}, true, 382, 271, 30, 200.0f},     // k = 0.625
      {{-10.5f, 0, 0}, true, 309, 240, 48, 500.0f},     // 309.5 truncated
      {{5, 5, -500}, false, 0, 0, 0, 0},                // at the projection centre
      {{0, 0, -650}, false, 0, 0, 0, 0},                // behind it
      {{0, 0, 24500}, false, 0, 0, 0, 0},               // half side below one pixel
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.view[0] << " " << k.view[1] << " " << k.view[2]);
    Fixture f(1);
    for (int i = 0; i < 3; i++) f[0].view[i] = k.view[i];
    f[0].brightness = 255.0f;
    calls.clear();
    openClipGlobals();
    fountainDraw(&f.ps, &slots[1]);
    std::vector<SpriteSeen> seen = spritesOf(calls);
    if (!k.drawn) {
      EXPECT_TRUE(seen.empty());
      continue;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(f[0].w, k.w);
    // screenX and screenY may keep a fraction, such as 309.5; it is cut off when the sprite is
    // placed.
    EXPECT_EQ((int32_t)f[0].screenX, k.cx);
    EXPECT_EQ((int32_t)f[0].screenY, k.cy);
    EXPECT_EQ(seen[0].a.x, (float)(k.cx - k.half));
    EXPECT_EQ(seen[0].a.y, (float)(k.cy - k.half));
    EXPECT_EQ(seen[0].d.x, (float)(k.cx + k.half));
    EXPECT_EQ(seen[0].d.y, (float)(k.cy + k.half));
    EXPECT_FLOAT_EQ(seen[0].a.oow, 1.0f / k.w);
    EXPECT_EQ(seen[0].state.constantColor, 0xFFFF5000u);
  }
}

TEST_F(FountainTest, DrawSetsItsStateAndRestoresTheDefaults) {
  Fixture f(2);
  f[0].brightness = 255.0f;
  f[1].brightness = 10.0f;
  f[1].view[2] = 100.0f;
  // Values unlike the defaults, so the checks at the end can tell a return to fixed defaults from
  // a return to the caller's settings.
  grDepthBufferFunction(GR_CMP_LESS);
  grAlphaBlendFunction(GR_BLEND_SRC_ALPHA, GR_BLEND_ONE_MINUS_SRC_ALPHA, GR_BLEND_ONE, GR_BLEND_ZERO);
  fountainDraw(&f.ps, &slots[2]);

  ASSERT_EQ(calls.size(), 4u);
  for (const DrawCall& c : calls) {
    const GlideState& s = c.state;
    EXPECT_EQ(s.depthFunction, GR_CMP_ALWAYS);
    EXPECT_EQ(s.colorFunction, GR_COMBINE_FUNCTION_SCALE_OTHER);
    EXPECT_EQ(s.colorFactor, GR_COMBINE_FACTOR_LOCAL);
    EXPECT_EQ(s.colorLocal, GR_COMBINE_LOCAL_CONSTANT);
    EXPECT_EQ(s.colorOther, GR_COMBINE_OTHER_TEXTURE);
    EXPECT_EQ(s.colorInvert, FXFALSE);
    EXPECT_EQ(s.blendRgbSf, GR_BLEND_ONE);
    EXPECT_EQ(s.blendRgbDf, GR_BLEND_ONE);
    EXPECT_EQ(s.blendAlphaSf, GR_BLEND_ONE);
    EXPECT_EQ(s.blendAlphaDf, GR_BLEND_ZERO);
    EXPECT_EQ(s.texStartAddress, slots[2].startAddress);
  }
  // Two triangles make a sprite, so calls 0 and 2 open the sprites of particles 0 and 1.
  EXPECT_EQ(calls[0].state.constantColor, 0xFFFF5000u);
  EXPECT_EQ(calls[2].state.constantColor, 0x0A0A5000u);

  GlideState after = state();
  EXPECT_EQ(after.depthFunction, GR_CMP_GREATER);
  EXPECT_EQ(after.colorFunction, GR_COMBINE_FUNCTION_LOCAL);
  EXPECT_EQ(after.colorFactor, GR_COMBINE_FACTOR_ZERO);
  EXPECT_EQ(after.colorLocal, GR_COMBINE_LOCAL_ITERATED);
  EXPECT_EQ(after.colorOther, GR_COMBINE_OTHER_CONSTANT);
  EXPECT_EQ(after.colorInvert, FXFALSE);
  EXPECT_EQ(after.blendRgbSf, GR_BLEND_ONE);
  EXPECT_EQ(after.blendRgbDf, GR_BLEND_ZERO);
  EXPECT_EQ(after.blendAlphaSf, GR_BLEND_ONE);
  EXPECT_EQ(after.blendAlphaDf, GR_BLEND_ZERO);
  EXPECT_EQ(after.constantColor, 0x0A0A5000u);  // the last particle's colour stays
  EXPECT_EQ(after.texStartAddress, slots[2].startAddress);
}

}  // namespace
