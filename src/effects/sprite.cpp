#include "sprite.h"

#include <cmath>

#include "glide.h"
#include "mesh.h"

void spriteDraw(int32_t x, int32_t y, int32_t half, float w) {
  // No area: the clipper's texture step would divide by the zero width.
  if (half <= 0) return;
  float oow = 1.0f / w;
  if (oow == 0.0f || !std::isfinite(oow)) return;  // w of 0, infinity or NaN
  float e = 255.0f * oow;  // s/w and t/w at the far edges: the texture spans the square once

  // Edges in whole pixels; 64-bit so that far-off centres cannot overflow.
  float left = (float)((int64_t)x - half);
  float right = (float)((int64_t)x + half);
  float top = (float)((int64_t)y - half);
  float bottom = (float)((int64_t)y + half);

  // The sprite's colour combine reads neither the vertex colour nor the
  // second texture pair; they are zeroed all the same.
  ScreenVertex a = {left, top, oow, 0, 0, 0, 0, 0, 0, 0};
  ScreenVertex b = {right, top, oow, 0, 0, 0, e, 0, 0, 0};
  ScreenVertex c = {left, bottom, oow, 0, 0, 0, 0, e, 0, 0};
  ScreenVertex d = {right, bottom, oow, 0, 0, 0, e, e, 0, 0};
  if (!clipQuad(&a, &b, &c, &d, oow)) return;
  grDrawTriangle(&a, &b, &d);
  grDrawTriangle(&a, &d, &c);
}
