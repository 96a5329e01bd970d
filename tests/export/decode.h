// Reading exported files back with FFmpeg's decoders, and PNG frames with
// libpng, for the export tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

struct Decoded {
  int videoCodec = 0, audioCodec = 0;
  AVRational frameRate{0, 1};
  int width = 0, height = 0;
  int64_t audioSamples = 0;
  std::vector<std::vector<uint8_t>> frames;  // RGB24 at the encoded size
  std::vector<uint8_t> audioBytes;           // decoded samples as the decoder gave them
};

// Decodes every frame and sample of a file; gtest failures on errors.
void decodeFile(const std::string& path, Decoded* d);

// An 8-bit RGB PNG into rgb (width*height*3); false when it cannot be read.
bool readPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height);
