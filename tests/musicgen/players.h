// The generated module as two independent players see it: libopenmpt (the
// show's player) and libxmp (a cross-check).
#pragma once

#include <cstdint>
#include <vector>

#include "timeline.h"

// The module exactly as retrace-musicgen writes it.
const std::vector<uint8_t>& songBytes();

// libxmp, tick by tick: when each row starts, from the sizes of the frames
// it renders at `rate`. Empty when the module does not load.
Timeline xmpTimeline(const std::vector<uint8_t>& bytes, int rate);

// libopenmpt checked against a row timeline: renders straight through at
// `rate`, stopping one sample before and at each row start, and counts the
// rows whose (order, pattern, row) changes anywhere else. Keeps the stereo
// float audio when `audio` is given.
struct OpenmptCheck {
  bool loaded = false;
  int rowsChecked = 0;
  int mismatches = 0;          // rows that did not start on their sample
  int firstMismatch = -1;      // index into the timeline
  int64_t rendered = 0;        // frames until the player stopped
};
OpenmptCheck openmptFollow(const std::vector<uint8_t>& bytes, const Timeline* expected, int rate, std::vector<float>* audio);
