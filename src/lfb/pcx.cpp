// 256-colour PCX pictures: the loader the show reads every picture with, and
// the writer the data generator makes them with.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "image.h"

static const int kPcxHeaderBytes = 128;
static const int kPcxPaletteBytes = 768;
static const int kPcxMaxRun = 63;  // a run byte is 0xC0 + count

// Pixel count of a w x h picture; non-positive sizes are empty.
static int64_t pictureCount(int32_t w, int32_t h) {
  if (w <= 0 || h <= 0) return 0;
  return (int64_t)w * h;
}

static void readPalette(FILE* f, uint16_t table[256]) {
  memset(table, 0, 256 * sizeof(uint16_t));
  if (fseek(f, 0, SEEK_END) != 0) return;
  long size = ftell(f);
  if (size < kPcxPaletteBytes) return;  // too short to hold one: all black
  if (fseek(f, size - kPcxPaletteBytes, SEEK_SET) != 0) return;
  uint8_t rgb[kPcxPaletteBytes];
  size_t got = fread(rgb, 1, sizeof rgb, f);
  for (size_t i = 0; i + 2 < got; i += 3) table[i / 3] = imageColorFromPalette(rgb[i], rgb[i + 1], rgb[i + 2]);
}

bool pcxLoad(const char* path, int32_t w, int32_t h, Image565* image) {
  int64_t count = pictureCount(w, h);
  // Twice the picture: the decoder stops only once the counter has passed the
  // last pixel, so the byte after the picture (the palette marker) and a run
  // crossing the end land here, out of sight.
  int64_t room = 2 * count;
  uint16_t* block = (uint16_t*)calloc((size_t)(room > 0 ? room : 1), sizeof(uint16_t));
  if (!block) room = 0;  // no memory for it: decode nothing

  FILE* f = hostFileOpen(path, "rb");
  if (!f) {
    printf("Can't find file: %s\n", path ? path : "(null)");
    image->pixels = block;
    return false;
  }

  uint16_t table[256];
  readPalette(f, table);
  fseek(f, kPcxHeaderBytes, SEEK_SET);

  // One stream of bytes for the whole picture: runs may cross row ends and
  // each row is w bytes. A run that would leave the block is cut at its end.
  int64_t n = 0;
  while (n <= count) {
    int v = getc(f);
    if (v == EOF) break;  // early end: the rest stays black
    if (v < 0xC0) {
      if (n < room) block[n] = table[v];
      n++;
      continue;
    }
    int run = v - 0xC0;
    int i = getc(f);
    if (i == EOF) break;
    int64_t end = n + run;
    uint16_t colour = table[i];
    for (int64_t k = n; k < end && k < room; k++) block[k] = colour;
    n = end;
  }

  image->pixels = block;
  fclose(f);
  return true;
}

static void put16(uint8_t* p, int v) {
  p[0] = (uint8_t)(v & 0xFF);
  p[1] = (uint8_t)((v >> 8) & 0xFF);
}

bool pcxSave(const char* path, int32_t w, int32_t h, const uint8_t* indexes, const uint8_t* palette768) {
  if (!path || !indexes || !palette768 || w <= 0 || h <= 0 || w > 0xFFFF || h > 0xFFFF) return false;
  FILE* f = fopen(path, "wb");
  if (!f) return false;

  uint8_t header[kPcxHeaderBytes] = {};
  header[0] = 0x0A;  // manufacturer
  header[1] = 5;     // version 3.0 with a 256-colour palette
  header[2] = 1;     // run-length encoding
  header[3] = 8;     // bits per pixel
  put16(header + 8, w - 1);  // xmax (xmin, ymin stay 0)
  put16(header + 10, h - 1);  // ymax
  put16(header + 12, 72);     // dots per inch
  put16(header + 14, 72);
  header[65] = 1;              // one plane
  put16(header + 66, w);       // bytes per line: no padding, the reader takes rows as w bytes
  put16(header + 68, 1);       // colour palette
  put16(header + 70, w);
  put16(header + 72, h);
  bool ok = fwrite(header, 1, sizeof header, f) == sizeof header;

  // Runs stay inside a scan line, as PCX readers expect; ours does not mind.
  uint8_t* line = (uint8_t*)malloc((size_t)w * 2);
  if (!line) ok = false;
  for (int32_t y = 0; ok && y < h; y++) {
    const uint8_t* row = indexes + (size_t)y * (size_t)w;
    size_t out = 0;
    int32_t x = 0;
    while (x < w) {
      uint8_t v = row[x];
      int32_t run = 1;
      while (x + run < w && run < kPcxMaxRun && row[x + run] == v) run++;
      if (run > 1 || v >= 0xC0) {
        line[out++] = (uint8_t)(0xC0 + run);
        line[out++] = v;
      } else {
        line[out++] = v;
      }
      x += run;
    }
    ok = fwrite(line, 1, out, f) == out;
  }
  free(line);

  if (ok) ok = fputc(12, f) != EOF;
  if (ok) ok = fwrite(palette768, 1, kPcxPaletteBytes, f) == (size_t)kPcxPaletteBytes;
  if (fclose(f) != 0) ok = false;
  return ok;
}
