/*
 * Checks the sine and cosine tables filled by trigTablesBuild, and the global camera angles and
 * position. The table tests build first and compare exact floats, which pins both the factor and
 * the rounding from double. The camera tests set a known state before moving, since the globals
 * keep their values between calls.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "trig.h"

TEST(TrigTables, EntriesAreTheRoundedDoubleValuesOfTheShortFactor) {
  trigTablesBuild();
  for (int i = 0; i < 360; i++) {
    double a = i * 0.017453292;
    ASSERT_EQ(gSinTable[i], (float)std::sin(a)) << i;
    ASSERT_EQ(gCosTable[i], (float)std::cos(a)) << i;
    ASSERT_EQ(gSinNegTable[i], (float)std::sin(-a)) << i;
    ASSERT_EQ(gCosNegTable[i], (float)std::cos(-a)) << i;
  }
}

TEST(TrigTables, Entry360RepeatsEntry0AndQuarterTurnIsNotZero) {
  trigTablesBuild();
  // Entry 360 has to be a copy: the formula would give about -1.9e-7 here, not 0.
  EXPECT_EQ(gSinTable[360], 0.0f);
  EXPECT_EQ(gCosTable[360], 1.0f);
  EXPECT_EQ(gSinNegTable[360], 0.0f);
  EXPECT_EQ(gCosNegTable[360], 1.0f);
  // The factor is a little below pi/180, so 90 degrees falls short of a quarter turn.
  EXPECT_GT(gCosTable[90], 0.0f);
  EXPECT_NEAR(gCosTable[90], 4.7e-8, 0.2e-8);
  // The sine misses 1 by only about 1e-15, which rounds away in a float.
  EXPECT_EQ(gSinTable[90], 1.0f);
  EXPECT_EQ(gSinNegTable[90], -1.0f);
}

struct AngleCase {
  int start[3];
  int arg[3];
  bool turn;  // cameraTurn from start; else cameraSetAngles(arg)
  int want[3];
};

// Any angle above 359 becomes 0 and any below 0 becomes 359, however far past: 358 + 5 gives 0,
// not 3, and 2 - 5 gives 359, not 357.
TEST(Camera, AnglesSnapToTheOppositeEnd) {
  const AngleCase cases[] = {
      {{0, 0, 0}, {720, -1, 359}, false, {0, 359, 359}},
      {{0, 0, 0}, {360, 0, 0}, false, {0, 0, 0}},
      {{0, 0, 0}, {-720, 400, 0}, false, {359, 0, 0}},
      {{359, 0, 0}, {1, 0, 0}, true, {0, 0, 0}},
      {{0, 0, 0}, {-1, 0, 0}, true, {359, 0, 0}},
      {{0, 0, 0}, {400, 0, 0}, true, {0, 0, 0}},
      {{358, 2, 100}, {5, -5, 10}, true, {0, 359, 110}},  // a snap, not a modulo
      {{10, 20, 30}, {0, 0, 0}, true, {10, 20, 30}},
  };
  for (const AngleCase& c : cases) {
    cameraSetAngles(c.start[0], c.start[1], c.start[2]);
    if (c.turn)
      cameraTurn(c.arg[0], c.arg[1], c.arg[2]);
    else
      cameraSetAngles(c.arg[0], c.arg[1], c.arg[2]);
    EXPECT_EQ(gCameraAngles[0], c.want[0]) << c.arg[0] << " " << c.arg[1] << " " << c.arg[2];
    EXPECT_EQ(gCameraAngles[1], c.want[1]) << c.arg[0] << " " << c.arg[1] << " " << c.arg[2];
    EXPECT_EQ(gCameraAngles[2], c.want[2]) << c.arg[0] << " " << c.arg[1] << " " << c.arg[2];
  }
}

TEST(Camera, PositionIsSetAndMovedInWholeUnits) {
  cameraSetPosition(0, 0, 0);
  // Small whole numbers are exact in float, so twenty steps of 5 make exactly 100.
  for (int i = 0; i < 20; i++) cameraMove(0, 0, 5);
  EXPECT_EQ(gCameraPos[0], 0.0f);
  EXPECT_EQ(gCameraPos[1], 0.0f);
  EXPECT_EQ(gCameraPos[2], 100.0f);
  cameraSetPosition(-3, 7, -2000);
  cameraMove(1, -1, 1);
  EXPECT_EQ(gCameraPos[0], -2.0f);
  EXPECT_EQ(gCameraPos[1], 6.0f);
  EXPECT_EQ(gCameraPos[2], -1999.0f);
}
