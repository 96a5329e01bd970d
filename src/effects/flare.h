// The lens flare: eight additive sprites strung along the line from a light
// on the screen through a second screen point.
#pragma once

#include <cstdint>

#include "texture.h"

// The caller sets the constant colour that every flare texture is multiplied
// by; the depth test, colour combine and blend are set here and restored to
// the show's defaults afterwards.
void lensFlareDraw(TextureSlot* t1, TextureSlot* t2, TextureSlot* t3, TextureSlot* t4, int32_t lightX,
                   int32_t lightY, float w, int32_t toX, int32_t toY);
