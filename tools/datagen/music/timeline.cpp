#include "timeline.h"

namespace {

// Index of the first row starting at or after sample `from` that satisfies
// `pred`, or of the row playing at `from` if it already does (a scene that
// polls finds the current row first).
template <typename Pred>
int findRow(const Timeline* t, double fromSeconds, Pred pred) {
  int64_t from = static_cast<int64_t>(fromSeconds * t->rate);
  int n = static_cast<int>(t->rows.size());
  int i = 0;
  while (i + 1 < n && t->rows[static_cast<size_t>(i + 1)].start <= from) i++;
  for (; i < n; i++) {
    if (pred(t->rows[static_cast<size_t>(i)])) return i;
  }
  return -1;
}

double rowSeconds(const Timeline* t, int i, double fromSeconds) {
  double s = static_cast<double>(t->rows[static_cast<size_t>(i)].start) / t->rate;
  return s > fromSeconds ? s : fromSeconds;
}

}  // namespace

Timeline timelineFromModule(const XmModule* module, int rate) {
  Timeline t;
  t.rate = rate;
  int speed = module->speed;
  int bpm = module->bpm;
  int64_t at = 0;
  for (size_t o = 0; o < module->order.size(); o++) {
    int p = module->order[o];
    const XmPattern& pattern = module->patterns[static_cast<size_t>(p)];
    for (int r = 0; r < pattern.rows; r++) {
      for (int c = 0; c < module->channels; c++) {
        const XmCell& cell = pattern.cells[static_cast<size_t>(r * module->channels + c)];
        if (cell.effect == 0xF && cell.param != 0) {
          if (cell.param < 0x20) speed = cell.param;
          else bpm = cell.param;
        }
      }
      t.rows.push_back({at, static_cast<int>(o), p, r, speed, bpm});
      // Whole samples per tick, rounded down as the players do.
      at += static_cast<int64_t>(speed) * ((static_cast<int64_t>(rate) * 5 / 2) / bpm);
    }
  }
  t.end = at;
  return t;
}

SceneTimes timelineScenes(const Timeline* t) {
  SceneTimes s;
  const double frame = 1.0 / kSceneFps;
  s.songEnd = static_cast<double>(t->end) / t->rate;

  // Scene 1 waits for pattern 5, draws 188 frames, holds until a row 0,
  // draws 188 frames, holds until row 201 or later, then fades in 52 frames.
  int i = findRow(t, 0, [](const RowTime& r) { return r.pattern == 5; });
  if (i < 0) { s.problem = "pattern 5"; return s; }
  s.pattern5 = rowSeconds(t, i, 0);
  double phase1End = s.pattern5 + 188 * frame;
  i = findRow(t, phase1End, [](const RowTime& r) { return r.row == 0; });
  if (i < 0) { s.problem = "row 0 after pattern 5"; return s; }
  s.titlesNext = rowSeconds(t, i, phase1End);
  double phase3End = s.titlesNext + 188 * frame;
  i = findRow(t, phase3End, [](const RowTime& r) { return r.row >= 201; });
  if (i < 0) { s.problem = "row 201"; return s; }
  s.row201 = rowSeconds(t, i, phase3End);
  s.end[1] = s.row201 + 52 * frame;

  // Scene 2 waits while the pattern is not 2 and the row is above 10.
  s.start[2] = s.end[1];
  i = findRow(t, s.start[2], [](const RowTime& r) { return r.pattern == 2 || r.row <= 10; });
  if (i < 0) { s.problem = "start of scene 2"; return s; }
  double drawFrom = rowSeconds(t, i, s.start[2]);

  struct Stop { int scene; int pattern; };
  const Stop stops[] = {{2, 6}, {3, 9}, {4, 13}, {5, 15}, {6, 17}, {7, 19}};
  double at = drawFrom;
  for (const Stop& stop : stops) {
    if (stop.scene == 4) {
      int j = findRow(t, at, [](const RowTime& r) { return r.pattern == 11; });
      if (j < 0) { s.problem = "pattern 11"; return s; }
      s.flowerBurst = rowSeconds(t, j, at);
    }
    int pat = stop.pattern;
    i = findRow(t, stop.scene == 4 ? s.flowerBurst : at, [pat](const RowTime& r) { return r.pattern == pat; });
    if (i < 0) { s.problem = "an end pattern"; return s; }
    at = rowSeconds(t, i, at);
    s.end[stop.scene] = at;
    s.start[stop.scene + 1] = at;
  }
  s.end[8] = s.start[8] + 350 * frame;
  s.ok = true;
  return s;
}
