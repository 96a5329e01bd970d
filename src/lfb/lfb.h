// Copies into the locked frame buffer. The destination is RGB565 in rows of
// 1024 pixels (the layout the lock hands out, whatever stride it reports), of
// which the first 640 of the first 480 rows are on screen. The copies move
// 32-bit pairs of neighbouring pixels, the left one in the low half, so a
// picture's width is even and an odd x rounds down to the even column.
//
// The caller locks and unlocks around the copies (lfbPutPixel locks itself).
// Whatever part of a rectangle falls outside the 1024 x 480 layout is cut;
// a null destination (a failed lock) writes nothing.
#pragma once

#include <cstdint>

#define LFB_STRIDE 1024  // pixels per frame-buffer row
#define LFB_ROWS 480     // rows of the frame-buffer layout
#define LFB_PAIRS 512    // pixel pairs per frame-buffer row

// Copies a w x h picture (rows packed) to (x, y). Each row takes the next
// (x + w) / 2 - x / 2 pairs of the source.
void lfbBlit(uint16_t x, uint16_t y, int32_t w, int32_t h, const uint16_t* src, void* dst);

// As lfbBlit, but a pair is written only where ref, a buffer in frame-buffer
// layout, holds the same pair at that position.
void lfbBlitWhereEqual(uint16_t x, uint16_t y, int32_t w, int32_t h, const uint16_t* src, void* dst,
                       const void* ref);

// Fills the pairs lfbBlit would write with one RGB565 colour (the low 16 bits).
void lfbFill(uint16_t x, uint16_t y, int32_t w, int32_t h, uint32_t colour, void* dst);

// Copies pairs x0 / 2 .. x1 / 2 - 1 of rows y0 .. y1 - 1 from src to dst, both
// in frame-buffer layout, with the red bits cleared. Sets the frame buffer's
// constant alpha to 0 first and leaves it so.
void lfbCopyMasked(int32_t x0, int32_t y0, int32_t x1, int32_t y1, void* dst, const void* src);

// Writes one pixel of the back buffer, components 0-255, around its own lock
// with the pixel pipeline off. A pixel outside the layout is not written;
// components are held to 0-255.
void lfbPutPixel(int32_t x, int32_t y, float r, float g, float b);
