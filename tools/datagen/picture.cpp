// Picture buffers, the threaded renderer, tone mapping, 256-colour quantising
// and the PCX and PNG outputs.
#include <libimagequant.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "datagen.h"
#include "image.h"

bool pictureAlloc(Picture* pic, int width, int height) {
  pic->width = width;
  pic->height = height;
  pic->rgb = static_cast<Vec3*>(calloc(static_cast<size_t>(width) * height, sizeof(Vec3)));
  return pic->rgb != nullptr;
}

void pictureFree(Picture* pic) {
  free(pic->rgb);
  pic->rgb = nullptr;
}

namespace {

struct RenderJob {
  Picture* pic;
  PixelShader shade;
  const void* user;
  int samples;
  int firstRow;
  int rowStep;
  const Vec3* centres;  // second pass: the first pass's one sample per pixel
};

// Rotated-grid offsets within a pixel.
const float kGrid4[4][2] = {{-0.375f, -0.125f}, {0.125f, -0.375f}, {0.375f, 0.125f}, {-0.125f, 0.375f}};

float contrast(Vec3 a, Vec3 b) {
  Vec3 d = vabs(a - b);
  return fmaxf(d.x, fmaxf(d.y, d.z)) / (0.25f + fmaxf(a.x, fmaxf(a.y, a.z)));
}

// First pass: the centre of every pixel. Second pass: where a pixel differs
// from a neighbour (an edge, a highlight, fine detail), the full rotated grid
// replaces it; smooth areas keep their one sample.
void renderRows(RenderJob job) {
  Picture* pic = job.pic;
  const int w = pic->width, h = pic->height;
  for (int y = job.firstRow; y < h; y += job.rowStep) {
    for (int x = 0; x < w; ++x) {
      float cx = static_cast<float>(x) + 0.5f;
      float cy = static_cast<float>(y) + 0.5f;
      size_t at = static_cast<size_t>(y) * w + x;
      if (!job.centres) {
        pic->rgb[at] = job.shade(cx, cy, job.user);
        continue;
      }
      Vec3 c = job.centres[at];
      float edge = 0.0f;
      if (x > 0) edge = fmaxf(edge, contrast(c, job.centres[at - 1]));
      if (x + 1 < w) edge = fmaxf(edge, contrast(c, job.centres[at + 1]));
      if (y > 0) edge = fmaxf(edge, contrast(c, job.centres[at - w]));
      if (y + 1 < h) edge = fmaxf(edge, contrast(c, job.centres[at + w]));
      if (edge < 0.08f) {
        pic->rgb[at] = c;
        continue;
      }
      Vec3 sum = v3(0.0f);
      for (int i = 0; i < 4; ++i) sum += job.shade(cx + kGrid4[i][0], cy + kGrid4[i][1], job.user);
      pic->rgb[at] = sum / 4.0f;
    }
  }
}

void runPass(Picture* pic, PixelShader shade, const void* user, int samples, const Vec3* centres) {
  unsigned threads = std::thread::hardware_concurrency();
  if (threads < 1) threads = 1;
  if (threads > 32) threads = 32;
  std::thread pool[32];
  for (unsigned t = 0; t < threads; ++t)
    pool[t] = std::thread(renderRows, RenderJob{pic, shade, user, samples, static_cast<int>(t),
                                                static_cast<int>(threads), centres});
  for (unsigned t = 0; t < threads; ++t) pool[t].join();
}

}  // namespace

void pictureRender(Picture* pic, PixelShader shade, const void* user, int samples) {
  runPass(pic, shade, user, samples, nullptr);
  if (samples <= 1) return;
  size_t n = static_cast<size_t>(pic->width) * pic->height;
  Vec3* centres = static_cast<Vec3*>(malloc(n * sizeof(Vec3)));
  if (!centres) return;  // keep the one-sample picture
  memcpy(centres, pic->rgb, n * sizeof(Vec3));
  runPass(pic, shade, user, samples, centres);
  free(centres);
}

namespace {

// Keeps highlights from clipping hard: a rational curve close to the usual
// film response, then display gamma.
float toneCurve(float v) {
  if (v <= 0.0f) return 0.0f;
  float t = (v * (2.51f * v + 0.03f)) / (v * (2.43f * v + 0.59f) + 0.14f);
  return std::pow(saturate(t), 1.0f / 2.2f);
}

uint8_t toByte(float v) { return static_cast<uint8_t>(saturate(v) * 255.0f + 0.5f); }

}  // namespace

void pictureToneMap(Picture* pic, float exposure) {
  size_t n = static_cast<size_t>(pic->width) * pic->height;
  for (size_t i = 0; i < n; ++i) {
    Vec3 c = pic->rgb[i] * exposure;
    pic->rgb[i] = v3(toneCurve(c.x), toneCurve(c.y), toneCurve(c.z));
  }
}

bool pngSave(const char* path, const uint8_t* rgb, int width, int height) {
  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGB;
  return png_image_write_to_file(&image, path, 0, rgb, width * 3, nullptr) != 0;
}

namespace {

// An RGB565 value of zero is the chroma key once the show has loaded a picture.
bool isKeyColour(const uint8_t* p) { return (p[0] >> 3) == 0 && (p[1] >> 2) == 0 && (p[2] >> 3) == 0; }

// An 8-bit palette value that the show's loader, which keeps the top 5 (or
// 6) bits, turns into the 565 level nearest to v; the low bits repeat the
// top ones so the previews show the same colour.
uint8_t snap565(uint8_t v, int top) {
  int level = (v * top + 127) / 255;
  int bits = top == 63 ? 6 : 5;
  int byte = level << (8 - bits) | level >> (2 * bits - 8);
  return static_cast<uint8_t>(byte);
}

// The colour an entry shows once loaded, 0..1 per channel.
Vec3 shownColour(const uint8_t* e) {
  return v3(static_cast<float>(e[0] >> 3) / 31.0f, static_cast<float>(e[1] >> 2) / 63.0f,
            static_cast<float>(e[2] >> 3) / 31.0f);
}

// Snapping merges entries that fell onto one 565 colour. The freed and the
// unused entries take the 565 neighbours (one level up or down in one
// channel) of the colours in use, so that the dither finds colours on every
// side of a shade and can match each channel's mean. Returns the new count.
int paletteEnrich(uint8_t* palette, int count) {
  int unique = 0;
  for (int i = 0; i < count; ++i) {
    bool seen = false;
    for (int j = 0; j < unique && !seen; ++j) seen = memcmp(palette + j * 3, palette + i * 3, 3) == 0;
    if (!seen) memmove(palette + unique++ * 3, palette + i * 3, 3);
  }
  static const int kStep[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
  int used = unique;
  for (int s = 0; s < 6 && used < 256; ++s)
    for (int i = 0; i < unique && used < 256; ++i) {
      int r = (palette[i * 3] >> 3) + kStep[s][0], g = (palette[i * 3 + 1] >> 2) + kStep[s][1],
          b = (palette[i * 3 + 2] >> 3) + kStep[s][2];
      if (r < 0 || r > 31 || g < 0 || g > 63 || b < 0 || b > 31) continue;
      uint8_t c[3] = {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
                      static_cast<uint8_t>(b << 3 | b >> 2)};
      bool seen = false;
      for (int j = 0; j < used && !seen; ++j) seen = memcmp(palette + j * 3, c, 3) == 0;
      if (!seen) memcpy(palette + used++ * 3, c, 3);
    }
  return used;
}

// Error diffusion (Floyd-Steinberg, rows in alternating directions) against
// the colours the entries show in RGB565, so smooth gradients turn into fine
// grain instead of the rings that 32 levels of red and blue would make.
// Pixels marked black take the key entry; no other pixel may.
void remapDithered(const Picture* pic, const uint8_t* palette, int count, int keyIndex, const bool* black,
                   uint8_t* indexes) {
  const int w = pic->width, h = pic->height;
  Vec3 shown[256];
  for (int i = 0; i < count; ++i) shown[i] = shownColour(palette + i * 3);
  Vec3* err = static_cast<Vec3*>(calloc(static_cast<size_t>(w + 2) * 2, sizeof(Vec3)));
  if (!err) return;
  Vec3* cur = err + 1;
  Vec3* next = err + w + 3;
  for (int y = 0; y < h; ++y) {
    bool back = y & 1;
    for (int k = 0; k < w; ++k) {
      int x = back ? w - 1 - k : k;
      size_t at = static_cast<size_t>(y) * w + x;
      if (keyIndex >= 0 && black[at]) {
        indexes[at] = static_cast<uint8_t>(keyIndex);
        continue;
      }
      Vec3 want = pic->rgb[at] + cur[x];
      want = v3(std::fmin(std::fmax(want.x, -0.1f), 1.1f), std::fmin(std::fmax(want.y, -0.1f), 1.1f),
                std::fmin(std::fmax(want.z, -0.1f), 1.1f));
      int best = -1;
      float bestD = 1e30f;
      for (int i = 0; i < count; ++i) {
        if (i == keyIndex) continue;
        float dy = shown[i].y - want.y;
        float dist = 0.59f * dy * dy;
        if (dist >= bestD) continue;  // green alone is already farther
        float dx = shown[i].x - want.x, dz = shown[i].z - want.z;
        dist += 0.30f * dx * dx + 0.11f * dz * dz;
        if (dist < bestD) bestD = dist, best = i;
      }
      if (best < 0) best = 0;
      indexes[at] = static_cast<uint8_t>(best);
      Vec3 e = want - shown[best];
      int ahead = back ? -1 : 1;
      if (x + ahead >= 0 && x + ahead < w) cur[x + ahead] += e * (7.0f / 16.0f);
      if (x - ahead >= 0 && x - ahead < w) next[x - ahead] += e * (3.0f / 16.0f);
      next[x] += e * (5.0f / 16.0f);
      if (x + ahead >= 0 && x + ahead < w) next[x + ahead] += e * (1.0f / 16.0f);
    }
    Vec3* t = cur;
    cur = next;
    next = t;
    for (int x = -1; x <= w; ++x) next[x] = v3(0.0f);
  }
  free(err);
}

}  // namespace

bool pictureSavePcx(const Output* out, const char* name, const Picture* pic, bool keyed) {
  const int w = pic->width, h = pic->height;
  const size_t n = static_cast<size_t>(w) * h;
  uint8_t* rgba = static_cast<uint8_t*>(malloc(n * 4));
  uint8_t* indexes = static_cast<uint8_t*>(malloc(n));
  uint8_t* preview = static_cast<uint8_t*>(malloc(n * 3));
  bool ok = rgba && indexes && preview;
  bool* black = static_cast<bool*>(calloc(n, sizeof(bool)));
  ok = ok && black;
  if (ok) {
    for (size_t i = 0; i < n; ++i) {
      Vec3 c = pic->rgb[i];
      rgba[i * 4 + 0] = toByte(c.x);
      rgba[i * 4 + 1] = toByte(c.y);
      rgba[i * 4 + 2] = toByte(c.z);
      rgba[i * 4 + 3] = 255;
      black[i] = keyed && c.x <= 0.0f && c.y <= 0.0f && c.z <= 0.0f;
      // Lettering must never read as the key: lift the darkest drawn pixels.
      if (keyed && !black[i] && isKeyColour(rgba + i * 4)) {
        rgba[i * 4 + 0] = static_cast<uint8_t>(rgba[i * 4 + 0] < 8 ? 8 : rgba[i * 4 + 0]);
        rgba[i * 4 + 1] = static_cast<uint8_t>(rgba[i * 4 + 1] < 8 ? 8 : rgba[i * 4 + 1]);
        rgba[i * 4 + 2] = static_cast<uint8_t>(rgba[i * 4 + 2] < 8 ? 8 : rgba[i * 4 + 2]);
      }
    }
  }
  uint8_t palette[768];
  memset(palette, 0, sizeof palette);
  int paletteCount = 0, keyIndex = -1;
  if (ok) {
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    liq_set_speed(attr, 3);
    liq_image* image = liq_image_create_rgba(attr, rgba, w, h, 0.0);
    if (keyed) liq_image_add_fixed_color(image, liq_color{0, 0, 0, 255});
    liq_result* result = nullptr;
    ok = liq_image_quantize(image, attr, &result) == LIQ_OK;
    if (ok) {
      liq_set_dithering_level(result, 1.0f);
      ok = liq_write_remapped_image(result, image, indexes, n) == LIQ_OK;
      const liq_palette* pal = liq_get_palette(result);
      paletteCount = static_cast<int>(pal->count < 256 ? pal->count : 256);
      for (int i = 0; i < paletteCount; ++i) {
        palette[i * 3 + 0] = snap565(pal->entries[i].r, 31);
        palette[i * 3 + 1] = snap565(pal->entries[i].g, 63);
        palette[i * 3 + 2] = snap565(pal->entries[i].b, 31);
      }
      paletteCount = paletteEnrich(palette, paletteCount);
      if (keyed && ok) {
        // One entry is exact black; any other entry that would fall to the
        // key in RGB565 is lifted off it, and dithering is not allowed to
        // move a drawn pixel onto black or a background pixel off it.
        int blackIndex = -1;
        for (int i = 0; i < paletteCount; ++i)
          if (palette[i * 3] == 0 && palette[i * 3 + 1] == 0 && palette[i * 3 + 2] == 0 && blackIndex < 0)
            blackIndex = static_cast<int>(i);
        if (blackIndex < 0) {
          blackIndex = paletteCount < 256 ? paletteCount : 255;
          palette[blackIndex * 3] = palette[blackIndex * 3 + 1] = palette[blackIndex * 3 + 2] = 0;
        }
        for (int i = 0; i < 256; ++i) {
          if (i == blackIndex || !isKeyColour(palette + i * 3)) continue;
          palette[i * 3 + 0] = static_cast<uint8_t>(palette[i * 3 + 0] < 8 ? 8 : palette[i * 3 + 0]);
          palette[i * 3 + 1] = static_cast<uint8_t>(palette[i * 3 + 1] < 8 ? 8 : palette[i * 3 + 1]);
          palette[i * 3 + 2] = static_cast<uint8_t>(palette[i * 3 + 2] < 8 ? 8 : palette[i * 3 + 2]);
        }
        if (blackIndex >= paletteCount) paletteCount = blackIndex + 1;
        keyIndex = blackIndex;
      }
      if (ok) remapDithered(pic, palette, paletteCount, keyIndex, black, indexes);
    }
    if (result) liq_result_destroy(result);
    liq_image_destroy(image);
    liq_attr_destroy(attr);
  }
  char path[1024];
  if (ok) {
    snprintf(path, sizeof path, "%s/Graphics/%s.pcx", out->root, name);
    ok = pcxSave(path, w, h, indexes, palette);
    if (!ok) fprintf(stderr, "retrace-datagen: cannot write %s\n", path);
  }
  if (ok && out->preview) {
    for (size_t i = 0; i < n; ++i) memcpy(preview + i * 3, palette + indexes[i] * 3, 3);
    snprintf(path, sizeof path, "%s/%s.png", out->preview, name);
    pngSave(path, preview, w, h);
  }
  free(black);
  free(preview);
  free(indexes);
  free(rgba);
  return ok;
}
