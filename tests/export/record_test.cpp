// The player's export options, end to end: the show on the virtual clock,
// written as a video file and as PNG frames, read back with FFmpeg.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "decode.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

std::string scratch(const char* name) {
  std::string dir = std::string(testing::TempDir()) + "/record-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0777);
  return dir + "/" + name;
}

// Runs the player with the show's data; returns its exit status.
int runPlayer(const std::string& args) {
  std::string cmd = std::string(RETRACE_PROGRAM) + " --data " + RETRACE_TEST_DATA_DIR + " " + args +
                    " < /dev/null > /dev/null 2>&1";
  int rc = std::system(cmd.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string framePath(const std::string& dir, int n) {
  char name[32];
  snprintf(name, sizeof name, "/frame-%06d.png", n);
  return dir + name;
}

int countFrames(const std::string& dir) {
  int n = 0;
  while (access(framePath(dir, n).c_str(), R_OK) == 0) n++;
  return n;
}

TEST(Record, LosslessVideoEqualsTheFrameDumpAndHoldsEverySample) {
  std::string video = scratch("show.mkv"), frames = scratch("frames-a");
  ASSERT_EQ(runPlayer("--record " + video + " --lossless --frames " + frames + " --record-scale 1 --max-seconds 3"), 0);
  Decoded d;
  decodeFile(video, &d);
  EXPECT_EQ(d.videoCodec, AV_CODEC_ID_FFV1);
  EXPECT_EQ(d.audioCodec, AV_CODEC_ID_FLAC);
  EXPECT_EQ(d.frameRate.num, 60 * d.frameRate.den);
  EXPECT_EQ(d.width, 640);
  ASSERT_EQ((int)d.frames.size(), 180);  // 3 s at 60 frames a second
  EXPECT_EQ(countFrames(frames), 180);
  EXPECT_EQ(d.audioSamples, 180 * 800);  // audio as long as the video, to the sample
  int nonBlack = 0;
  for (int n = 0; n < 180; n++) {
    std::vector<uint8_t> png;
    int w = 0, h = 0;
    ASSERT_TRUE(readPngRgb(framePath(frames, n), &png, &w, &h));
    ASSERT_EQ(png.size(), d.frames[n].size());
    EXPECT_TRUE(png == d.frames[n]) << "frame " << n;
    for (uint8_t v : png) nonBlack += v != 0;
  }
  EXPECT_GT(nonBlack, 0);  // the titles have begun by 3 s
}

// At a render scale the video, the frames and the contact sheet's thumbnails
// are at the frame's own size by default; the video still equals the frames.
TEST(Record, RenderScaledExportIsAtTheFramesOwnSize) {
  std::string video = scratch("scaled.mkv"), frames = scratch("frames-scaled"), sheet = scratch("scaled-sheet.png");
  ASSERT_EQ(runPlayer("--render-scale 2 --record " + video + " --lossless --frames " + frames + " --contact-sheet " +
                      sheet + " --contact-interval 1 --max-seconds 1.5"),
            0);
  Decoded d;
  decodeFile(video, &d);
  EXPECT_EQ(d.width, 1280);
  EXPECT_EQ(d.height, 960);
  ASSERT_EQ((int)d.frames.size(), 90);
  std::vector<uint8_t> png;
  int w = 0, h = 0;
  ASSERT_TRUE(readPngRgb(framePath(frames, 89), &png, &w, &h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 960);
  EXPECT_TRUE(png == d.frames[89]);
  // Two thumbnails of a quarter of the frame, side by side with gaps of 4.
  ASSERT_TRUE(readPngRgb(sheet, &png, &w, &h));
  EXPECT_EQ(w, 2 * (320 + 4) + 4);
  EXPECT_EQ(h, 240 + 12 + 4 + 4);
}

TEST(Record, TwoH264ExportsOfOneRangeAreIdenticalAndCloseToTheFrames) {
  std::string a = scratch("a.mp4"), b = scratch("b.mp4"), frames = scratch("frames-b");
  ASSERT_EQ(runPlayer("--record " + a + " --frames " + frames + " --max-seconds 2.5"), 0);
  ASSERT_EQ(runPlayer("--record " + b + " --max-seconds 2.5"), 0);
  Decoded da, db;
  decodeFile(a, &da);
  decodeFile(b, &db);
  EXPECT_EQ(da.videoCodec, AV_CODEC_ID_H264);
  EXPECT_EQ(da.audioCodec, AV_CODEC_ID_AAC);
  EXPECT_EQ(da.width, 1280);  // default scale 2
  EXPECT_EQ(da.height, 960);
  ASSERT_EQ(da.frames.size(), 150u);
  ASSERT_EQ(db.frames.size(), 150u);
  for (size_t i = 0; i < da.frames.size(); i++) EXPECT_TRUE(da.frames[i] == db.frames[i]) << "frame " << i;
  EXPECT_TRUE(da.audioBytes == db.audioBytes);
  EXPECT_GE(da.audioSamples, 150 * 800);
  EXPECT_LT(da.audioSamples, 150 * 800 + 1024);  // AAC pads its last block
  // The last frame against its dump, scaled up by two.
  std::vector<uint8_t> png;
  int w = 0, h = 0;
  ASSERT_TRUE(readPngRgb(framePath(frames, 149), &png, &w, &h));
  double sq = 0;
  for (int y = 0; y < 960; y++)
    for (int x = 0; x < 1280; x++)
      for (int c = 0; c < 3; c++) {
        double e = (double)da.frames[149][(y * 1280 + x) * 3 + c] - png[((y / 2) * 640 + x / 2) * 3 + c];
        sq += e * e;
      }
  double psnr = 10 * log10(255.0 * 255.0 / (sq / (1280.0 * 960 * 3)));
  EXPECT_GT(psnr, 36.0);
}

TEST(Record, OneSceneExportsFromItsStart) {
  std::string frames = scratch("frames-c"), trace = scratch("c.jsonl");
  ASSERT_EQ(runPlayer("--frames " + frames + " --start-scene 2 --max-seconds 30.5 --trace " + trace), 0);
  std::ifstream in(trace);
  std::string line;
  double start = -1;
  while (std::getline(in, line))
    if (line.find("\"scene-start\",\"scene\":2") != std::string::npos)
      start = std::atof(line.substr(line.find("\"t\":") + 4).c_str());
  ASSERT_GT(start, 0);
  // Only the ticks from scene 2 on are written.
  int expected = (int)std::floor(30.5 * 60 + 1e-6) - (int)std::floor(start * 60 + 1e-6);
  EXPECT_NEAR(countFrames(frames), expected, 1);
}

TEST(Record, UnwritablePathIsRefusedBeforeTheShowStarts) {
  std::string trace = scratch("refused.jsonl");
  EXPECT_EQ(runPlayer("--record /nonexistent-dir/show.mp4 --trace " + trace), 2);
  std::ifstream in(trace);
  std::string line;
  int frames = 0;
  while (std::getline(in, line)) frames += line.find("\"frame\"") != std::string::npos;
  EXPECT_EQ(frames, 0);
}

TEST(Record, AStopBySignalLeavesAFileThatPlays) {
  std::string video = scratch("stopped.mp4");
  pid_t pid = fork();
  if (pid == 0) {
    execl(RETRACE_PROGRAM, RETRACE_PROGRAM, "--data", RETRACE_TEST_DATA_DIR, "--record", video.c_str(), (char*)nullptr);
    _exit(127);
  }
  // Wait until the recording is well under way, then stop it.
  for (int i = 0; i < 200; i++) {
    FILE* f = fopen(video.c_str(), "rb");
    long size = 0;
    if (f) {
      fseek(f, 0, SEEK_END);
      size = ftell(f);
      fclose(f);
    }
    if (size > 200000) break;
    usleep(50000);
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
  Decoded d;
  decodeFile(video, &d);
  EXPECT_GT(d.frames.size(), 60u);
  EXPECT_GE(d.audioSamples, (int64_t)d.frames.size() * 800);
}

}  // namespace
