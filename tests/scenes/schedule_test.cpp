// The scenes' small schedules, frame by frame, against the values the show
// is timed to: drift steps, turning angles, zoom moves, fades.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scene_common.h"

TEST(Greeting, Is616CapitalsAndSpaces) {
  ASSERT_EQ(strlen(gGreeting), 616u);
  for (size_t i = 0; i < 616; i++) {
    char c = gGreeting[i];
    EXPECT_TRUE((c >= 'A' && c <= 'Z') || c == ' ') << "character " << i;
  }
  // reads as words: no run of spaces longer than the gaps between sentences
  EXPECT_EQ(strstr(gGreeting, "        "), nullptr);
}

TEST(FlowerDrift, StepsShrinkToRestAfter398) {
  const int32_t expected[] = {50, 45, 40, 36, 32, 28, 25, 22, 19, 17, 15, 13, 11, 9, 8, 7, 6, 5, 4, 3, 2, 1};
  int32_t step = 50, sum = 0;
  for (int32_t want : expected) {
    int32_t move = flowerDriftStep(&step);
    EXPECT_EQ(move, want);
    sum += move;
  }
  EXPECT_EQ(sum, 398);
  for (int i = 0; i < 100; i++) EXPECT_EQ(flowerDriftStep(&step), 0);  // at rest at z -202 for ever
}

// Reference of the show's generator, to know what the next draw will be.
static int32_t lcgNext(uint32_t* state) {
  *state = *state * 214013u + 2531011u;
  return (int32_t)((*state >> 16) & 0x7FFF);
}

TEST(TurnShift, NewestIsMinusFiveToPlusFourDegrees) {
  // seeds whose first draw ends in 7 and in 4, found by walking the generator
  struct Case {
    int lastDigit;
    float newest;
  } cases[] = {{7, 2.0f}, {4, 359.0f}, {0, 355.0f}, {5, 0.0f}};
  for (const Case& c : cases) {
    uint32_t seed = 1;
    for (;; seed++) {
      uint32_t s = seed;
      if (lcgNext(&s) % 10 == c.lastDigit) break;
    }
    showSeed(seed);
    float angles[3] = {4.0f, 2.0f, 1.0f};
    sceneTurnShift(angles);
    EXPECT_EQ(angles[0], 2.0f);
    EXPECT_EQ(angles[1], 1.0f);
    EXPECT_EQ(angles[2], c.newest) << "last digit " << c.lastDigit;
  }
}

TEST(BackdropAngles, FirstChangeInFrame15ThenEvery16To35) {
  showSeed(1234);
  uint32_t ref = 1234;
  float angles[3] = {1.0f, 1.0f, 1.0f};
  int32_t countdown = 15;
  std::vector<int> changes;
  for (int frame = 0; frame < 2000; frame++) {
    if (backdropAngleStep(angles, &countdown)) {
      changes.push_back(frame);
      int32_t r1 = lcgNext(&ref);
      int32_t r2 = lcgNext(&ref);
      EXPECT_EQ(angles[2], (float)((r1 % 10 + 355) % 360));
      EXPECT_EQ(countdown, r2 % 20 + 15);
    }
    if (frame < 15) {
      EXPECT_EQ(angles[0], 1.0f);
      EXPECT_EQ(angles[1], 1.0f);
      EXPECT_EQ(angles[2], 1.0f);
    }
  }
  ASSERT_GT(changes.size(), 10u);
  EXPECT_EQ(changes[0], 15);
  int shortest = 1000, longest = 0;
  for (size_t i = 1; i < changes.size(); i++) {
    shortest = std::min(shortest, changes[i] - changes[i - 1]);
    longest = std::max(longest, changes[i] - changes[i - 1]);
  }
  EXPECT_EQ(shortest, 16);
  EXPECT_EQ(longest, 35);
}

TEST(BallZoom, MovesAccelerateThenStop) {
  const int32_t expected[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 4, 5,
                              6, 7, 9, 10, 12, 15, 18, 21, 25, 30, 36, 42, 50, 60, 71, 84, 100, 119, 142};
  int32_t countdown = 59, total = 0, move = -1;
  float speed = 0.25f;
  for (int32_t want : expected) {
    ASSERT_TRUE(ballZoomStep(&countdown, &speed, &move));
    EXPECT_EQ(move, want) << "countdown " << countdown + 1;
    total += move;
  }
  EXPECT_EQ(total, 880);
  EXPECT_EQ(countdown, 21);
  for (int i = 0; i < 21; i++) {
    ASSERT_TRUE(ballZoomStep(&countdown, &speed, &move));
    EXPECT_EQ(move, 0);
  }
  EXPECT_EQ(countdown, 0);
  EXPECT_FALSE(ballZoomStep(&countdown, &speed, &move));  // no camera call at all from here on
}

TEST(StarSchedules, TranslucencyAndMirror) {
  float translucency = 20.0f;
  float turn = 4.0f;
  int32_t counter = 0;
  std::vector<int32_t> levels;
  std::vector<float> turns;
  for (int frame = 0; frame < 700; frame++) {
    turns.push_back(turn);
    starMirrorStep(&turn, &counter);
    levels.push_back(starTranslucencyStep(&translucency, frame));
  }
  struct {
    int frame;
    int32_t level;
  } points[] = {{0, 20}, {52, 20}, {53, 21}, {54, 21}, {55, 22}, {520, 254}, {521, 255}, {699, 255}};
  for (auto p : points) EXPECT_EQ(levels[p.frame], p.level) << "frame " << p.frame;
  EXPECT_EQ(translucency, 255.0f);  // exactly 255, never above
  for (int f = 0; f <= 25; f++) EXPECT_EQ(turns[f], 4.0f) << f;
  for (int f = 26; f <= 51; f++) EXPECT_EQ(turns[f], 357.0f) << f;
  for (int f = 52; f <= 77; f++) EXPECT_EQ(turns[f], 4.0f) << f;
}

TEST(FinaleFade, RisesBy08To190OnFrame238) {
  float fade = 0.0f;
  std::vector<int32_t> set;
  for (int f = 0; f < 250; f++) set.push_back(finaleFadeStep(&fade));
  EXPECT_EQ(set[0], 0);  // the second picture starts invisible
  const int32_t start[] = {0, 1, 2, 3, 4, 4, 5};
  for (int i = 0; i < 7; i++) EXPECT_EQ(set[i], start[i]) << i;
  EXPECT_EQ(set[237], 190);  // the 238th frame
  EXPECT_LT(set[236], 190);
  for (int f = 238; f < 250; f++) EXPECT_EQ(set[f], -1) << f;  // the last 12 keep 190
}
