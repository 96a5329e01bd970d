// Spans: one covered run of pixels of a row, with the parameters at the
// centre of its first pixel and their steps per pixel.
#pragma once

#include "device.h"

struct GlideSpan {
  int y, x0, x1;  // pixels x0 .. x1-1 of row y, inside the clip window
  float p[kParCount];
  float dp[kParCount];
};

typedef void (*GlideSpanFn)(const GlideSpan* s);

// Every state, pixel by pixel through the general pipeline; the reference
// that the specialised spans are tested against.
void glideSpanGeneral(const GlideSpan* s);

// The routine for the current state: a specialised one when the state is one
// the show draws with, else the general one.
GlideSpanFn glideSpanSelect(void);

// Lets tests force the general routine for every span.
void glideSpanForceGeneral(bool on);

// Iterated colour: 0..255, NaN to 0, truncated.
inline int glideColourByte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return (int)v;
}
