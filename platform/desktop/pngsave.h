// PNG writing for screenshots, frame dumps and contact sheets (libpng).
#pragma once

#include <cstdint>

// An RGB565 pixel widened to 8 bits a component by repeating the top bits, so
// that white stays 255: how every picture of the show leaves the 16-bit world.
inline void pngWiden565(uint16_t p, uint8_t* r, uint8_t* g, uint8_t* b) {
  unsigned r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
  *r = (uint8_t)((r5 << 3) | (r5 >> 2));
  *g = (uint8_t)((g6 << 2) | (g6 >> 4));
  *b = (uint8_t)((b5 << 3) | (b5 >> 2));
}

// An RGB565 picture (rows of `stride` pixels) as an 8-bit RGB PNG; each
// component widened with its top bits repeated, so white stays 255.
bool pngSave565(const char* path, const uint16_t* pixels, int width, int height, int stride);
// 8-bit RGB rows of width * 3 bytes.
bool pngSaveRgb(const char* path, const uint8_t* rgb, int width, int height);
