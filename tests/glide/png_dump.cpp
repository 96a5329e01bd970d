/*
 * Expands a 565 buffer of GLIDE_WIDTH by GLIDE_HEIGHT pixels to 8-bit RGB and hands it to libpng
 * row by row, reusing one row buffer.
 */
#include <png.h>

#include <cstdio>
#include <vector>

#include "glide_fixture.h"

bool writePng565(const char* path, const FxU16* pixels) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here; the partly written file stays on disk.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, GLIDE_WIDTH, GLIDE_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<unsigned char> row(GLIDE_WIDTH * 3);
  for (int y = 0; y < GLIDE_HEIGHT; y++) {
    for (int x = 0; x < GLIDE_WIDTH; x++) {
      const FxU16 p = pixels[y * GLIDE_WIDTH + x];
      // Each channel's top bits refill its low ones, so full scale stays full: red 31 gives 248 |
      // 7 = 255.
      row[3 * x] = (unsigned char)((p >> 11) << 3 | (p >> 13));
      row[3 * x + 1] = (unsigned char)(((p >> 5) & 63) << 2 | ((p >> 9) & 3));
      row[3 * x + 2] = (unsigned char)((p & 31) << 3 | ((p >> 2) & 7));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  return true;
}
