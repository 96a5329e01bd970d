// Pictures in main memory: RGB565 blocks, their loaders and the PCX writer.
#pragma once

#include <cstdint>

// One picture. Rows run top to bottom, each exactly width pixels, no padding;
// pixel (x, y) is element y * width + x. Red in bits 15-11, green 10-5, blue 4-0.
// Only tgaLoad records width and height; every other call takes the sizes as
// arguments and sets pixels alone.
struct Image565 {
  int32_t width;
  int32_t height;
  uint16_t* pixels;  // heap block (calloc); the holder releases it with free()
};

// Palette entry of a PCX file: the top 5, 6 and 5 bits of the components.
uint16_t imageColorFromPalette(uint8_t r, uint8_t g, uint8_t b);
// True-colour pixel of a TGA file: each component scaled by 31/255 or 63/255
// through a single-precision 1/255, truncated.
uint16_t imageColorFromTrueColor(uint8_t r, uint8_t g, uint8_t b);

// A black w x h picture; stores the block in image->pixels and returns it.
// Non-positive sizes give an empty picture (a block of one pixel).
uint16_t* imageAlloc(int32_t w, int32_t h, Image565* image);

// Reads a 256-colour run-length PCX file (palette at the end) as a w x h
// picture. The block has room for 2 * w * h pixels: the decoder runs one
// pixel past the picture and lets a run that crosses its end finish there.
// A missing file prints one line naming it and leaves a black picture; a file
// that ends early leaves the rest black. False when the file was missing.
bool pcxLoad(const char* path, int32_t w, int32_t h, Image565* image);

// Reads an uncompressed 24-bit TGA file (18-byte header, bottom row first) as
// a w x h picture and records the header's width and height. A missing file
// prints "Can't find file: %s" and leaves a black w x h picture.
bool tgaLoad(const char* path, int32_t w, int32_t h, Image565* image);

// Writes a w x h TGA file into the back buffer at the top-left corner, the
// file's first row on screen row 0, bypassing the pixel pipeline. Whatever
// lies outside the 1024 x 480 frame-buffer layout is read and dropped. A
// missing file prints a line naming it and paints the rectangle black.
bool tgaLoadToScreen(const char* path, int32_t w, int32_t h);

// Releases image->pixels and clears the pointer.
void imageFree(Image565* image);

// Writes a 256-colour PCX file that pcxLoad reads back: 128-byte header,
// run-length scan lines of exactly w bytes without padding, then the marker 12
// and 768 bytes of RGB palette. path is a real filesystem path. False on error.
bool pcxSave(const char* path, int32_t w, int32_t h, const uint8_t* indexes, const uint8_t* palette768);
