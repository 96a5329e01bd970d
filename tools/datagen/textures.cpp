// The four 256x256 RGB565 textures with their full chain of smaller levels:
// two glossy tiles that serve as surface and as environment map, the glow of
// the point sprites and the cover laid over the swarm.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "datagen.h"
#include "glide.h"

namespace {

const int kSide = 256;

// Shortest distance on the unit torus, so that spots tile with the texture.
float wrapDist(float a, float b) {
  float d = std::fabs(a - b);
  return d > 0.5f ? 1.0f - d : d;
}

float spot(float u, float v, float cu, float cv, float radius) {
  float du = wrapDist(u, cu), dv = wrapDist(v, cv);
  return std::exp(-(du * du + dv * dv) / (radius * radius));
}

Vec3 ramp(const Vec3* stops, int count, float t) {
  t = saturate(t) * static_cast<float>(count - 1);
  int i = static_cast<int>(t);
  if (i >= count - 1) return stops[count - 1];
  return mix(stops[i], stops[i + 1], t - static_cast<float>(i));
}

// A glossy tile: smooth periodic swells, a few bright bands and highlights.
// It wraps seamlessly (the knot and the ball repeat it), and its middle, where
// a sphere map looks for surfaces facing the viewer, holds the main highlight.
Vec3 glossTexel(float u, float v, const Vec3* stops, int count, float phase) {
  const float tau = 2.0f * kPi;
  float h = 0.5f + 0.2f * std::cos(tau * u + phase) + 0.2f * std::cos(tau * v + 0.7f + phase) +
            0.12f * std::cos(tau * (u + v) + 1.3f) + 0.07f * std::cos(tau * (2.0f * u - v) + phase * 2.0f) +
            0.05f * std::sin(tau * (3.0f * v + u));
  // Folding the swell through a few bands gives the light and dark streaks
  // of a polished, curved surface reflecting a sky.
  float band = 0.5f + 0.5f * std::sin(tau * 1.7f * h - 1.2f);
  Vec3 c = ramp(stops, count, 0.15f + 0.85f * band * band);
  float hi = spot(u, v, 0.40f, 0.34f, 0.07f) * 0.9f + spot(u, v, 0.43f, 0.37f, 0.025f) * 0.8f +
             spot(u, v, 0.74f, 0.70f, 0.05f) * 0.45f + spot(u, v, 0.12f, 0.82f, 0.04f) * 0.35f;
  return c + v3(hi);
}

struct TexelLevel {
  Vec3* rgb;
  int side;
};

// 4x4 ordered dither values, 0..15.
const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

uint16_t to565(Vec3 c, int x, int y, bool dither) {
  float d = dither ? (static_cast<float>(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f - 0.5f : 0.0f;
  float r = saturate(c.x) * 31.0f, g = saturate(c.y) * 63.0f, b = saturate(c.z) * 31.0f;
  // Nearly black stays black: an additive sprite must not show its square.
  bool dark = c.x < 0.004f && c.y < 0.004f && c.z < 0.004f;
  int ri = dark ? 0 : static_cast<int>(std::floor(r + 0.5f + d));
  int gi = dark ? 0 : static_cast<int>(std::floor(g + 0.5f + d));
  int bi = dark ? 0 : static_cast<int>(std::floor(b + 0.5f + d));
  ri = ri < 0 ? 0 : (ri > 31 ? 31 : ri);
  gi = gi < 0 ? 0 : (gi > 63 ? 63 : gi);
  bi = bi < 0 ? 0 : (bi > 31 ? 31 : bi);
  return static_cast<uint16_t>(ri << 11 | gi << 5 | bi);
}

// Writes textures/<name>.3df: level 256 from texel(), then box-filtered
// halvings down to 1x1, largest first.
bool writeTexture(const Output* out, const char* name, Vec3 (*texel)(float u, float v)) {
  size_t total = 0;
  for (int s = kSide; s >= 1; s /= 2) total += static_cast<size_t>(s) * s;
  uint16_t* texels = static_cast<uint16_t*>(malloc(total * sizeof(uint16_t)));
  Vec3* level = static_cast<Vec3*>(malloc(static_cast<size_t>(kSide) * kSide * sizeof(Vec3)));
  uint8_t* preview = static_cast<uint8_t*>(malloc(static_cast<size_t>(kSide) * kSide * 3));
  if (!texels || !level || !preview) {
    free(texels);
    free(level);
    free(preview);
    return false;
  }
  // 2x2 samples per texel keep the highlights smooth.
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x) {
      Vec3 sum = v3(0.0f);
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i)
          sum += texel((static_cast<float>(x) + 0.25f + 0.5f * i) / kSide, (static_cast<float>(y) + 0.25f + 0.5f * j) / kSide);
      level[y * kSide + x] = sum * 0.25f;
    }
  size_t at = 0;
  for (int s = kSide; s >= 1; s /= 2) {
    if (s < kSide) {
      // Halve in place: each texel of the new level averages four of the last.
      for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
          int w = s * 2;
          Vec3 c = level[(2 * y) * w + 2 * x] + level[(2 * y) * w + 2 * x + 1] + level[(2 * y + 1) * w + 2 * x] +
                   level[(2 * y + 1) * w + 2 * x + 1];
          level[y * s + x] = c * 0.25f;
        }
    }
    for (int y = 0; y < s; ++y)
      for (int x = 0; x < s; ++x) {
        uint16_t t = to565(level[y * s + x], x, y, s >= 16);
        texels[at + static_cast<size_t>(y) * s + x] = t;
        if (s == kSide) {
          uint8_t* p = preview + (static_cast<size_t>(y) * s + x) * 3;
          p[0] = static_cast<uint8_t>((t >> 11) * 255 / 31);
          p[1] = static_cast<uint8_t>(((t >> 5) & 63) * 255 / 63);
          p[2] = static_cast<uint8_t>((t & 31) * 255 / 31);
        }
      }
    at += static_cast<size_t>(s) * s;
  }
  Gu3dfHeader header;
  header.width = kSide;
  header.height = kSide;
  header.small_lod = GR_LOD_LOG2_1;
  header.large_lod = GR_LOD_LOG2_256;
  header.aspect_ratio = GR_ASPECT_LOG2_1x1;
  header.format = GR_TEXFMT_RGB_565;
  char path[1024];
  snprintf(path, sizeof path, "%s/textures/%s.3df", out->root, name);
  bool ok = gu3dfWrite(path, &header, nullptr, texels) != 0;
  if (!ok) fprintf(stderr, "retrace-datagen: cannot write %s\n", path);
  if (ok && out->preview) {
    snprintf(path, sizeof path, "%s/%s.png", out->preview, name);
    pngSave(path, preview, kSide, kSide);
  }
  free(texels);
  free(level);
  free(preview);
  return ok;
}

// Green: the glossy swell in emerald with teal shadows and gold highlights,
// cut into 8 x 8 bevelled tiles so that a surface wearing it shows its form
// and its turning, and a ball mirroring it shows more than one hue.
Vec3 greenTexel(float u, float v) {
  static const Vec3 stops[] = {{0.02f, 0.14f, 0.16f}, {0.04f, 0.45f, 0.30f}, {0.20f, 0.76f, 0.28f},
                               {0.66f, 0.96f, 0.34f}, {1.0f, 0.90f, 0.50f}, {1.0f, 1.0f, 0.90f}};
  Vec3 c = glossTexel(u, v, stops, 6, 0.0f);
  // A slow second hue: part of the tile turns teal-blue, part stays green.
  const float tau = 2.0f * kPi;
  float teal = smoothstepf(0.25f, 0.85f, 0.5f + 0.5f * std::sin(tau * (u - v) + 0.9f));
  c = mix(c, v3(c.z * 0.6f + 0.05f * c.y, c.y * 0.75f, c.y * 0.95f + 0.1f * c.x), teal * 0.7f);
  // Tiles: a dark groove round each, light on its upper-left lip.
  float gu = u * 8.0f - std::floor(u * 8.0f), gv = v * 8.0f - std::floor(v * 8.0f);
  float edge = std::fmin(std::fmin(gu, 1.0f - gu), std::fmin(gv, 1.0f - gv));
  float groove = smoothstepf(0.01f, 0.06f, edge);
  float lip = (gu < 0.12f || gv < 0.12f) ? 0.18f * (1.0f - smoothstepf(0.06f, 0.12f, std::fmin(gu, gv))) : 0.0f;
  return c * (0.6f + 0.4f * groove) + v3(lip * groove);
}

Vec3 paarsTexel(float u, float v) {
  static const Vec3 stops[] = {{0.06f, 0.0f, 0.10f}, {0.28f, 0.05f, 0.42f}, {0.58f, 0.20f, 0.80f},
                               {0.85f, 0.50f, 1.0f}, {1.0f, 0.88f, 1.0f}};
  return glossTexel(u, v, stops, 5, 2.1f);
}

// Glow: a small white-hot core in a pale blue halo, falling to exact black
// well inside the square.
Vec3 lensTexel(float u, float v) {
  float dx = u - 0.5f, dy = v - 0.5f;
  float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
  float edge = 1.0f - smoothstepf(0.55f, 0.92f, r);
  float core = std::exp(-(r * r) / (0.12f * 0.12f));
  float halo = 0.55f * std::exp(-r * 5.0f) + 0.16f * std::exp(-r * 2.2f);
  Vec3 c = v3(1.0f) * core + v3(0.62f, 0.78f, 1.0f) * halo;
  return c * edge;
}

// Cover for the swarm: drawn over the whole screen, of which the letterbox
// shows rows 72..183 of the texture. White where the swarm flies, darkening to
// a deep violet at the left and right and, less, at the top and bottom bars.
// The swarm swings up to 300 pixels either side of the centre, so the white
// reaches to within a fifth of the edges: the dark rim frames the flight
// without hiding it (it keeps four fifths of the light over the letterbox).
Vec3 kelvoTexel(float u, float v) {
  float xx = (u - 0.5f) / 0.5f;
  float yy = (v - 0.5f) / 0.22f;
  float e = std::sqrt(xx * xx + 0.42f * yy * yy);
  float light = 1.0f - smoothstepf(0.62f, 1.16f, e);
  light = light * (0.92f + 0.08f * fbm2(u * 6.0f, v * 6.0f, 3, 77));
  Vec3 rim = v3(0.22f, 0.10f, 0.38f);
  return mix(rim * 0.5f, v3(1.0f, 0.98f, 0.96f), saturate(light));
}

}  // namespace

bool makeTextures(const Output* out) {
  bool ok = writeTexture(out, "green", greenTexel);
  ok = writeTexture(out, "paars", paarsTexel) && ok;
  ok = writeTexture(out, "lens1", lensTexel) && ok;
  ok = writeTexture(out, "kelvo", kelvoTexel) && ok;
  return ok;
}
