// Blend, chroma-key and combine presets. Each only sets device state, which
// stays until something changes it: for the frame-buffer copies made through
// the pixel pipeline and for everything drawn afterwards.
#pragma once

#include <cstdint>

// New colour plus old colour scaled by the new pixel's alpha.
void blendAddAlpha(void);
// Pixels whose colour equals key are not written (the show keys out black).
void chromaKeyOn(uint32_t key);
// Cross-fade for frame-buffer copies: new = picture * level / 255 + old *
// (255 - level) / 255, with level held to 0-255.
void lfbSetTranslucency(int32_t level);
// Old colour multiplied by the new one (a darkening cover).
void blendMultiply(void);
// W-buffer compared greater-than, and texel colour scaled by the vertex colour.
void depthTextureDefaults(void);
