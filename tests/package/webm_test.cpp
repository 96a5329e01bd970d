// The sharing export end to end: the player writes WebM, FFmpeg's decoders
// read it back frame by frame against the PNG dump of the same run.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framereader.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// The process id separates runs that share the temporary directory, so tidy() removes only this
// run's files.
std::string scratchDir() { return std::string(testing::TempDir()) + "/webm-" + std::to_string(getpid()); }

// The directory is made on every call because tidy() may have removed it after an earlier test in
// the same process.
std::string scratch(const char* name) {
  mkdir(scratchDir().c_str(), 0777);
  return scratchDir() + "/" + name;
}

// A passed test leaves no files; a failed one keeps them to look at.
void tidy() {
  if (testing::Test::HasFailure()) return;
  int rc = std::system(("rm -rf '" + scratchDir() + "'").c_str());
  (void)rc;
}

// Returns the player's exit code, or -1 if it did not exit normally. Each run overwrites
// stderr.txt, so the messages are read back here, before another run can replace them.
int runPlayer(const std::string& args, std::string* errors = nullptr) {
  std::string err = scratch("stderr.txt");
  std::string cmd = std::string(RETRACE_PROGRAM) + " --data " + RETRACE_TEST_DATA_DIR + " " + args +
                    " < /dev/null > /dev/null 2> " + err;
  int rc = std::system(cmd.c_str());
  if (errors) {
    errors->clear();
    if (FILE* f = fopen(err.c_str(), "r")) {
      char buf[1024];
      size_t n;
      while ((n = fread(buf, 1, sizeof buf, f)) > 0) errors->append(buf, n);
      fclose(f);
    }
  }
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Also fails on any size other than 640 x 480, since the comparison indexes the dump by that size
// without further checks.
bool readPng(const std::string& path, std::vector<uint8_t>* rgb) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) && image.width == 640 && image.height == 480;
}

TEST(WebmExport, ThreeSecondsHoldEveryFrameAndSampleAndStayCloseToTheDump) {
  std::string video = scratch("show.webm"), frames = scratch("frames");
  ASSERT_EQ(runPlayer("--record " + video + " --quality sharp --frames " + frames + " --max-seconds 3"), 0);
  std::string why;
  FrameReader* r = readerOpen(video, &why);
  ASSERT_NE(r, nullptr) << why;
  int codec = readerVideoCodec(r);
  EXPECT_TRUE(codec == AV_CODEC_ID_AV1 || codec == AV_CODEC_ID_VP9) << codec;
  EXPECT_EQ(readerAudioCodec(r), AV_CODEC_ID_OPUS);
  EXPECT_EQ(readerWidth(r), 1280);
  EXPECT_EQ(readerHeight(r), 960);
  EXPECT_DOUBLE_EQ(readerFrameRate(r), 60.0);
  std::vector<uint8_t> picture, dump;
  int n = 0;
  double worst = 99;
  // n numbers both the decoded picture and the dump file, so a dropped or doubled frame would set
  // every later picture against the wrong dump.
  while (readerNext(r, &picture)) {
    char name[64];
    snprintf(name, sizeof name, "/frame-%06d.png", n);
    ASSERT_TRUE(readPng(frames + name, &dump)) << frames + name;
    // The video is twice the dump's size, so each dump pixel is compared with a 2 x 2 block. The
    // limit of 36 dB is a mean squared error of about 16, or roughly 4 levels out of 255.
    double p = framePsnr(picture.data(), 1280, 960, dump.data(), 2);
    EXPECT_GE(p, 36.0) << "frame " << n;
    if (p < worst) worst = p;
    n++;
  }
  EXPECT_EQ(n, 180);  // 3 s at 60 frames a second
  // Opus decodes at 48 kHz, which makes 800 samples for each frame at 60 a second, 144000 in all.
  // The loop above has already read the file to its end, so this only returns the count.
  EXPECT_EQ(readerSamples(r), 180 * 800);  // Opus's start-up delay and end padding trimmed
  readerClose(r);
  RecordProperty("worst_psnr_db", std::to_string(worst));
  tidy();
}

TEST(WebmExport, SettingsThatCannotGoTogetherAreRefusedBeforeTheShow) {
  struct Case {
    std::string args, says;
  } cases[] = {
      {"--record " + scratch("a.webm") + " --lossless", ".mkv"},
      {"--record " + scratch("b.mp4") + " --quality sharp", "--quality goes with --record FILE.webm"},
      {"--quality small --headless", "--quality goes with --record FILE.webm"},
      {"--record " + scratch("c.webm") + " --quality best", "'best' is not 'small' or 'sharp'"},
  };
  for (const Case& c : cases) {
    std::string errors;
    // --max-seconds keeps the run short should the player accept the settings after all.
    EXPECT_EQ(runPlayer(c.args + " --max-seconds 1", &errors), 2) << c.args;
    EXPECT_NE(errors.find(c.says), std::string::npos) << c.args << ": " << errors;
  }
  struct stat st;
  // The refusal has to come before the output file is created.
  EXPECT_NE(stat(scratch("b.mp4").c_str(), &st), 0);
  tidy();
}

}  // namespace
