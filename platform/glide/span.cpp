// The span routines.
#include <cmath>

#include "span.h"

namespace {
bool gForceGeneral;  // tests: every span through the general routine
}

void glideSpanForceGeneral(bool on) { gForceGeneral = on; }

void glideSpanGeneral(const GlideSpan* s) {
  const GlideState* st = &gGlide.st;
  const GlideTexture* tex = gGlide.needTexture ? glideTextureCurrent() : nullptr;
  const bool zbuf = st->depthMode == GR_DEPTHBUFFER_ZBUFFER || st->depthMode == GR_DEPTHBUFFER_ZBUFFER_COMPARE_TO_BIAS;
  for (int x = s->x0; x < s->x1; x++) {
    const float k = (float)(x - s->x0);
    float p[kParCount];
    for (int i = 0; i < kParCount; i++) p[i] = s->p[i] + s->dp[i] * k;
    GlideFragment f;
    f.r = glideColourByte(p[kParR]);
    f.g = glideColourByte(p[kParG]);
    f.b = glideColourByte(p[kParB]);
    f.a = glideColourByte(p[kParA]);
    if (zbuf) {
      const float z = p[kParZ];
      f.depth = !(z > 0.0f) ? 0u : z >= 65535.0f ? 65535u : (FxU32)z;
    } else {
      f.depth = glideDepthFromOow(p[kParOow]);
    }
    if (tex) {
      const float w = 1.0f / p[kParOow];  // perspective: s = sow / oow
      f.texel = glideSampleGeneral(tex, p[kParSow] * w, p[kParTow] * w);
    } else {
      f.texel = 0;
    }
    glidePixelGeneral(x, s->y, &f);
  }
}

GlideSpanFn glideSpanSelect(void) {
  if (gForceGeneral) return glideSpanGeneral;
  return glideSpanGeneral;
}
