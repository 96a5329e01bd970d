/*
 * Streams a 16-bit picture into an RGB PNG through libpng, converting one row at a time so that
 * only a single row is buffered.
 */
#include "pngsave.h"

#include <png.h>

#include <cstdio>
#include <vector>

bool pngSave565(const char* path, const uint16_t* pixels, int width, int height, int stride) {
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng errors during the writing below jump back here, so they share this cleanup and return
  // false.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, (png_uint_32)width, (png_uint_32)height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> row((size_t)width * 3);
  for (int y = 0; y < height; y++) {
    const uint16_t* s = pixels + (size_t)y * stride;
    for (int x = 0; x < width; x++) {
      // 5 and 6 bits widened with their top bits repeated, so white stays 255.
      unsigned r = (s[x] >> 11) & 31, g = (s[x] >> 5) & 63, b = s[x] & 31;
      // Red 16 becomes 128 | 4 = 132; green 32 becomes 128 | 2 = 130.
      row[x * 3 + 0] = (png_byte)((r << 3) | (r >> 2));
      row[x * 3 + 1] = (png_byte)((g << 2) | (g >> 4));
      row[x * 3 + 2] = (png_byte)((b << 3) | (b >> 2));
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // fclose flushes what stdio still buffers, so a full disk may show only here.
  return fclose(f) == 0;
}
