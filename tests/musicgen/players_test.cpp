// libopenmpt and libxmp must read the module alike: the show's clock may not
// depend on which player runs it.
#include <gtest/gtest.h>
#include <xmp.h>

#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "players.h"
#include "song.h"

namespace {

constexpr int kRate = 48000;

TEST(MusicPlayers, AgreeOnOrderListRowsTempoAndDuration) {
  const std::vector<uint8_t>& bytes = songBytes();
  std::ostringstream log;
  openmpt::module m(bytes, log);
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_module_info mi;
  xmp_get_module_info(ctx, &mi);

  ASSERT_EQ(m.get_num_orders(), mi.mod->len);
  for (int o = 0; o < mi.mod->len; o++) EXPECT_EQ(m.get_order_pattern(o), mi.mod->xxo[o]) << "order " << o;
  // libxmp keeps one blank pattern of its own after the module's.
  ASSERT_GE(mi.mod->pat, m.get_num_patterns());
  ASSERT_LE(mi.mod->pat, m.get_num_patterns() + 1);
  for (int p = 0; p < m.get_num_patterns(); p++) EXPECT_EQ(m.get_pattern_num_rows(p), mi.mod->xxp[p]->rows) << "pattern " << p;
  EXPECT_EQ(m.get_num_channels(), mi.mod->chn);
  EXPECT_EQ(m.get_current_speed(), mi.mod->spd);
  EXPECT_EQ(m.get_current_tempo(), mi.mod->bpm);
  // libxmp reports whole milliseconds.
  EXPECT_NEAR(m.get_duration_seconds(), mi.seq_data[0].duration / 1000.0, 0.002);

  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

// libxmp's row starts, summed from the frames it renders, are where
// libopenmpt changes row too, to the sample, and both match the timeline
// worked out from the pattern data.
TEST(MusicPlayers, SameRowTimelineToTheSample) {
  const std::vector<uint8_t>& bytes = songBytes();
  Timeline xmp = xmpTimeline(bytes, kRate);
  ASSERT_FALSE(xmp.rows.empty());

  XmModule module;
  songBuild(&module);
  Timeline own = timelineFromModule(&module, kRate);
  ASSERT_EQ(xmp.rows.size(), own.rows.size());
  for (size_t i = 0; i < own.rows.size(); i++) {
    ASSERT_EQ(xmp.rows[i].start, own.rows[i].start) << "row " << i;
    ASSERT_EQ(xmp.rows[i].pattern, own.rows[i].pattern) << "row " << i;
    ASSERT_EQ(xmp.rows[i].row, own.rows[i].row) << "row " << i;
  }
  EXPECT_EQ(xmp.end, own.end);

  OpenmptCheck check = openmptFollow(bytes, &xmp, kRate, nullptr);
  EXPECT_EQ(check.rowsChecked, static_cast<int>(xmp.rows.size()));
  EXPECT_EQ(check.mismatches, 0) << "first at timeline row " << check.firstMismatch;
  EXPECT_EQ(check.rendered, xmp.end);
}

}  // namespace
