// Scroll text: capital letters moving right to left through a 640 x 32 strip,
// taken from a font picture of 26 glyphs of 32 x 32 (A to Z side by side,
// 832 pixels wide). Each scroller keeps its place in two global arrays.
#pragma once

#include <cstdint>

#define SCROLL_STRIP_WIDTH 640
#define SCROLL_STRIP_HEIGHT 32
#define SCROLL_GLYPH 32            // glyph side in pixels
#define SCROLL_FONT_WIDTH 832      // 26 glyphs
#define SCROLL_SCROLLERS 16

// Columns of the current character brought in so far (0-31), per scroller.
extern int32_t gScrollPixel[SCROLL_SCROLLERS];
// Index of the current character in the scroller's text, per scroller.
extern int32_t gScrollChar[SCROLL_SCROLLERS];

// Shifts the strip left by speed pixels and brings in the next speed columns
// of scroller n's text at the right edge. speed must divide 32 and n lie in
// 0-15, otherwise nothing happens. A character other than A-Z draws as a
// space (black). A stored position past the end of text starts it over.
void scrollTextStep(const char* text, int32_t speed, uint16_t* strip, const uint16_t* font, int32_t n);
