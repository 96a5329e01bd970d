#include <cstring>

#include "scroll.h"

int32_t gScrollPixel[SCROLL_SCROLLERS];
int32_t gScrollChar[SCROLL_SCROLLERS];

void scrollTextStep(const char* text, int32_t speed, uint16_t* strip, const uint16_t* font, int32_t n) {
  if (n < 0 || n >= SCROLL_SCROLLERS) return;
  // Only divisors of the glyph width keep the wrap on a glyph boundary.
  if (speed < 1 || speed > SCROLL_GLYPH || SCROLL_GLYPH % speed != 0) return;
  if (!text || !strip || !font) return;

  int32_t length = (int32_t)strlen(text);
  gScrollPixel[n] += speed;
  if (gScrollPixel[n] >= SCROLL_GLYPH) {
    gScrollPixel[n] = 0;
    gScrollChar[n]++;
    if (gScrollChar[n] >= length) gScrollChar[n] = 0;  // start over, no gap for the zero
  }
  // Another, shorter text on the same scroller, or a stray pixel count left
  // by a caller: start over rather than read past the glyph or the text.
  if (gScrollChar[n] < 0 || gScrollChar[n] >= length) gScrollChar[n] = 0;
  if (gScrollPixel[n] < 0 || gScrollPixel[n] > SCROLL_GLYPH - speed) gScrollPixel[n] = 0;

  int32_t p = gScrollPixel[n];
  char ch = text[gScrollChar[n]];
  bool blank = ch < 'A' || ch > 'Z';  // the space, the empty text and any stray byte
  int32_t glyphColumn = blank ? 0 : SCROLL_GLYPH * (ch - 'A') + p;

  int32_t keep = SCROLL_STRIP_WIDTH - speed;
  for (int32_t row = 0; row < SCROLL_STRIP_HEIGHT; row++) {
    uint16_t* line = strip + row * SCROLL_STRIP_WIDTH;
    memmove(line, line + speed, (size_t)keep * sizeof(uint16_t));
    if (blank) memset(line + keep, 0, (size_t)speed * sizeof(uint16_t));
    else memcpy(line + keep, font + row * SCROLL_FONT_WIDTH + glyphColumn, (size_t)speed * sizeof(uint16_t));
  }
}
