// The module rendered as the show plays it (libopenmpt, 48 kHz): its peaks,
// loudness and continuity, with the levels of each scene printed.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "players.h"
#include "song.h"

namespace {

constexpr int kRate = 48000;

struct Rendered {
  Timeline timeline;
  SceneTimes scenes;
  std::vector<float> audio;  // interleaved stereo
};

const Rendered& rendered() {
  static const Rendered r = [] {
    Rendered out;
    XmModule module;
    songBuild(&module);
    out.timeline = timelineFromModule(&module, kRate);
    out.scenes = timelineScenes(&out.timeline);
    openmptFollow(songBytes(), &out.timeline, kRate, &out.audio);
    return out;
  }();
  return r;
}

struct Level {
  double integrated;  // LUFS
  double truePeak;    // dBTP
  double shortTermMax;
};

Level measure(const std::vector<float>& audio, int64_t from, int64_t to) {
  ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK | EBUR128_MODE_S);
  Level level{-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  const int64_t block = kRate / 10;
  for (int64_t at = from; at < to; at += block) {
    int64_t n = std::min(block, to - at);
    ebur128_add_frames_float(st, audio.data() + at * 2, static_cast<size_t>(n));
    double s;
    if (at - from >= 3 * kRate && ebur128_loudness_shortterm(st, &s) == EBUR128_SUCCESS) level.shortTermMax = std::max(level.shortTermMax, s);
  }
  ebur128_loudness_global(st, &level.integrated);
  double peak = 0, p;
  for (unsigned c = 0; c < 2; c++) {
    ebur128_true_peak(st, c, &p);
    peak = std::max(peak, p);
  }
  level.truePeak = 20 * std::log10(std::max(peak, 1e-12));
  ebur128_destroy(&st);
  return level;
}

TEST(MusicLevels, TruePeakAndIntegratedLoudness) {
  const Rendered& r = rendered();
  ASSERT_FALSE(r.audio.empty());
  Level all = measure(r.audio, 0, static_cast<int64_t>(r.audio.size() / 2));
  std::printf("whole song: %.2f LUFS integrated, true peak %.2f dBTP\n", all.integrated, all.truePeak);
  EXPECT_LE(all.truePeak, -1.0);
  EXPECT_NEAR(all.integrated, -16.0, 2.0);

  ASSERT_TRUE(r.scenes.ok);
  for (int s = 1; s <= 8; s++) {
    int64_t from = static_cast<int64_t>(r.scenes.start[s] * kRate);
    int64_t to = std::min(static_cast<int64_t>(r.scenes.end[s] * kRate), static_cast<int64_t>(r.audio.size() / 2));
    Level l = measure(r.audio, from, to);
    std::printf("  scene %d (%6.2f s): %6.2f LUFS, short-term max %6.2f LUFS, true peak %6.2f dBTP\n", s,
                r.scenes.end[s] - r.scenes.start[s], l.integrated, l.shortTermMax, l.truePeak);
  }
}

// Listening by numbers: each stretch of the order list has its own level,
// quiet titles rising into the drive, and the closing phrase dies away.
TEST(MusicLevels, SectionsAndTheClosingRest) {
  const Rendered& r = rendered();
  ASSERT_FALSE(r.audio.empty());
  const std::vector<RowTime>& rows = r.timeline.rows;
  int64_t frames = static_cast<int64_t>(r.audio.size() / 2);
  std::vector<int64_t> orderStart;
  std::vector<int> orderPattern;
  for (const RowTime& row : rows) {
    if (row.row == 0) {
      orderStart.push_back(row.start);
      orderPattern.push_back(row.pattern);
    }
  }
  orderStart.push_back(frames);
  std::printf("order pattern   start    LUFS   dBTP\n");
  std::vector<double> loud;
  for (size_t o = 0; o + 1 < orderStart.size(); o++) {
    Level l = measure(r.audio, orderStart[o], orderStart[o + 1]);
    loud.push_back(l.integrated);
    std::printf("%5zu %7d %7.2f %7.2f %6.2f\n", o, orderPattern[o], static_cast<double>(orderStart[o]) / kRate, l.integrated, l.truePeak);
  }
  // The titles stay well below the scrollers' drive.
  EXPECT_LT(loud[1], loud[3] - 4.0);

  // Pattern 19 starts loud; by the time the last scene ends it has come to rest.
  int64_t closing = orderStart[orderStart.size() - 2];
  int64_t sceneEnd = static_cast<int64_t>(r.scenes.end[8] * kRate);
  Level first = measure(r.audio, closing, closing + kRate);
  Level last = measure(r.audio, sceneEnd - kRate / 2, std::min(sceneEnd, frames));
  std::printf("closing phrase: first second %.2f LUFS, last half second of the show %.2f LUFS\n", first.integrated, last.integrated);
  EXPECT_LT(last.integrated, first.integrated - 10.0);
}

// The song's dynamics: a loudness range a listener feels, the change of mood
// under the drive, the fountain's climax over both, and a real fade at the end.
TEST(MusicLevels, RangeClimaxAndFade) {
  const Rendered& r = rendered();
  ASSERT_FALSE(r.audio.empty());
  int64_t frames = static_cast<int64_t>(r.audio.size() / 2);
  ebur128_state* st = ebur128_init(2, kRate, EBUR128_MODE_LRA | EBUR128_MODE_M);
  const int64_t block = kRate / 10;
  std::vector<double> momentary;  // every 0.1 s
  for (int64_t at = 0; at < frames; at += block) {
    ebur128_add_frames_float(st, r.audio.data() + at * 2, static_cast<size_t>(std::min(block, frames - at)));
    double m = -HUGE_VAL;
    ebur128_loudness_momentary(st, &m);
    momentary.push_back(m);
  }
  double range = 0;
  ebur128_loudness_range(st, &range);
  ebur128_destroy(&st);
  std::printf("loudness range %.2f LU\n", range);
  EXPECT_GE(range, 6.0);

  std::vector<int64_t> orderStart;
  for (const RowTime& row : r.timeline.rows)
    if (row.row == 0) orderStart.push_back(row.start);
  orderStart.push_back(frames);
  ASSERT_EQ(orderStart.size(), 25u);
  auto span = [&](size_t from, size_t to) { return measure(r.audio, orderStart[from], orderStart[to]).integrated; };
  double drive = span(3, 7), ribbons = span(7, 10), climax = span(20, 22);
  std::printf("drive %.2f, ribbons %.2f, climax %.2f LUFS\n", drive, ribbons, climax);
  EXPECT_LT(ribbons, drive - 3.0);
  EXPECT_GT(climax, drive + 2.0);

  // The fade: from the last moment within 2 LU of the closing phrase's first
  // second to the first 40 LU below it.
  int64_t closing = orderStart[23];
  double start = measure(r.audio, closing, closing + kRate).integrated;
  int last = -1, quiet = -1;
  for (size_t i = static_cast<size_t>(closing / block); i < momentary.size(); i++) {
    if (momentary[i] >= start - 2.0) last = static_cast<int>(i);
    if (quiet < 0 && last >= 0 && momentary[i] < start - 40.0) quiet = static_cast<int>(i);
  }
  ASSERT_GE(last, 0);
  ASSERT_GT(quiet, last);
  double fade = (quiet - last) * 0.1;
  std::printf("fade: %.1f s from %.2f LUFS to 40 LU below\n", fade, start);
  EXPECT_GE(fade, 4.0);
}

// Digital silence: both channels exactly zero. The intro (order 0) may start
// from nothing; after it the music never drops out for a second or more.
TEST(MusicLevels, NoSilenceLongerThanASecondAfterTheIntro) {
  const Rendered& r = rendered();
  int64_t introEnd = 0;
  for (const RowTime& row : r.timeline.rows) {
    if (row.order > 0) { introEnd = row.start; break; }
  }
  int64_t frames = static_cast<int64_t>(r.audio.size() / 2);
  int64_t run = 0, longest = 0, longestEnd = 0;
  for (int64_t i = introEnd; i < frames; i++) {
    bool silent = r.audio[static_cast<size_t>(i * 2)] == 0.0f && r.audio[static_cast<size_t>(i * 2 + 1)] == 0.0f;
    run = silent ? run + 1 : 0;
    if (run > longest) {
      longest = run;
      longestEnd = i + 1;
    }
  }
  std::printf("longest digital silence after the intro: %lld frames, ending at %.2f s of %.2f s\n",
              static_cast<long long>(longest), static_cast<double>(longestEnd) / kRate, static_cast<double>(frames) / kRate);
  EXPECT_LT(longest, kRate);
}

}  // namespace
