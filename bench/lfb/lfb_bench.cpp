// Per-frame copies and filters of the frame-buffer layer, each beside a
// memcpy of the same bytes, and the set-up cost of the title cards' blurs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "filter.h"
#include "lfb.h"

namespace {

std::vector<uint16_t> noise(int w, int h) {
  std::mt19937 rng(11);
  std::vector<uint16_t> p((size_t)w * h);
  for (uint16_t& v : p) v = (uint16_t)rng();
  return p;
}

void setPixels(benchmark::State& state, int64_t pixels) {
  state.SetItemsProcessed(state.iterations() * pixels);
  state.SetBytesProcessed(state.iterations() * pixels * 2);
}

// lfbBlit of a w x h picture into the 1024-pixel-stride layout.
void BM_lfbBlit(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  std::vector<uint16_t> src = noise(w, h), fb(LFB_STRIDE * LFB_ROWS);
  for (auto _ : state) {
    lfbBlit(0, (uint16_t)(480 - h) / 2, w, h, src.data(), fb.data());
    benchmark::ClobberMemory();
  }
  setPixels(state, (int64_t)w * h);
}
BENCHMARK(BM_lfbBlit)->Args({640, 32})->Args({640, 114})->Args({640, 280})->Args({640, 480});

// The same rows moved by memcpy, one per row at the same stride.
void BM_memcpyRows(benchmark::State& state) {
  const int w = (int)state.range(0), h = (int)state.range(1);
  std::vector<uint16_t> src = noise(w, h), fb(LFB_STRIDE * LFB_ROWS);
  for (auto _ : state) {
    for (int y = 0; y < h; y++) memcpy(fb.data() + (size_t)y * LFB_STRIDE, src.data() + (size_t)y * w, (size_t)w * 2);
    benchmark::ClobberMemory();
  }
  setPixels(state, (int64_t)w * h);
}
BENCHMARK(BM_memcpyRows)->Args({640, 32})->Args({640, 114})->Args({640, 280})->Args({640, 480});

void BM_lfbFill(benchmark::State& state) {
  std::vector<uint16_t> fb(LFB_STRIDE * LFB_ROWS);
  for (auto _ : state) {
    lfbFill(0, 100, 640, 280, 0xF800, fb.data());
    benchmark::ClobberMemory();
  }
  setPixels(state, 640 * 280);
}
BENCHMARK(BM_lfbFill);

// imageZoom on the letterbox pictures of scenes 3 and 8.
void BM_imageZoom(benchmark::State& state) {
  const int w = 640, h = 280;
  std::vector<uint16_t> src = noise(w, h), dst((size_t)w * h);
  float s = (float)state.range(0) / 100.0f;
  for (auto _ : state) {
    imageZoom(s, w, h, src.data(), dst.data());
    benchmark::ClobberMemory();
  }
  setPixels(state, (int64_t)w * h);
}
BENCHMARK(BM_imageZoom)->Arg(100)->Arg(70)->Arg(20);

void BM_memcpyPicture(benchmark::State& state) {
  const int w = 640, h = 280;
  std::vector<uint16_t> src = noise(w, h), dst((size_t)w * h);
  for (auto _ : state) {
    memcpy(dst.data(), src.data(), src.size() * 2);
    benchmark::ClobberMemory();
  }
  setPixels(state, (int64_t)w * h);
}
BENCHMARK(BM_memcpyPicture);

// One blur at radius r of the larger title card (640 x 114).
void BM_imageBlur(benchmark::State& state) {
  const int w = 640, h = 114, r = (int)state.range(0);
  std::vector<uint16_t> src = noise(w, h);
  for (auto _ : state) {
    Image565 im = {};
    imageBlur(r, w, h, src.data(), &im);
    benchmark::DoNotOptimize(im.pixels);
    imageFree(&im);
  }
  setPixels(state, (int64_t)w * h);
}
BENCHMARK(BM_imageBlur)->Arg(1)->Arg(15);

// The set-up of the title scene: radii 1 to 15 of both cards, 30 blurs.
void BM_titleCardBlurs(benchmark::State& state) {
  std::vector<uint16_t> card1 = noise(640, 114), card2 = noise(480, 55);
  Image565 kept[30];
  for (auto _ : state) {
    for (int r = 1; r <= 15; r++) {
      imageBlur(r, 640, 114, card1.data(), &kept[r - 1]);
      imageBlur(r, 480, 55, card2.data(), &kept[15 + r - 1]);
    }
    benchmark::ClobberMemory();
    for (Image565& im : kept) imageFree(&im);
  }
}
BENCHMARK(BM_titleCardBlurs)->Unit(benchmark::kMillisecond);

// The same 30 blurs with every window summed afresh, w * h * (2r + 1)
// samples each: what the running sums save.
void windowBlur(int r, int w, int h, const uint16_t* src, uint16_t* out) {
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      int sr = 0, sg = 0, sb = 0;
      for (int k = -r; k <= r; k++) {
        int c = x + k < 0 ? 0 : x + k > w - 1 ? w - 1 : x + k;
        uint16_t p = src[y * w + c];
        sr += p >> 11;
        sg += (p >> 5) & 63;
        sb += p & 31;
      }
      int n = 2 * r + 1;
      out[y * w + x] = (uint16_t)((sr / n) << 11 | (sg / n) << 5 | (sb / n));
    }
}

void BM_titleCardBlursWindowSums(benchmark::State& state) {
  std::vector<uint16_t> card1 = noise(640, 114), card2 = noise(480, 55);
  std::vector<uint16_t> out1(card1.size()), out2(card2.size());
  for (auto _ : state) {
    for (int r = 1; r <= 15; r++) {
      windowBlur(r, 640, 114, card1.data(), out1.data());
      windowBlur(r, 480, 55, card2.data(), out2.data());
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_titleCardBlursWindowSums)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
