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

// A file that is there but cannot be opened as one (a directory, a FIFO, far
// too large) is named with the reason; a missing one gets the fixed message.
static void tgaReportUnopened(const char* path, const char* missingEnd) {
  if (hostFileProblem())
    printf("Can't use file: %s: %s\n", path, hostFileProblem());
  else
    printf("Can't find file: %s%s", path ? path : "(null)", missingEnd);
}

// What is wrong with a header that the decoder passes over all the same.
static const char* tgaHeaderProblem(const uint8_t* header, size_t got) {
  if (got == 0) return "the file is empty";
  if (got < (size_t)kTgaHeaderBytes) return "too short for a TGA header";
  if (header[2] != 2 || header[16] != 24) return "not an uncompressed 24-bit TGA picture (its header says otherwise)";
  if (header[0] != 0 || header[1] != 0) return "it has an image ID or a colour map, which are read as pixels";
  return nullptr;
}

bool tgaLoad(const char* path, int32_t w, int32_t h, Image565* image) {
  FILE* f = hostFileOpen(path, "rb");
  if (!f) {
    tgaReportUnopened(path, "");
    imageAlloc(w, h, image);
    return false;
  }

  uint8_t header[kTgaHeaderBytes] = {};
  size_t got = fread(header, 1, sizeof header, f);  // a short header leaves its missing bytes 0
  const char* problem = tgaHeaderProblem(header, got);
  image->width = header[12] | header[13] << 8;
  image->height = header[14] | header[15] << 8;

  uint16_t* block = imageAlloc(w, h, image);
  if (block && w > 0 && h > 0) {
    uint8_t* row = (uint8_t*)malloc((size_t)w * 3);
    // The file holds the bottom row first.
    for (int32_t y = h - 1; row && y >= 0; y--) {
      size_t bytes = fread(row, 1, (size_t)w * 3, f);
      convertRow(row, bytes, block + (size_t)y * (size_t)w, (size_t)w);
      if (bytes < (size_t)w * 3) {  // early end: the rest stays black
        if (!problem) problem = "it ends before the picture is complete";
        break;
      }
    }
    free(row);
  }
  if (problem) printf("Damaged file: %s: %s\n", path, problem);
  fclose(f);
  return true;
}

bool tgaLoadToScreen(const char* path, int32_t w, int32_t h) {
  FILE* f = hostFileOpen(path, "rb");
  if (!f) tgaReportUnopened(path, "\n");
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
    if (f && !more) printf("Damaged file: %s: it ends before the picture is complete\n", path);
  }

  if (locked) grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
  if (f) fclose(f);
  return f != nullptr;
}
