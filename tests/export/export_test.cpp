// The exporter against FFmpeg's own decoders: stream types, frame rate,
// frame and sample counts, and pictures equal to what was handed in
// (bit-exact for the lossless choice, close for H.264).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "decode.h"
#include "export.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

std::string tempPath(const char* name) {
  return std::string(testing::TempDir()) + "/" + std::to_string(getpid()) + "-" + name;
}

// A picture with hard edges, single-pixel detail and a moving bar, so that
// a dropped, doubled or shifted frame shows.
void makeFrame(int n, std::vector<uint16_t>* out) {
  out->assign(640 * 480, 0);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      uint16_t r = (uint16_t)((x * 31 / 639) & 31), g = (uint16_t)((y * 63 / 479) & 63), b = (uint16_t)((x ^ y) & 31);
      (*out)[y * 640 + x] = (uint16_t)(r << 11 | g << 5 | b);
    }
  for (int y = 100; y < 380; y++)
    for (int x = 0; x < 40; x++) (*out)[y * 640 + (n * 8 + x) % 640] = 0xFFFF;
}

void makeAudio(int n, std::vector<int16_t>* out) {
  out->resize(EXPORT_SAMPLES_PER_TICK * 2);
  for (int i = 0; i < EXPORT_SAMPLES_PER_TICK; i++) {
    double t = (n * EXPORT_SAMPLES_PER_TICK + i) / 48000.0;
    (*out)[2 * i] = (int16_t)(8000 * sin(2 * M_PI * 440 * t));
    (*out)[2 * i + 1] = (int16_t)(8000 * sin(2 * M_PI * 660 * t));
  }
}

void exportTicks(const ExportOptions& options, int ticks) {
  char err[512] = "";
  ASSERT_TRUE(exportOpen(&options, err, sizeof err)) << err;
  std::vector<uint16_t> picture;
  std::vector<int16_t> audio;
  for (int n = 0; n < ticks; n++) {
    makeFrame(n, &picture);
    makeAudio(n, &audio);
    ASSERT_TRUE(exportTick(picture.data(), audio.data(), EXPORT_SAMPLES_PER_TICK, 1, n / 60.0));
  }
  exportClose();
}

// Widened the way the exporter widens 565 for its picture.
void expectedRgb(const std::vector<uint16_t>& p, int scale, int x, int y, uint8_t out[3]) {
  uint16_t v = p[(y / scale) * 640 + x / scale];
  out[0] = (uint8_t)(((v >> 11) << 3) | (v >> 13));
  out[1] = (uint8_t)((((v >> 5) & 63) << 2) | ((v >> 9) & 3));
  out[2] = (uint8_t)(((v & 31) << 3) | ((v >> 2) & 7));
}

// Every decoded frame equals the picture handed in for it, bit for bit.
void expectExactFrames(const Decoded& d, size_t count, const char* what) {
  ASSERT_EQ(d.frames.size(), count) << what;
  std::vector<uint16_t> picture;
  for (size_t n = 0; n < count; n++) {
    makeFrame((int)n, &picture);
    int mismatches = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        uint8_t want[3];
        expectedRgb(picture, 1, x, y, want);
        const uint8_t* got = &d.frames[n][(y * 640 + x) * 3];
        mismatches += got[0] != want[0] || got[1] != want[1] || got[2] != want[2];
      }
    EXPECT_EQ(mismatches, 0) << what << ", frame " << n;
  }
}

// One encoder, and three taking quarter-second pieces in turn: the file is
// the same sequence either way, the last piece cut short included.
TEST(Export, LosslessFileHoldsEveryFrameAndSampleExactly) {
  for (int lanes : {1, 3}) {
    std::string path = tempPath("clip.mkv");
    ExportOptions o{};
    o.videoPath = path.c_str();
    o.scale = 1;
    o.lossless = true;
    o.lanes = lanes;
    exportTicks(o, 50);
    Decoded d;
    decodeFile(path, &d);
    std::string what = std::to_string(lanes) + " lanes";
    EXPECT_EQ(d.videoCodec, AV_CODEC_ID_FFV1);
    EXPECT_EQ(d.audioCodec, AV_CODEC_ID_FLAC);
    EXPECT_EQ(d.frameRate.num, 60 * d.frameRate.den);
    EXPECT_EQ(d.audioSamples, 50 * EXPORT_SAMPLES_PER_TICK) << what;
    expectExactFrames(d, 50, what.c_str());
    unlink(path.c_str());
  }
}

// A user's stop with three lanes at work: the file holds exactly the frames
// the message names, each the right one, and nothing after them.
TEST(Export, StopAtOnceKeepsAnOrderedPrefix) {
  std::string path = tempPath("stop.mkv");
  ExportOptions o{};
  o.videoPath = path.c_str();
  o.scale = 1;
  o.lossless = true;
  o.lanes = 3;
  char err[512] = "";
  ASSERT_TRUE(exportOpen(&o, err, sizeof err)) << err;
  std::vector<uint16_t> picture;
  std::vector<int16_t> audio;
  for (int n = 0; n < 100; n++) {
    makeFrame(n, &picture);
    makeAudio(n, &audio);
    ASSERT_TRUE(exportTick(picture.data(), audio.data(), EXPORT_SAMPLES_PER_TICK, 1, n / 60.0));
  }
  // Time for the lanes to get well into their pieces (a fraction of this on
  // any machine), so that the file holds pieces of each.
  usleep(1500000);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(exportCloseNow());
  std::string said = testing::internal::GetCapturedStderr();
  size_t at = said.find("holds the first ");
  ASSERT_NE(at, std::string::npos) << said;
  long kept = atol(said.c_str() + at + 16);
  EXPECT_LE(kept, 100);
  EXPECT_GE(kept, 45);
  Decoded d;
  decodeFile(path, &d);
  expectExactFrames(d, (size_t)kept, "after the stop");
  EXPECT_GE(d.audioSamples, (kept - 15) * EXPORT_SAMPLES_PER_TICK);
  unlink(path.c_str());
}

TEST(Export, H264FileIsScaledFrameExactAndClose) {
  std::string path = tempPath("clip.mp4");
  ExportOptions o{};
  o.videoPath = path.c_str();
  o.scale = 2;
  exportTicks(o, 45);
  Decoded d;
  decodeFile(path, &d);
  EXPECT_EQ(d.videoCodec, AV_CODEC_ID_H264);
  EXPECT_EQ(d.audioCodec, AV_CODEC_ID_AAC);
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.height, 960);
  EXPECT_EQ(d.frameRate.num, 60 * d.frameRate.den);
  ASSERT_EQ(d.frames.size(), 45u);
  // AAC codes whole blocks of 1024: at most one block of padding beyond the end.
  EXPECT_GE(d.audioSamples, 45 * EXPORT_SAMPLES_PER_TICK);
  EXPECT_LT(d.audioSamples, 45 * EXPORT_SAMPLES_PER_TICK + 1024);
  std::vector<uint16_t> picture;
  for (int n : {0, 22, 44}) {
    makeFrame(n, &picture);
    double sq = 0;
    for (int y = 0; y < 960; y++)
      for (int x = 0; x < 1280; x++) {
        uint8_t want[3];
        expectedRgb(picture, 2, x, y, want);
        const uint8_t* got = &d.frames[n][(y * 1280 + x) * 3];
        for (int c = 0; c < 3; c++) sq += (got[c] - want[c]) * (got[c] - want[c]);
      }
    double psnr = 10 * log10(255.0 * 255.0 / (sq / (1280.0 * 960 * 3)));
    EXPECT_GT(psnr, 38.0) << "frame " << n;  // a moving bar in the right place
  }
  unlink(path.c_str());
}

// Three H.264 encoders taking one-second pieces in turn: every frame in its
// place across the pieces' seams, and the sound whole.
TEST(Export, H264PiecesFromSeveralEncodersJoinInOrder) {
  std::string path = tempPath("lanes.mp4");
  ExportOptions o{};
  o.videoPath = path.c_str();
  o.scale = 1;
  o.lanes = 3;
  exportTicks(o, 150);
  Decoded d;
  decodeFile(path, &d);
  ASSERT_EQ(d.frames.size(), 150u);
  EXPECT_GE(d.audioSamples, 150 * EXPORT_SAMPLES_PER_TICK);
  EXPECT_LT(d.audioSamples, 150 * EXPORT_SAMPLES_PER_TICK + 1024);
  // At scale 1 the halved chroma blurs the single-pixel detail (about 36 dB);
  // a neighbour's bar, 8 pixels away, costs more than 10 dB more.
  auto psnrAgainst = [&d](int n, int source) {
    std::vector<uint16_t> picture;
    makeFrame(source, &picture);
    double sq = 0;
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) {
        uint8_t want[3];
        expectedRgb(picture, 1, x, y, want);
        const uint8_t* got = &d.frames[n][(y * 640 + x) * 3];
        for (int c = 0; c < 3; c++) sq += (got[c] - want[c]) * (got[c] - want[c]);
      }
    return 10 * log10(255.0 * 255.0 / (sq / (640.0 * 480 * 3)));
  };
  for (int n : {0, 59, 60, 61, 119, 120, 149}) {
    double own = psnrAgainst(n, n);
    EXPECT_GT(own, 34.0) << "frame " << n;
    EXPECT_GT(own, psnrAgainst(n, n == 149 ? 148 : n + 1) + 6) << "frame " << n << " holds a neighbour's picture";
  }
  unlink(path.c_str());
}

TEST(Export, TwoExportsOfTheSameInputDecodeAlike) {
  std::string a = tempPath("a.mp4"), b = tempPath("b.mp4");
  ExportOptions o{};
  o.scale = 1;
  o.videoPath = a.c_str();
  exportTicks(o, 20);
  o.videoPath = b.c_str();
  exportTicks(o, 20);
  Decoded da, db;
  decodeFile(a, &da);
  decodeFile(b, &db);
  ASSERT_EQ(da.frames.size(), db.frames.size());
  for (size_t i = 0; i < da.frames.size(); i++) EXPECT_EQ(da.frames[i], db.frames[i]);
  EXPECT_EQ(da.audioSamples, db.audioSamples);
  unlink(a.c_str());
  unlink(b.c_str());
}

TEST(Export, UnwritablePathsAreRefusedBeforeAnythingIsWritten) {
  char err[512];
  ExportOptions o{};
  o.scale = 2;
  const char* bad[] = {"/nonexistent-dir/x.mp4", "/proc/x.mp4"};
  for (const char* p : bad) {
    o.videoPath = p;
    err[0] = 0;
    EXPECT_FALSE(exportOpen(&o, err, sizeof err)) << p;
    EXPECT_NE(std::string(err).find(p), std::string::npos) << err;
  }
  o.videoPath = nullptr;
  o.framesDir = "/nonexistent-dir/frames";
  EXPECT_FALSE(exportOpen(&o, err, sizeof err));
  o.framesDir = nullptr;
  o.scale = 0;
  o.videoPath = "x.mp4";
  EXPECT_FALSE(exportOpen(&o, err, sizeof err));
}

TEST(Export, FramesAndContactSheet) {
  std::string dir = tempPath("frames"), sheet = tempPath("sheet.png");
  ExportOptions o{};
  o.scale = 1;
  o.framesDir = dir.c_str();
  o.contactSheetPath = sheet.c_str();
  o.contactInterval = 0.25;
  exportTicks(o, 31);
  for (int n : {0, 30}) {
    char p[4096];
    snprintf(p, sizeof p, "%s/frame-%06d.png", dir.c_str(), n);
    EXPECT_EQ(access(p, R_OK), 0) << p;
  }
  char p[4096];
  snprintf(p, sizeof p, "%s/frame-%06d.png", dir.c_str(), 31);
  EXPECT_NE(access(p, R_OK), 0);
  // Thumbnails at 0, 0.25 and 0.5 s: three cells in one row.
  FILE* f = fopen(sheet.c_str(), "rb");
  ASSERT_TRUE(f);
  unsigned char h[24];
  ASSERT_EQ(fread(h, 1, 24, f), 24u);
  fclose(f);
  int w = h[16] << 24 | h[17] << 16 | h[18] << 8 | h[19];
  int hh = h[20] << 24 | h[21] << 16 | h[22] << 8 | h[23];
  EXPECT_EQ(w, 3 * 164 + 4);
  EXPECT_EQ(hh, 120 + 12 + 8);
}

}  // namespace
