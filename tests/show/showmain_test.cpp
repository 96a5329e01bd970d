#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "../music/xm_fixture.h"
#include "clock.h"
#include "fakes.h"
#include "files.h"
#include "midas.h"
#include "show.h"

namespace {

const char* kClosing = "If you at first don't succeed,\n\t\trefine succes...";

struct ShowRun {
  int status;
  std::string out, err;
};

ShowRun runShow(const std::string& dataDir, bool board) {
  if (!freopen("/dev/null", "r", stdin)) ADD_FAILURE() << "stdin";  // the key wait must not block
  hostSetDataDir(dataDir.c_str());
  clockInit(CLOCK_MODE_VIRTUAL);
  gCalls.clear();
  gFakeBoardPresent = board;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ShowRun r;
  r.status = showMain();
  r.out = testing::internal::GetCapturedStdout();
  r.err = testing::internal::GetCapturedStderr();
  return r;
}

std::string dataWithModule() {
  std::string dir = testing::TempDir() + "show-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  std::vector<uint8_t> song = xmFixture(false);
  std::ofstream(dir + "/TZL.xm", std::ios::binary).write((const char*)song.data(), (std::streamsize)song.size());
  return dir;
}

const std::vector<std::string> kOpen = {
    "grGet(15,4) music=playing",  // the music starts before the display opens
    "grGlideInit",
    "grSstSelect(0)",
    "grCoordinateSpace(0)",
    "grSstWinOpen(0,7,0,2,0,2,1)",
    "grColorCombine(1,0,0,2,0)",
    "grVertexLayout(0x01,0,1)",
    "grVertexLayout(0x04,8,1)",
    "grVertexLayout(0x20,12,1)",
    "grVertexLayout(0x40,24,1)",
    "grVertexLayout(0x41,32,1)",
    "grClipWindow(0,100,639,379)",
    "grDepthBufferMode(2)",
    "grDepthBufferFunction(4)",
    "grDepthMask(1)",
};

TEST(ShowMain, OpensTheDisplayRunsTheEightScenesInOrderAndCloses) {
  ShowRun r = runShow(dataWithModule(), true);
  std::vector<std::string> want = kOpen;
  for (const char* s : {"sceneTitles", "sceneScroller", "sceneStar", "sceneFlowerSwarm", "sceneFlowerBackdrop",
                        "sceneEnvBall", "sceneFountain", "sceneFinale"})
    want.push_back(std::string(s) + " music=playing cos0=1");
  want.push_back("grGlideShutdown");
  EXPECT_EQ(gCalls, want);
  EXPECT_EQ(r.status, 0);
  // Four lines in one piece, the last two fixed, no newline at the end.
  ASSERT_GE(r.out.size(), strlen(kClosing));
  EXPECT_EQ(r.out.substr(r.out.size() - strlen(kClosing)), kClosing);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3);
  EXPECT_EQ(MIDASgetPlayStatus(gPlayHandle, &gMusicStatus), 0) << "the music is stopped at the end";
}

TEST(ShowMain, WithoutABoardRefusesAndRunsNoScene) {
  ShowRun r = runShow(dataWithModule(), false);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"grGet(15,4) music=playing"}));
  EXPECT_EQ(r.out.rfind("Error: Sorry, no 3DFX Graphics Accelerator detected...", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(std::string("detected...") + "retrace"), std::string::npos) << "no newline after the refusal";
  EXPECT_NE(r.out.find(kClosing), std::string::npos);
  EXPECT_NE(r.status, 0);
}

TEST(ShowMain, WithoutMusicRunsNoSceneButEndsAsUsual) {
  std::string empty = testing::TempDir() + "show-empty-" + std::to_string(getpid());
  mkdir(empty.c_str(), 0755);
  ShowRun r = runShow(empty, true);
  std::vector<std::string> want = kOpen;
  want[0] = "grGet(15,4) music=off";
  want.push_back("grGlideShutdown");
  EXPECT_EQ(gCalls, want);
  EXPECT_NE(r.err.find("\"TZL.xm\""), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(kClosing), std::string::npos);
  EXPECT_NE(r.status, 0);
}

}  // namespace
