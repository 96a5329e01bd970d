// The one sprite primitive: a screen-aligned textured square.
#pragma once

#include <cstdint>

// Draws the currently selected texture over the square of half side `half`
// pixels centred on (x, y), at depth w (every corner gets oow = 1 / w). The
// square is cut to the clip rectangle first. Sets no render state: the caller
// has chosen the texture, the colour combine, the blend and the depth test.
// A square of no area (half <= 0) or at a depth with no reciprocal is skipped.
void spriteDraw(int32_t x, int32_t y, int32_t half, float w);
