// The module is the show's clock: the scenes wait for fixed patterns and rows
// in it. These rules are read back from the written module (libopenmpt for
// the pattern data, libxmp for when rows start), not from the generator's
// own records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "players.h"
#include "synth.h"

namespace {

constexpr int kRate = 48000;
const int kEndPatterns[7] = {6, 9, 11, 13, 15, 17, 19};  // scenes 2-7 and scene 4's first phase

struct Loaded {
  std::vector<int> order;
  std::vector<int> rows;  // per pattern
  Timeline timeline;
  SceneTimes scenes;
};

const Loaded& loaded() {
  static const Loaded l = [] {
    Loaded out;
    std::ostringstream log;
    openmpt::module m(songBytes(), log);
    for (int o = 0; o < m.get_num_orders(); o++) out.order.push_back(m.get_order_pattern(o));
    for (int p = 0; p < m.get_num_patterns(); p++) out.rows.push_back(m.get_pattern_num_rows(p));
    out.timeline = xmpTimeline(songBytes(), kRate);
    out.scenes = timelineScenes(&out.timeline);
    return out;
  }();
  return l;
}

int firstOrderOf(const std::vector<int>& order, int pattern) {
  auto it = std::find(order.begin(), order.end(), pattern);
  return it == order.end() ? -1 : static_cast<int>(it - order.begin());
}

TEST(MusicTimeline, OrderListLeadsThroughTheScenesInTurn) {
  const Loaded& l = loaded();
  int five = firstOrderOf(l.order, 5);
  ASSERT_GE(five, 0);
  EXPECT_LE(five, 1) << "at most a short intro before pattern 5";
  ASSERT_LT(five + 1, static_cast<int>(l.order.size()));
  int next = l.order[static_cast<size_t>(five + 1)];
  // Scene 1's second card holds until row 201 of the pattern after 5.
  EXPECT_GE(l.rows[static_cast<size_t>(next)], 202);
  for (int p : {2, 6, 9, 11, 13, 15, 17, 19}) EXPECT_NE(next, p);

  // Each end pattern first plays after the one before it, and never before
  // the pattern after 5 has begun.
  int prev = five + 1;
  for (int p : kEndPatterns) {
    int at = firstOrderOf(l.order, p);
    ASSERT_GT(at, prev) << "pattern " << p;
    prev = at;
  }
  EXPECT_EQ(l.order.back(), 19) << "the closing phrase is the song's end";
}

TEST(MusicTimeline, ScenesMeetTheirPointsAndLengths) {
  const Loaded& l = loaded();
  const SceneTimes& s = l.scenes;
  ASSERT_TRUE(s.ok) << s.problem;
  const std::vector<RowTime>& rows = l.timeline.rows;
  auto rowAt = [&](double seconds) {
    int64_t at = static_cast<int64_t>(seconds * kRate + 0.5);
    size_t i = 0;
    while (i + 1 < rows.size() && rows[i + 1].start <= at) i++;
    return rows[i];
  };
  int five = firstOrderOf(l.order, 5);
  // Scene 1's first 188 frames end inside pattern 5, so its hold ends on the
  // next pattern's first row; the 188 cross-fade frames end before row 201.
  RowTime phase1 = rowAt(s.pattern5 + 188.0 / kSceneFps);
  EXPECT_EQ(phase1.order, five);
  EXPECT_GT(phase1.row, 0);
  EXPECT_EQ(rowAt(s.titlesNext).order, five + 1);
  EXPECT_EQ(rowAt(s.titlesNext).row, 0);
  RowTime phase3 = rowAt(s.titlesNext + 188.0 / kSceneFps);
  EXPECT_EQ(phase3.order, five + 1);
  EXPECT_LT(phase3.row, 201);
  EXPECT_EQ(rowAt(s.row201).order, five + 1);
  // Scene 2 starts drawing at the start of a pattern (pattern 2 here).
  RowTime scene2 = rowAt(s.end[1]);
  double scene2Draws = s.end[1];
  for (const RowTime& r : rows) {
    if (r.start >= static_cast<int64_t>(s.end[1] * kRate) && (r.row <= 10 || r.pattern == 2)) {
      scene2 = r;
      scene2Draws = static_cast<double>(r.start) / kRate;
      break;
    }
  }
  EXPECT_EQ(scene2.row, 0);
  EXPECT_LT(scene2Draws - s.end[1], 3.0) << "the closing picture holds briefly";
  // Scene 8 runs 350 frames into pattern 19; the song lasts that long.
  EXPECT_GE(s.songEnd, s.end[8]);
  EXPECT_LT(s.songEnd - s.end[8], 0.5);

  double total = s.end[8];
  std::printf("show %.2f s (%.2f min), song %.2f s\n", total, total / 60, s.songEnd);
  for (int i = 1; i <= 8; i++) {
    double d = s.end[i] - s.start[i];
    std::printf("  scene %d: %7.2f .. %7.2f s  %5.2f s\n", i, s.start[i], s.end[i], d);
    if (i < 8) {
      EXPECT_GE(d, 12.0) << "scene " << i;
      EXPECT_LE(d, 35.0) << "scene " << i;
    }
  }
  std::printf("  scene 4 bursts into the swarm at %.2f s\n", s.flowerBurst);
  EXPECT_GE(total, 150.0);
  EXPECT_LE(total, 240.0);
}

// Every tempo reached has a whole number of samples per tick at 48 kHz, so
// the players, the show's own arithmetic and real time agree exactly.
TEST(MusicTimeline, TemposGiveWholeSamplesPerTick) {
  const Loaded& l = loaded();
  ASSERT_FALSE(l.timeline.rows.empty());
  std::vector<int> seen;
  for (const RowTime& r : l.timeline.rows) {
    EXPECT_EQ(kRate * 5 % (2 * r.bpm), 0) << r.bpm << " BPM at order " << r.order << " row " << r.row;
    if (std::find(seen.begin(), seen.end(), r.bpm) == seen.end()) seen.push_back(r.bpm);
  }
  for (size_t i = 1; i < l.timeline.rows.size(); i++) {
    const RowTime& a = l.timeline.rows[i - 1];
    EXPECT_EQ(l.timeline.rows[i].start - a.start, int64_t{a.speed} * (kRate * 5 / 2 / a.bpm));
  }
  std::printf("tempos:");
  for (int b : seen) std::printf(" %d", b);
  std::printf(" BPM\n");
}

// Scenes 2 and 6 act on every fourth row: the beat has to fall there. Every
// pattern is a whole number of beats long, and the kick never strikes off
// the beat.
TEST(MusicTimeline, BeatFallsOnEveryFourthRow) {
  std::ostringstream log;
  openmpt::module m(songBytes(), log);
  int kicks = 0;
  for (int p = 0; p < m.get_num_patterns(); p++) {
    EXPECT_EQ(m.get_pattern_num_rows(p) % 4, 0) << "pattern " << p;
    for (int r = 0; r < m.get_pattern_num_rows(p); r++) {
      for (int c = 0; c < m.get_num_channels(); c++) {
        int ins = m.get_pattern_row_channel_command(p, r, c, openmpt::module::command_instrument);
        int note = m.get_pattern_row_channel_command(p, r, c, openmpt::module::command_note);
        if (ins == kInsKick && note > 0 && note < 255) {
          kicks++;
          EXPECT_EQ(r % 4, 0) << "kick off the beat in pattern " << p << " row " << r;
        }
      }
    }
  }
  EXPECT_GT(kicks, 300);
}

}  // namespace
