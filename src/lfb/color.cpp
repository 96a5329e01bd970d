#include "image.h"

uint16_t imageColorFromPalette(uint8_t r, uint8_t g, uint8_t b) {
  return (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// 0.003921569 sits a hair above 1/255, so 255 lands exactly on 31 and 63 and
// every whole input truncates to the integer floor(v * 31 / 255).
static inline uint32_t trueColorField(uint8_t v, float top) {
  float scaled = (float)v * 0.003921569f;
  return (uint32_t)(scaled * top);
}

uint16_t imageColorFromTrueColor(uint8_t r, uint8_t g, uint8_t b) {
  return (uint16_t)(trueColorField(r, 31.0f) << 11 | trueColorField(g, 63.0f) << 5 | trueColorField(b, 31.0f));
}
