#include <gtest/gtest.h>

#include "audio.h"

TEST(AudioEstimate, HeardIsHandedLessTheBufferAdvancedByTheWallClock) {
  struct Case {
    int64_t handed;
    int buffer;
    double since, extra;
    int64_t want;
  } cases[] = {
      {1024, 1024, 0.0, 0.0, 0},            // first buffer handed: nothing heard yet
      {0, 1024, 0.5, 0.0, 0},               // never negative
      {4096, 1024, 0.0, 0.0, 3072},         // just after a callback
      {4096, 1024, 0.01, 0.0, 3072 + 480},  // 10 ms later
      {4096, 1024, 1.0, 0.0, 4096},         // a stalled device never runs past what it was given
      {4096, 1024, 0.0, 0.02, 3072 - 960},  // 20 ms of sound-server latency
      {1024, 1024, 0.0, 0.5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(audioEstimateHeard(c.handed, c.buffer, c.since, c.extra), c.want)
        << c.handed << " " << c.buffer << " " << c.since << " " << c.extra;
}
