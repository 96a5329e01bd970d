/*
 * Allocates zeroed pixel blocks and frees them; imageAlloc overwrites the old pointer, so free a
 * reused picture first.
 */
#include <cstdlib>

#include "image.h"

uint16_t* imageAlloc(int32_t w, int32_t h, Image565* image) {
  size_t count = (w > 0 && h > 0) ? (size_t)w * (size_t)h : 1;
  uint16_t* block = (uint16_t*)calloc(count, sizeof(uint16_t));
  image->pixels = block;
  return block;
}

void imageFree(Image565* image) {
  free(image->pixels);
  image->pixels = nullptr;
}
