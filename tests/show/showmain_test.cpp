#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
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
#include "trig.h"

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
  fakesReset();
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

// The music is started in full before the display opens, and taken down in
// full after it has closed, each in the sound library's own order.
const std::vector<std::string> kMusicStart = {
    "MIDASstartup", "MIDASinit", "MIDASstartBackgroundPlay(0)", "MIDASloadModule(TZL.xm)",
    "MIDASplayModule(module,0)",
};
const std::vector<std::string> kMusicEnd = {
    "MIDASstopModule(play)", "MIDASfreeModule(module)", "MIDASstopBackgroundPlay", "MIDASclose",
};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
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
  // The tables are built after the display's last set-up call, before any scene.
  std::vector<std::string> want = joined({kMusicStart, kOpen, {"trigTablesBuild"}});
  for (const char* s : {"sceneTitles", "sceneScroller", "sceneStar", "sceneFlowerSwarm", "sceneFlowerBackdrop",
                        "sceneEnvBall", "sceneFountain", "sceneFinale"})
    want.push_back(std::string(s) + " music=playing cos0=1");
  want.push_back("grGlideShutdown");
  want = joined({want, kMusicEnd});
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
  EXPECT_EQ(gCalls, joined({kMusicStart, {"grGet(15,4) music=playing"}, kMusicEnd})) << "and no trig tables";
  EXPECT_EQ(r.out.rfind("Error: Sorry, no 3DFX Graphics Accelerator detected...", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(std::string("detected...") + "retrace"), std::string::npos) << "no newline after the refusal";
  EXPECT_NE(r.out.find(kClosing), std::string::npos);
  EXPECT_NE(r.status, 0);
}

TEST(ShowMain, WithoutMusicRunsNoSceneButEndsAsUsual) {
  std::string empty = testing::TempDir() + "show-empty-" + std::to_string(getpid());
  mkdir(empty.c_str(), 0755);
  ShowRun r = runShow(empty, true);
  std::vector<std::string> open = kOpen;
  open[0] = "grGet(15,4) music=off";
  // The calls are made all the same, with the null handles the library gave.
  std::vector<std::string> start = kMusicStart, end = {"MIDASstopModule(0)", "MIDASfreeModule(0)"};
  start.back() = "MIDASplayModule(0,0)";
  end.insert(end.end(), kMusicEnd.begin() + 2, kMusicEnd.end());
  EXPECT_EQ(gCalls, joined({start, open, {"trigTablesBuild", "grGlideShutdown"}, end}));
  EXPECT_NE(r.err.find("\"TZL.xm\""), std::string::npos) << r.err;
  EXPECT_NE(r.out.find(kClosing), std::string::npos);
  EXPECT_NE(r.status, 0);
}

TEST(DisplayOpen, BuildsTheTrigTablesLast) {
  // Called on its own, as the scene tests do: every set-up call is made
  // before the tables exist, and they exist when it returns.
  fakesReset();
  gFakeBoardPresent = true;
  ASSERT_TRUE(displayOpen());
  std::vector<std::string> open = kOpen;
  open[0] = std::string("grGet(15,4) music=") + (gPlayHandle ? "playing" : "off");
  EXPECT_EQ(gCalls, open);
  for (int deg : {30, 90, 180}) {
    float rad = (float)deg * 0.017453292f;
    EXPECT_NEAR(gSinTable[deg], std::sin(rad), 1e-6) << deg;
    EXPECT_NEAR(gCosTable[deg], std::cos(rad), 1e-6) << deg;
    EXPECT_NEAR(gSinNegTable[deg], -std::sin(rad), 1e-6) << deg;
  }
  displayClose();
}

}  // namespace
