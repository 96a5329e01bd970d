// Scene starts from the song: scene 1 plays from pattern 5 to row 201 of the
// pattern after it, then 52 frames; scenes 3 to 8 each begin once the music
// plays the pattern that ends the one before. A scene cannot see a pattern
// before the song reaches it, so the song's own time of that point is a
// bound the real start (the next frame after it, or later) never falls below.
#include "scenestart.h"

#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <cstdlib>

#include "host.h"

namespace {

// The pattern whose first play ends the scene before, for scenes 3..8.
const int kEndPattern[9] = {-1, -1, -1, 6, 9, 13, 15, 17, 19};
const int kTitlesPattern = 5;        // the opening waits for it
const int kTitlesLastRow = 201;      // its second card holds until this row of the next pattern
const int kTitlesFadeFrames = 52;    // then the picture fades in over this many frames

openmpt_module* songOpen(void) {
  FILE* f = hostFileOpen("TZL.xm", "rb");
  if (!f) return nullptr;
  size_t size = 0;
  const char* problem = nullptr;
  char* data = hostFileReadAll(f, hostFileSizeLimit("TZL.xm"), &size, &problem);
  openmpt_module* mod = nullptr;
  if (data) {
    int error = 0;
    mod = openmpt_module_create_from_memory2(data, size, openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
                                             nullptr, &error, nullptr, nullptr);
  }
  free(data);
  return mod;
}

// The first order at or after `from` that plays pattern, or -1.
int orderOf(openmpt_module* mod, int from, int pattern) {
  const int n = openmpt_module_get_num_orders(mod);
  for (int o = from < 0 ? 0 : from; o < n; o++)
    if (openmpt_module_get_order_pattern(mod, o) == pattern) return o;
  return -1;
}

}  // namespace

bool sceneEarliestStart(int scene, double* seconds) {
  if (scene < 2 || scene > 8) return false;
  openmpt_module* mod = songOpen();
  if (!mod) return false;
  bool found = false;
  // Scene 2: after the opening.
  int order = orderOf(mod, 0, kTitlesPattern);
  if (order >= 0 && order + 1 < openmpt_module_get_num_orders(mod)) {
    order++;
    const int rows = openmpt_module_get_pattern_num_rows(mod, openmpt_module_get_order_pattern(mod, order));
    const double at = openmpt_module_set_position_order_row(mod, order, rows > kTitlesLastRow ? kTitlesLastRow : 0);
    *seconds = at + kTitlesFadeFrames / 60.0;
    found = true;
  }
  // Each later scene: the next first play of its predecessor's end pattern.
  for (int s = 3; found && s <= scene; s++) {
    const int next = orderOf(mod, order, kEndPattern[s]);
    if (next < 0) {
      found = false;
      break;
    }
    const double at = openmpt_module_set_position_order_row(mod, next, 0);
    if (at > *seconds) *seconds = at;
    order = next;
  }
  openmpt_module_destroy(mod);
  return found;
}
