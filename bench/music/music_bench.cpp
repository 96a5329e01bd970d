// What the music costs the show on the virtual clock: a busy-wait poll (1 ms
// of music rendered and looked up), a frame's poll and swap (1/60 s) heard
// (/0) and in a run no one hears (/1, muted). The show's module if built, else the
// test fixture.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "clock.h"
#include "files.h"
#include "midas.h"
#include "music.h"
#include "xm_fixture.h"

namespace {

std::string gDir;  // data directory holding the module

void prepare() {
  if (!gDir.empty()) return;
  gDir = "/tmp/retrace-bench-music-" + std::to_string(getpid());
  mkdir(gDir.c_str(), 0755);
  std::ifstream in(RETRACE_BENCH_MODULE, std::ios::binary);
  std::vector<uint8_t> song((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (song.empty()) song = xmFixture(false);
  std::ofstream(gDir + "/TZL.xm", std::ios::binary).write((const char*)song.data(), (std::streamsize)song.size());
  hostSetDataDir(gDir.c_str());
}

MIDASmodulePlayHandle start() {
  prepare();
  clockInit(CLOCK_MODE_VIRTUAL);
  MIDASstartBackgroundPlay(0);
  return MIDASplayModule(MIDASloadModule("TZL.xm"), 0);
}

void stop(MIDASmodulePlayHandle h) {
  MIDASstopModule(h);
  for (MIDASmodule m = 1; m < 1000; m++)
    if (MIDASfreeModule(m)) break;
}

void BM_BusyWaitPoll(benchmark::State& state) {
  MIDASmodulePlayHandle h = start();
  PlayStatus s;
  for (auto _ : state) {
    MIDASgetPlayStatus(h, &s);
    benchmark::DoNotOptimize(s);
    if (musicEnded()) {
      state.PauseTiming();
      stop(h);
      h = start();
      state.ResumeTiming();
    }
  }
  stop(h);
  state.counters["music_ms"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BusyWaitPoll);

void BM_FramePollAndSwap(benchmark::State& state) {
  musicSetUnheard(state.range(0) != 0);
  MIDASmodulePlayHandle h = start();
  std::vector<uint16_t> frame(640 * 480);
  PlayStatus s;
  for (auto _ : state) {
    MIDASgetPlayStatus(h, &s);
    clockSwapHook(nullptr, 1, frame.data());
    if (musicEnded()) {
      state.PauseTiming();
      stop(h);
      h = start();
      state.ResumeTiming();
    }
  }
  stop(h);
  musicSetUnheard(false);
}
BENCHMARK(BM_FramePollAndSwap)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
