/*
 * Generates the module's bytes once and plays them through two libraries, so that row starts found
 * by one can be tested against the other. The libxmp side sums rendered buffers into a Timeline;
 * openmptFollow takes a timeline and probes libopenmpt around each row start, optionally
 * collecting the audio. Both count time in stereo frames from the song's start.
 */
#include "players.h"

#include <xmp.h>

#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "song.h"
#include "xm_write.h"

const std::vector<uint8_t>& songBytes() {
  static const std::vector<uint8_t> bytes = [] {
    XmModule module;
    songBuild(&module);
    return xmWrite(&module);
  }();
  return bytes;
}

Timeline xmpTimeline(const std::vector<uint8_t>& bytes, int rate) {
  Timeline t;
  t.rate = rate;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0) {
    xmp_free_context(ctx);
    return t;
  }
  xmp_start_player(ctx, rate, 0);
  int64_t at = 0;
  int lastPos = -1, lastRow = -1;
  xmp_frame_info fi;
  while (xmp_play_frame(ctx) == 0) {
    xmp_get_frame_info(ctx, &fi);
    // libxmp starts the song over by itself; leaving before the size is added keeps the replay out
    // of t.end.
    if (fi.loop_count > 0) break;
    // A row spans several ticks with a buffer each, so at speed 3 the first adds an entry and the
    // next two only advance the time.
    if (fi.pos != lastPos || fi.row != lastRow) {
      t.rows.push_back({at, fi.pos, fi.pattern, fi.row, fi.speed, fi.bpm});
      lastPos = fi.pos;
      lastRow = fi.row;
    }
    at += fi.buffer_size / 4;  // 16-bit stereo
  }
  t.end = at;
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return t;
}

namespace {

struct Position {
  int order, pattern, row;
};

Position positionOf(const openmpt::module& m) {
  return {m.get_current_order(), m.get_current_pattern(), m.get_current_row()};
}

bool samePosition(const Position& p, const RowTime& r) {
  return p.order == r.order && p.pattern == r.pattern && p.row == r.row;
}

}  // namespace

OpenmptCheck openmptFollow(const std::vector<uint8_t>& bytes, const Timeline* expected, int rate, std::vector<float>* audio) {
  OpenmptCheck check;
  std::ostringstream log;
  openmpt::module m(bytes, log);
  // renderTo takes a short read as the song's end, so the player has to stop there.
  m.ctl_set_text("play.at_end", "stop");
  check.loaded = true;
  std::vector<float> slice;
  int64_t at = 0;
  // Renders up to (not including) frame `until`; returns false at the song end.
  auto renderTo = [&](int64_t until) {
    while (at < until) {
      size_t want = static_cast<size_t>(until - at);
      if (want > 4096) want = 4096;
      slice.resize(want * 2);
      size_t got = m.read_interleaved_stereo(rate, want, slice.data());
      if (audio) audio->insert(audio->end(), slice.begin(), slice.begin() + static_cast<long>(got * 2));
      at += static_cast<int64_t>(got);
      if (got < want) return false;
    }
    return true;
  };
  const std::vector<RowTime>& rows = expected->rows;
  for (size_t i = 0; i < rows.size(); i++) {
    bool okBefore = true;
    if (i > 0) {
      // One frame before the row starts the previous row is still the last to have begun.
      if (!renderTo(rows[i].start)) break;
      okBefore = samePosition(positionOf(m), rows[i - 1]);
    }
    // For a start of 14400, the probe above follows frames 0 to 14399; rendering frame 14400 as
    // well makes the player enter the row.
    if (!renderTo(rows[i].start + 1)) break;
    bool okAt = samePosition(positionOf(m), rows[i]);
    check.rowsChecked++;
    if (!okBefore || !okAt) {
      if (check.firstMismatch < 0) check.firstMismatch = static_cast<int>(i);
      check.mismatches++;
    }
  }
  // The rest of the song.
  while (renderTo(at + 4096)) {
  }
  // Counts the frames of the final short read too, so it is exact, not a multiple of 4096.
  check.rendered = at;
  return check;
}
