/*
 * Writes 8-bit RGB rows to a PNG through libpng; RGB565 pictures are first widened into a packed
 * buffer and then take the same path, so both report failure as false.
 */
#include "pngsave.h"

#include <png.h>

#include <cstdio>
#include <vector>

bool pngSaveRgb(const char* path, const uint8_t* rgb, int width, int height) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back here, where setjmp then returns nonzero: one branch
  // cleans up after a failed set-up and after any later png call.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  // Frame dumps are written by the thousand: quick compression is enough.
  png_set_compression_level(png, 3);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; y++) png_write_row(png, rgb + (size_t)y * width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may reach the disk only at the close, so its result counts too.
  return fclose(f) == 0;
}

bool pngSave565(const char* path, const uint16_t* pixels, int width, int height, int stride) {
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  uint8_t* out = rgb.data();
  for (int y = 0; y < height; y++) {
    const uint16_t* s = pixels + (size_t)y * stride;
    for (int x = 0; x < width; x++, out += 3) pngWiden565(s[x], &out[0], &out[1], &out[2]);
  }
  return pngSaveRgb(path, rgb.data(), width, height);
}
