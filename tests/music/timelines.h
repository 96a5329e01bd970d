// Reference timelines from the two players, one frame at a time: the
// position (order, pattern, row) heard at each frame of a module played once.
#pragma once

#include <libopenmpt/libopenmpt.h>
#include <xmp.h>

#include <algorithm>
#include <cstdint>
#include <vector>

struct RowMark {
  int64_t frame;  // first frame at this position
  uint32_t order, pattern, row;
  bool operator==(const RowMark& o) const {
    return frame == o.frame && order == o.order && pattern == o.pattern && row == o.row;
  }
};

struct Timeline {
  std::vector<RowMark> marks;
  int64_t length = 0;  // frames until the song ends
  const RowMark& at(int64_t frame) const {
    auto it = std::upper_bound(marks.begin(), marks.end(), frame,
                               [](int64_t f, const RowMark& m) { return f < m.frame; });
    return it == marks.begin() ? marks.front() : *(it - 1);
  }
};

inline void timelineMark(Timeline* t, int64_t frame, uint32_t order, uint32_t pattern, uint32_t row) {
  if (!t->marks.empty()) {
    const RowMark& l = t->marks.back();
    if (l.order == order && l.pattern == pattern && l.row == row) return;
  }
  t->marks.push_back({frame, order, pattern, row});
}

// libopenmpt, reading one frame at a time: after each read the position is
// that of the tick the frame belongs to.
inline Timeline openmptTimeline(const std::vector<uint8_t>& data) {
  Timeline t;
  const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
  openmpt_module* m = openmpt_module_create_from_memory2(data.data(), data.size(), openmpt_log_func_silent, nullptr,
                                                         openmpt_error_func_ignore, nullptr, nullptr, nullptr, ctls);
  if (!m) return t;
  openmpt_module_set_repeat_count(m, 0);
  int16_t s;
  int64_t frame = 0;
  while (openmpt_module_read_mono(m, 48000, 1, &s) == 1) {
    timelineMark(&t, frame, (uint32_t)openmpt_module_get_current_order(m),
                 (uint32_t)openmpt_module_get_current_pattern(m), (uint32_t)openmpt_module_get_current_row(m));
    frame++;
  }
  t.length = frame;
  openmpt_module_destroy(m);
  return t;
}

// libxmp, one tick at a time, until the song ends or starts over.
inline Timeline xmpTimeline(const std::vector<uint8_t>& data) {
  Timeline t;
  xmp_context c = xmp_create_context();
  if (xmp_load_module_from_memory(c, data.data(), (long)data.size()) != 0) {
    xmp_free_context(c);
    return t;
  }
  xmp_start_player(c, 48000, 0);
  int64_t frame = 0;
  xmp_frame_info fi;
  while (xmp_play_frame(c) == 0) {
    xmp_get_frame_info(c, &fi);
    if (fi.loop_count > 0) break;
    timelineMark(&t, frame, (uint32_t)fi.pos, (uint32_t)fi.pattern, (uint32_t)fi.row);
    frame += fi.buffer_size / 4;
  }
  t.length = frame;
  xmp_end_player(c);
  xmp_release_module(c);
  xmp_free_context(c);
  return t;
}
