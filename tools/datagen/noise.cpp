// Lattice value noise and fractal sums. Integer hashing keeps every picture
// the same from run to run and from machine to machine.
#include <cmath>
#include <cstdint>

#include "datagen.h"

// Unsigned arithmetic makes the overflow wrap in a defined way, negative coordinates included. The
// low 24 bits map 0 to -1 and 16777215 to 1.
float noiseHash(int x, int y, int z, int seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               static_cast<uint32_t>(z) * 2147483647u + static_cast<uint32_t>(seed) * 144665u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) / 8388607.5f - 1.0f;
}

namespace {

// The slope is zero at 0 and 1, so neighbouring cells join without a crease.
float fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

}  // namespace

float noise3(Vec3 p, int seed) {
  // Floor, unlike a cast, keeps fractions in 0..1 below zero: -0.3 gives cell -1 and fraction 0.7.
  float fx = std::floor(p.x), fy = std::floor(p.y), fz = std::floor(p.z);
  int ix = static_cast<int>(fx), iy = static_cast<int>(fy), iz = static_cast<int>(fz);
  float tx = fade(p.x - fx), ty = fade(p.y - fy), tz = fade(p.z - fz);
  float c[2][2][2];
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) c[k][j][i] = noiseHash(ix + i, iy + j, iz + k, seed);
  float a = mixf(mixf(c[0][0][0], c[0][0][1], tx), mixf(c[0][1][0], c[0][1][1], tx), ty);
  float b = mixf(mixf(c[1][0][0], c[1][0][1], tx), mixf(c[1][1][0], c[1][1][1], tx), ty);
  return mixf(a, b, tz);
}

float fbm3(Vec3 p, int octaves, int seed) {
  float sum = 0.0f, amp = 0.5f;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * noise3(p, seed + i * 31);
    // Scales slightly off 2, plus offsets, keep the octaves' lattices from lining up.
    p = v3(p.x * 2.03f + 1.7f, p.y * 2.01f - 0.3f, p.z * 1.97f + 2.9f);
    amp *= 0.5f;
  }
  return sum;
}

// At z 0.5 the fade is also 0.5, so two lattice layers blend equally.
float noise2(float x, float y, int seed) { return noise3(v3(x, y, 0.5f), seed); }

float fbm2(float x, float y, int octaves, int seed) {
  float sum = 0.0f, amp = 0.5f;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * noise2(x, y, seed + i * 31);
    // The row (1.6, -1.2) has length 2, so frequency doubles exactly while the axes turn about 37
    // degrees. Both results need the old x and y.
    float nx = x * 1.6f - y * 1.2f, ny = x * 1.2f + y * 1.6f;  // turn and double
    x = nx + 3.1f;
    y = ny - 1.3f;
    amp *= 0.5f;
  }
  return sum;
}
