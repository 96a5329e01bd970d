/*
 * Collects shrunken copies of the show's frames at intervals of show time and lays them out as one
 * labelled PNG. contactBegin empties the list and caches the frame's sizes, which contactTick
 * relies on to step through the pixels, so it must run first and the frame size must then stay the
 * same. Each tick that is due adds a thumbnail to the shared list; contactWrite only reads that
 * list, and contactEnd drops it.
 */
#include "contact.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host.h"
#include "pngsave.h"

// Thumbnails are a quarter of the frame each way: 160x120 at render scale 1.
#define LABEL_H 12
#define SHEET_COLUMNS 6
#define SHEET_GAP 4

struct Thumb {
  std::vector<uint8_t> rgb;  // gThumbW x gThumbH, 3 bytes a pixel
  char label[32];
};

static std::vector<Thumb> gThumbs;  // in show order
static int gThumbW = 160, gThumbH = 120;  // a quarter of the frame size at contactBegin
static int gFrameW = 640;                 // the frames' row length
static double gInterval = 5.0;      // seconds between thumbnails
static double gNextAt = 0.0;        // show time of the next thumbnail

// 5x7 glyphs for the labels, one byte a row, bit 4 leftmost.
struct Glyph {
  char c;
  uint8_t rows[7];
};
static const Glyph kGlyphs[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},     {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},    {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},      {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {':', {0, 12, 12, 0, 12, 12, 0}},   {'.', {0, 0, 0, 0, 0, 12, 12}},
    {'S', {15, 16, 16, 14, 1, 1, 30}},   {'C', {14, 17, 16, 16, 16, 17, 14}}, {'E', {31, 16, 16, 30, 16, 16, 31}},
    {'N', {17, 25, 21, 19, 17, 17, 17}}, {' ', {0, 0, 0, 0, 0, 0, 0}},
};

static const uint8_t* contactGlyph(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c) return g.rows;
  // A character without a glyph is drawn as the last entry, so the space must stay last in the
  // table.
  return kGlyphs[sizeof kGlyphs / sizeof kGlyphs[0] - 1].rows;
}

void contactBegin(double interval) {
  gThumbs.clear();
  gFrameW = hostFrameWidth();
  gThumbW = hostFrameWidth() / 4;
  gThumbH = hostFrameHeight() / 4;
  gInterval = interval > 0 ? interval : 5.0;
  gNextAt = 0.0;
}

void contactTick(const uint16_t* front, int scene, double showSeconds) {
  // The small tolerance lets a tick count as due when rounding leaves its time just short of the
  // mark.
  if (showSeconds + 1e-9 < gNextAt) return;
  // Stepping from the due time, not from this tick's, keeps lateness from adding up: with 5 s, a
  // tick at 5.01 still leaves 10 as the next mark.
  gNextAt += gInterval;
  Thumb t;
  t.rgb.resize((size_t)gThumbW * gThumbH * 3);
  // Box-average each 4x4 block of the frame into one thumbnail pixel.
  for (int y = 0; y < gThumbH; y++) {
    for (int x = 0; x < gThumbW; x++) {
      int r = 0, g = 0, b = 0;
      for (int j = 0; j < 4; j++) {
        const uint16_t* row = front + (size_t)(y * 4 + j) * gFrameW + x * 4;
        for (int i = 0; i < 4; i++) {
          uint8_t pr, pg, pb;
          pngWiden565(row[i], &pr, &pg, &pb);
          r += pr;
          g += pg;
          b += pb;
        }
      }
      uint8_t* out = t.rgb.data() + ((size_t)y * gThumbW + x) * 3;
      // Sixteen pixels of at most 255 sum to 4080, so the average fits a byte.
      out[0] = (uint8_t)(r / 16);
      out[1] = (uint8_t)(g / 16);
      out[2] = (uint8_t)(b / 16);
    }
  }
  int minutes = (int)(showSeconds / 60);
  double seconds = showSeconds - minutes * 60;
  // 65.5 s in scene 2 gives "1:05.5 SCENE 2"; new wording here needs its letters in kGlyphs.
  snprintf(t.label, sizeof t.label, "%d:%04.1f SCENE %d", minutes, seconds, scene);
  gThumbs.push_back(t);
}

bool contactWrite(const char* path) {
  if (gThumbs.empty()) return false;
  int count = (int)gThumbs.size();
  int columns = count < SHEET_COLUMNS ? count : SHEET_COLUMNS;
  // Rounds up so that a part-filled row counts: 14 thumbnails in 6 columns give 19 / 6 = 3 rows.
  // The empty list, refused above, would divide by zero here.
  int rows = (count + columns - 1) / columns;
  int cellW = gThumbW + SHEET_GAP, cellH = gThumbH + LABEL_H + SHEET_GAP;
  int width = columns * cellW + SHEET_GAP, height = rows * cellH + SHEET_GAP;
  std::vector<uint8_t> sheet((size_t)width * height * 3, 24);
  for (int n = 0; n < count; n++) {
    int ox = SHEET_GAP + (n % columns) * cellW, oy = SHEET_GAP + (n / columns) * cellH;
    for (int y = 0; y < gThumbH; y++)
      memcpy(&sheet[((size_t)(oy + y) * width + ox) * 3], gThumbs[n].rgb.data() + (size_t)y * gThumbW * 3,
             (size_t)gThumbW * 3);
    // The text starts 3 pixels below the picture and is 7 high, which fits LABEL_H; each character
    // takes 5 columns and a blank one. Pixels past the sheet's right edge are dropped, as they
    // would land in the next row.
    int lx = ox + 2, ly = oy + gThumbH + 3;
    for (const char* c = gThumbs[n].label; *c; c++, lx += 6) {
      const uint8_t* glyph = contactGlyph(*c);
      for (int y = 0; y < 7; y++)
        for (int x = 0; x < 5; x++)
          if (glyph[y] & (16 >> x) && lx + x < width) {
            uint8_t* p = &sheet[((size_t)(ly + y) * width + lx + x) * 3];
            p[0] = p[1] = p[2] = 230;
          }
    }
  }
  return pngSaveRgb(path, sheet.data(), width, height);
}

void contactEnd(void) { gThumbs.clear(); }
