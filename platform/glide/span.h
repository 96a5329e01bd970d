// Spans: one covered run of pixels of a row, with the parameters at the
// centre of its first pixel and their steps per pixel.
#pragma once

#include <cmath>

#include "device.h"

struct GlideSpan {
  const GlideDraw* d;  // the state it is drawn under
  int y, x0, x1;  // pixels x0 .. x1-1 of row y, inside the clip window
  float p[kParCount];
  float dp[kParCount];
};

// Every state, pixel by pixel through the general pipeline; the reference
// that the specialised spans are tested against.
void glideSpanGeneral(const GlideSpan* s);

// The routine for the live state: a specialised one when the state is one
// the show draws with, else the general one.
GlideSpanFn glideSpanSelect(void);

// Lets tests force the general routine for every span.
void glideSpanForceGeneral(bool on);

// Iterated colour: 0..255, NaN to 0, truncated. Written as selects so that
// loops over it vectorise.
inline int glideColourByte(float v) {
  v = v > 0.0f ? v : 0.0f;
  v = v < 255.0f ? v : 255.0f;
  return (int)v;
}

// Texel coordinate in 1/16 texel, kept where the integer maths cannot
// overflow; NaN becomes 0.
inline int glideTexFixed(float v) {
  v = v == v ? v : 0.0f;
  v = v > -1048576.0f ? v : -1048576.0f;
  v = v < 1048576.0f ? v : 1048576.0f;
  const float f = v * 16.0f;
  const int i = (int)f;                 // toward zero, then down for negatives
  return i - (f < (float)i ? 1 : 0);
}

// Bilinear mix of four ARGB texels with 4-bit fractions: weights in 1/256.
// Two components per multiply; no lane can carry into the next (255 * 256 < 65536).
inline FxU32 glideLerpTexels(FxU32 t00, FxU32 t10, FxU32 t01, FxU32 t11, int fu, int fv) {
  const FxU32 w00 = (FxU32)((16 - fu) * (16 - fv)), w10 = (FxU32)(fu * (16 - fv)), w01 = (FxU32)((16 - fu) * fv),
              w11 = (FxU32)(fu * fv);
  const FxU32 m = 0x00FF00FFu;
  const FxU32 rb = ((t00 & m) * w00 + (t10 & m) * w10 + (t01 & m) * w01 + (t11 & m) * w11) >> 8 & m;
  const FxU32 ag = (((t00 >> 8) & m) * w00 + ((t10 >> 8) & m) * w10 + ((t01 >> 8) & m) * w01 +
                    ((t11 >> 8) & m) * w11) >> 8 & m;
  return rb | ag << 8;
}
