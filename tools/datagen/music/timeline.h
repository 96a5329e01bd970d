// The module as the show's clock: when each row starts, and where each scene
// of the show ends when the scenes poll the music 60 times a second.
#pragma once

#include <cstdint>
#include <vector>

#include "xm_write.h"

struct RowTime {
  int64_t start;   // first sample frame of the row at the timeline's rate
  int order;
  int pattern;
  int row;
  int speed;       // ticks per row in force on this row
  int bpm;
};

struct Timeline {
  int rate = 48000;
  std::vector<RowTime> rows;
  int64_t end = 0;  // sample frame where the song ends
};

// Walks the order list once, applying Fxx on each row (the show's module uses
// no jumps, breaks or pattern delays).
Timeline timelineFromModule(const XmModule* module, int rate);

// Scene boundaries in seconds, from the show's start (= song start).
struct SceneTimes {
  bool ok = false;          // every awaited point was reached
  const char* problem = ""; // the first point that was not
  double pattern5 = 0;      // scene 1 starts drawing
  double titlesNext = 0;    // row 0 of the pattern after 5 (end of the card hold)
  double row201 = 0;        // the second card's hold ends
  double start[9] = {};     // start[s] for scenes 1-8 (start[1] = 0)
  double end[9] = {};       // end[s]
  double flowerBurst = 0;   // pattern 11: the flower becomes the swarm
  double songEnd = 0;
};

inline constexpr int kSceneFps = 60;

SceneTimes timelineScenes(const Timeline* timeline);
