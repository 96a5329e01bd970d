// Small helpers shared by the frame-buffer layer's tests: a scratch data tree
// and hand-made picture files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files.h"

// A fresh directory that hostFileOpen reads from, removed afterwards.
class DataDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/retrace-lfb-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    hostSetDataDir(dir_.c_str());
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
    hostSetDataDir(".");
  }
  // Writes bytes to name inside the data tree; returns the real path.
  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = dir_ + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (!f) return path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    return path;
  }
  std::string dir_;
};

// A PCX file around an encoded byte stream: 128 header bytes, the stream, the
// marker 12 and a palette where entry i is (i, 255 - i, i / 2).
inline std::vector<uint8_t> pcxBytes(const std::vector<uint8_t>& stream, bool marker = true) {
  std::vector<uint8_t> out(128, 0);
  out[0] = 0x0A;
  out[1] = 5;
  out[2] = 1;
  out[3] = 8;
  out.insert(out.end(), stream.begin(), stream.end());
  if (marker) out.push_back(12);
  for (int i = 0; i < 256; i++) {
    out.push_back((uint8_t)i);
    out.push_back((uint8_t)(255 - i));
    out.push_back((uint8_t)(i / 2));
  }
  return out;
}

// The colour pcxBytes' palette gives index i.
inline uint16_t pcxTestColour(int i) {
  return (uint16_t)(((i >> 3) << 11) | (((255 - i) >> 2) << 5) | ((i / 2) >> 3));
}

// An uncompressed 24-bit TGA file: 18-byte header recording hw x hh, then
// the given blue, green, red bytes.
inline std::vector<uint8_t> tgaBytes(int hw, int hh, const std::vector<uint8_t>& bgr) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;  // uncompressed true colour
  out[12] = (uint8_t)(hw & 0xFF);
  out[13] = (uint8_t)(hw >> 8);
  out[14] = (uint8_t)(hh & 0xFF);
  out[15] = (uint8_t)(hh >> 8);
  out[16] = 24;
  out.insert(out.end(), bgr.begin(), bgr.end());
  return out;
}
