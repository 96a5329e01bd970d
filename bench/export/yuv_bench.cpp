// The H.264 picture's colour conversion, one show frame into the encoder's
// planes: at the default record scale 2 (640x480 into 1280x960) and at scale
// 1 from a frame drawn at render scale 2 (1280x960). A show frame (smooth
// areas, few colours) and noise (every lookup somewhere else in the tables).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "yuv.h"

namespace {

std::vector<uint16_t> picture(int width, int height, bool noise) {
  std::vector<uint16_t> p((size_t)width * height);
  uint32_t seed = 12345;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      seed = seed * 1664525u + 1013904223u;
      uint16_t smooth = (uint16_t)((x * 31 / width) << 11 | (y * 63 / height) << 5 | ((x + y) / 64 & 31));
      p[(size_t)y * width + x] = noise ? (uint16_t)(seed >> 16) : smooth;
    }
  return p;
}

void BM_VideoYuvFill(benchmark::State& state) {
  const int width = (int)state.range(0), height = (int)state.range(1), scale = (int)state.range(2);
  const bool noise = state.range(3) != 0;
  if (!videoYuvMakeTables()) {
    state.SkipWithError("no colour converter");
    return;
  }
  std::vector<uint16_t> p = picture(width, height, noise);
  const int w = width * scale, h = height * scale;
  const int strides[3] = {w + 64, w / 2 + 32, w / 2 + 32};  // as an encoder's frame pads its rows
  std::vector<uint8_t> planes[3] = {std::vector<uint8_t>((size_t)strides[0] * h),
                                    std::vector<uint8_t>((size_t)strides[1] * (h / 2)),
                                    std::vector<uint8_t>((size_t)strides[2] * (h / 2))};
  uint8_t* out[3] = {planes[0].data(), planes[1].data(), planes[2].data()};
  for (auto _ : state) {
    videoYuvFill(p.data(), width, height, scale, out, strides);
    benchmark::DoNotOptimize(out[0][0]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * (int64_t)width * height);  // show pixels
}
BENCHMARK(BM_VideoYuvFill)
    ->ArgNames({"width", "height", "scale", "noise"})
    ->Args({640, 480, 2, 0})
    ->Args({640, 480, 2, 1})
    ->Args({1280, 960, 1, 0})
    ->Args({1280, 960, 1, 1})
    ->Args({640, 480, 3, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
