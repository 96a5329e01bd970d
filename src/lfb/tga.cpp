// Uncompressed 24-bit TGA pictures: an 18-byte header, no image ID, no colour
// map, then rows of blue, green, red bytes.
#include <cstdio>
#include <cstdlib>

#include "host.h"
#include "glide.h"
#include "image.h"

static const int kTgaHeaderBytes = 18;
static const int kLfbRows = 480;

// Converts up to count pixels of packed BGR bytes; returns how many were whole.
static size_t convertRow(const uint8_t* bgr, size_t bytes, uint16_t* out, size_t count) {
  size_t whole = bytes / 3;
  if (whole > count) whole = count;
  for (size_t x = 0; x < whole; x++) out[x] = imageColorFromTrueColor(bgr[3 * x + 2], bgr[3 * x + 1], bgr[3 * x]);
  return whole;
}

bool tgaLoad(const char* path, int32_t w, int32_t h, Image565* image) {
  FILE* f = hostFileOpen(path, "rb");
  if (!f) {
    printf("Can't find file: %s", path ? path : "(null)");
    imageAlloc(w, h, image);
    return false;
  }

  uint8_t header[kTgaHeaderBytes] = {};
  size_t got = fread(header, 1, sizeof header, f);
  (void)got;  // a short header leaves its missing bytes 0
  image->width = header[12] | header[13] << 8;
  image->height = header[14] | header[15] << 8;

  uint16_t* block = imageAlloc(w, h, image);
  if (block && w > 0 && h > 0) {
    uint8_t* row = (uint8_t*)malloc((size_t)w * 3);
    // The file holds the bottom row first.
    for (int32_t y = h - 1; row && y >= 0; y--) {
      size_t bytes = fread(row, 1, (size_t)w * 3, f);
      convertRow(row, bytes, block + (size_t)y * (size_t)w, (size_t)w);
      if (bytes < (size_t)w * 3) break;  // early end: the rest stays black
    }
    free(row);
  }
  fclose(f);
  return true;
}

bool tgaLoadToScreen(const char* path, int32_t w, int32_t h) {
  FILE* f = hostFileOpen(path, "rb");
  if (!f) printf("Can't find file: %s\n", path ? path : "(null)");
  else fseek(f, kTgaHeaderBytes, SEEK_SET);

  GrLfbInfo_t info = {};
  info.size = sizeof info;
  FxBool locked = grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_ANY, FXFALSE, &info);
  uint16_t* lfb = locked ? (uint16_t*)info.lfbPtr : nullptr;

  if (w > 0 && h > 0) {
    // Columns past the layout's 1024 are read and dropped; rows past 480 are
    // not read at all.
    int32_t shownW = w < GLIDE_LFB_STRIDE ? w : GLIDE_LFB_STRIDE;
    int32_t shownH = h < kLfbRows ? h : kLfbRows;
    uint8_t* row = (uint8_t*)malloc((size_t)w * 3);
    uint16_t* pixels = (uint16_t*)calloc((size_t)w, sizeof(uint16_t));
    bool more = f != nullptr;
    for (int32_t y = 0; row && pixels && y < shownH; y++) {
      size_t whole = 0;
      if (more) {
        size_t bytes = fread(row, 1, (size_t)w * 3, f);
        whole = convertRow(row, bytes, pixels, (size_t)w);
        more = bytes == (size_t)w * 3;
      }
      // A missing file or an early end paints black.
      for (size_t x = whole; x < (size_t)w; x++) pixels[x] = 0;
      if (lfb)
        for (int32_t x = 0; x < shownW; x++) lfb[(size_t)y * GLIDE_LFB_STRIDE + x] = pixels[x];
    }
    free(pixels);
    free(row);
  }

  if (locked) grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  if (f) fclose(f);
  return f != nullptr;
}
