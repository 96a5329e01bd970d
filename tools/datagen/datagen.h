// The data generator: pictures, meshes and textures of the show, written into
// one data tree. Everything is computed here; the only outside input is a
// Debian font for the lettering.
#pragma once

#include <cstdint>

#include "vec.h"

// A true-colour picture being made: linear-ish RGB floats, 0..1, rows top to bottom.
struct Picture {
  int width;
  int height;
  Vec3* rgb;
};

bool pictureAlloc(Picture* pic, int width, int height);
void pictureFree(Picture* pic);

// Fills every pixel with shade(x, y), x and y in pixels. samples 1: the
// pixel's centre; more: a 4-sample rotated grid wherever the centre differs
// from a neighbour's. Rows are spread over threads; each pixel depends only on
// the shader and the first pass, so the result is the same whatever the
// thread count.
typedef Vec3 (*PixelShader)(float x, float y, const void* user);
void pictureRender(Picture* pic, PixelShader shade, const void* user, int samples);

// Filmic-ish tone curve and gamma so that the renders keep their highlights.
void pictureToneMap(Picture* pic, float exposure);

// Where the generated files go, and whether PNG previews are wanted.
struct Output {
  const char* root;     // the data tree
  const char* preview;  // directory for PNG previews, or null
};

// Quantises to 256 colours with dithering and writes Graphics/<name>.pcx.
// keyed: black is the chroma key. Pixels that are exactly black stay palette
// black; every other pixel gets a colour that is not black in RGB565.
bool pictureSavePcx(const Output* out, const char* name, const Picture* pic, bool keyed);

// 8-bit RGB preview (libpng).
bool pngSave(const char* path, const uint8_t* rgb, int width, int height);

// Noise: a lattice hash, value noise and fractal sums, all deterministic.
float noiseHash(int x, int y, int z, int seed);
float noise3(Vec3 p, int seed);  // smooth value noise, -1..1
float fbm3(Vec3 p, int octaves, int seed);
float noise2(float x, float y, int seed);
float fbm2(float x, float y, int octaves, int seed);

// The pieces of the data tree; each returns false on a write error.
bool makeLettering(const Output* out, const char* fontDir);
bool makeLandscapes(const Output* out);
bool makeCreatures(const Output* out);
bool makeAbstracts(const Output* out);
bool makeMeshes(const Output* out);
bool makeTextures(const Output* out);

// Sizes and placement the meshes are built for (model units).
#define KNOT_SCALE 55.0f        // trefoil core radius 1 -> 55 units
#define BALL_RADIUS 8.0f        // bal.d3o, drawn at scale 4
#define STAR_TIP_RADIUS 80.0f   // star.d3o tips
#define STAR_POS_Z (-90.0f)     // star.d3o stored position: 100 units before the scene's camera
#define FLOWER_RADIUS 3.2f      // flower.d3o petal tips, drawn at scale 60 and 10
#define BOLLET_RADIUS 8.0f      // bollet.d3o, drawn at scale 10
#define BOLLET_POS_Z 60.0f      // bollet.d3o stored position
