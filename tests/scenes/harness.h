// Test bench for the scenes: a scripted music clock, a recorder of every swap
// and draw, and a fresh display for each test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "glide.h"
#include "midas.h"

// The clock answers polls from a list of (pattern, row, polls) steps: each
// step is reported for its number of polls, the last one for ever after.
struct ClockStep {
  uint32_t pattern;
  uint32_t row;
  int polls;
};

struct SwapRecord {
  int scene;
  int phase;
  int polls;                 // polls made before this swap
  uint32_t pattern, row;     // gMusicStatus at the swap
  int triangles, lines;      // drawn since the previous swap
  GlideState state;          // device state at the swap
  float cameraZ;
};

struct SceneBench {
  std::vector<ClockStep> script;
  int step = 0;
  int stepPolls = 0;
  int polls = 0;
  int triangles = 0, lines = 0;
  std::vector<SwapRecord> swaps;
  // Draws since the last swap, kept for tests that look at vertices.
  std::vector<std::vector<float>> triangleXs;  // x of each vertex of each triangle
  std::vector<std::vector<float>> triangleYs;  // y of each vertex of each triangle
  std::vector<float> triangleOow;              // oow of the first vertex of each triangle
  std::vector<std::vector<float>> frameXs;     // per swap: all triangle vertex xs
  std::vector<std::vector<float>> frameYs;     // per swap: all triangle vertex ys
  std::vector<std::vector<float>> frameOow;
  bool keepVertices = false;
  // Optional: the front buffer at chosen swaps (scene index counted from 0), at
// the device's frame size.
  std::vector<int> grabAt;
  std::vector<std::vector<uint16_t>> grabs;
};

// Opens a fresh display, empties the texture table and points file lookups at
// the generated data. start is what the previous scene left in gMusicStatus.
void benchBegin(SceneBench* bench, uint32_t startPattern, uint32_t startRow,
                std::vector<ClockStep> script);
void benchEnd(SceneBench* bench);

// Number of swaps recorded with the given phase.
int benchFramesIn(const SceneBench* bench, int phase);

// True when the data the build generates is there.
bool benchHaveData(void);

// Dumps an RGB565 picture (rows of 640) as a PNG, for looking at.
bool benchWritePng(const std::string& path, const uint16_t* pixels, int width, int height);
bool benchWriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height);
// Reads an 8-bit RGB PNG into rgb (width * height * 3).
bool benchReadPng(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height);
// A frame at render scale `scale` (640x480 times it, RGB565) to a 160x120 RGB
// picture, each output pixel the mean of its 4 x 4 screen pixels.
std::vector<uint8_t> benchDownscale(const uint16_t* pixels, int scale = 1);
