// Frame cost of each scene, unthrottled: the scene runs on the device with a
// scripted music clock, and the time between consecutive swaps is one frame's
// cost. Reports the median, the 99th percentile and the slowest frame per
// scene, drawn by one, two and eight threads, at render scales 1 and 2.
// Each swap waits for its frame to be drawn (the cost of one frame alone),
// or, in the runs marked pipelined, hands it over and returns as the player
// does: the next frame is recorded while the workers draw this one, and the
// time between swaps is the pace the show keeps.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "glide.h"
#include "harness.h"
#include "host.h"
#include "scenes.h"
#include "show.h"

struct SceneRun {
  const char* name;
  void (*scene)(void);
  uint32_t startPattern, startRow;
  std::vector<ClockStep> script;
};

// Scripts of about the length each scene has in the show.
static const SceneRun kRuns[] = {
    {"titles", sceneTitles, 5, 0, {{5, 10, 188}, {5, 20, 200}, {6, 0, 188}, {6, 100, 300}, {6, 201, 1}}},
    {"scroller", sceneScroller, 1, 3, {{3, 4, 600}, {6, 0, 1}}},
    {"star", sceneStar, 6, 0, {{7, 0, 900}, {9, 0, 1}}},
    {"flowerSwarm", sceneFlowerSwarm, 9, 0, {{10, 0, 300}, {11, 0, 1}, {12, 0, 600}, {13, 0, 1}}},
    {"flowerBackdrop", sceneFlowerBackdrop, 13, 0, {{14, 0, 600}, {15, 0, 1}}},
    {"envBall", sceneEnvBall, 15, 0, {{16, 1, 600}, {17, 0, 1}}},
    {"fountain", sceneFountain, 17, 0, {{18, 0, 600}, {19, 0, 1}}},
    {"finale", sceneFinale, 19, 0, {}},
};

static std::vector<double> gFrameTimes;  // seconds between swaps of the last run
static std::chrono::steady_clock::time_point gLastSwap;
static GlideSwapHook gBenchPrevHook;
static void* gBenchPrevUser;

static void benchSwapTimer(void* user, FxU32 interval, const FxU16* front) {
  auto now = std::chrono::steady_clock::now();
  gFrameTimes.push_back(std::chrono::duration<double>(now - gLastSwap).count());
  gLastSwap = now;
  if (gBenchPrevHook) gBenchPrevHook(gBenchPrevUser, interval, front);
}

static void BM_Scene(benchmark::State& state) {
  const SceneRun& run = kRuns[state.range(0)];
  state.SetLabel(state.range(3) ? std::string(run.name) + " pipelined" : run.name);
  glideSetThreads((int)state.range(1));
  glideSetRenderScale((int)state.range(2));
  const bool pipelined = state.range(3) != 0;
  std::vector<double> all;
  for (auto _ : state) {
    SceneBench b;
    benchBegin(&b, run.startPattern, run.startRow, run.script);
    showSeed(1);
    hostFixWallClock(946684800);
    gFrameTimes.clear();
    if (pipelined) glideSetSwapHookEarly(benchSwapTimer, nullptr);  // the hook reads no pixels
    else glideSetSwapHook(benchSwapTimer, nullptr);
    gLastSwap = std::chrono::steady_clock::now();
    run.scene();
    benchEnd(&b);
    // the first interval includes the scene's loading
    all.insert(all.end(), gFrameTimes.begin() + std::min<size_t>(gFrameTimes.size(), 1), gFrameTimes.end());
    state.counters["frames"] = (double)gFrameTimes.size();
  }
  glideSetThreads(1);
  glideSetRenderScale(1);
  if (all.empty()) return;
  std::sort(all.begin(), all.end());
  state.counters["median_ms"] = all[all.size() / 2] * 1e3;
  state.counters["p99_ms"] = all[all.size() * 99 / 100] * 1e3;
  state.counters["slowest_ms"] = all.back() * 1e3;
}
// Each scene drawn by one, two (a two-core machine) and eight threads, at render scales 1 and 2.
BENCHMARK(BM_Scene)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {1, 2, 8}, {1, 2}, {0}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// And pipelined, by eight threads at scale 1.
BENCHMARK(BM_Scene)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 7, 1), {8}, {1}, {1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
