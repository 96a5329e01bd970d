// The program itself, run as the user runs it, headless, on the generated data.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "xm_fixture.h"

namespace {

std::string gDir = testing::TempDir() + "program-" + std::to_string(getpid());

struct Result {
  int status;
  std::string out, trace;
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with a time-out, stdin from /dev/null, stdout and stderr together.
Result run(const std::string& program, const std::string& args, const std::string& name) {
  mkdir(gDir.c_str(), 0755);
  std::string out = gDir + "/" + name + ".out", trace = gDir + "/" + name + ".trace";
  std::string cmd = "timeout 900 \"" + program + "\" " + args + " --trace \"" + trace + "\" > \"" + out +
                    "\" 2>&1 < /dev/null";
  int st = system(cmd.c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, slurp(out), slurp(trace)};
}

Result player(const std::string& args, const std::string& name) { return run(RETRACE_PROGRAM, args, name); }

const std::string kData = std::string(" --data \"") + RETRACE_TEST_DATA_DIR + "\" ";
const char* kClosing = "If you at first don't succeed,\n\t\trefine succes...";

bool hasData() {
  struct stat st;
  return stat((std::string(RETRACE_TEST_DATA_DIR) + "/TZL.xm").c_str(), &st) == 0;
}

TEST(Program, HelpVersionAndBadOptions) {
  Result h = run(RETRACE_PROGRAM, "--help", "help");
  EXPECT_EQ(h.status, 0);
  for (const char* opt : {"--data", "--headless", "--trace", "--fullscreen", "--scale", "--swap0-immediate",
                          "--no-dither", "--no-accelerator", "--clock", "--start-scene", "--max-seconds"})
    EXPECT_NE(h.out.find(opt), std::string::npos) << opt;
  Result v = run(RETRACE_PROGRAM, "--version", "version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("retrace ", 0), 0u);
  // Export options alone, and export paths that cannot be written, are refused before the show starts.
  for (const char* bad : {"--bogus", "--record /nonexistent-dir/out.mkv", "--frames /nonexistent-dir/f",
                          "--contact-sheet /nonexistent-dir/c.png", "--record-scale 2", "--lossless",
                          "--contact-interval 2", "--start-scene 9"}) {
    Result r = run(RETRACE_PROGRAM, std::string("--headless ") + bad, "bad");
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.trace.find("scene-start"), std::string::npos) << bad;
  }
}

TEST(Program, NoAcceleratorRefusesAndRunsNoScene) {
  if (!hasData()) GTEST_SKIP() << "no generated data";
  Result r = player("--headless --no-accelerator" + kData, "noboard");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find(std::string("Error: Sorry, no 3DFX Graphics Accelerator detected...")), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find(kClosing), std::string::npos);
  EXPECT_EQ(r.trace.find("scene-start"), std::string::npos);
  EXPECT_EQ(r.trace.find("\"frame\""), std::string::npos) << "nothing was drawn";
}

TEST(Program, MissingModuleIsNamedAndNoSceneRuns) {
  std::string empty = gDir + "/empty";
  mkdir(gDir.c_str(), 0755);
  mkdir(empty.c_str(), 0755);
  Result r = player("--headless --data \"" + empty + "\"", "nomusic");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("\"TZL.xm\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(kClosing), std::string::npos);
  EXPECT_EQ(r.trace.find("scene-start"), std::string::npos);
}

// A module that never reaches the pattern the first scene waits for: once the
// song has ended the show cannot go on, and the player says so instead of
// waiting for ever.
TEST(Program, ShowStuckAfterTheSongEndsIsStoppedWithAMessage) {
  std::string dir = gDir + "/short";
  mkdir(gDir.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  std::vector<uint8_t> xm = xmFixture(false);
  std::ofstream(dir + "/TZL.xm", std::ios::binary).write((const char*)xm.data(), (std::streamsize)xm.size());
  Result r = player("--headless --data \"" + dir + "\"", "stuck");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("the music ended 10 s ago"), std::string::npos) << r.out;
  EXPECT_NE(r.trace.find("\"scene-start\",\"scene\":1"), std::string::npos);
  EXPECT_EQ(r.trace.find("\"scene-end\""), std::string::npos);
}

TEST(Program, MaxSecondsStopsCleanly) {
  if (!hasData()) GTEST_SKIP() << "no generated data";
  Result r = player("--headless --max-seconds 4" + kData, "short");
  EXPECT_EQ(r.status, 0) << r.out;
  size_t last = r.trace.rfind("\"t\":");
  ASSERT_NE(last, std::string::npos);
  double t = atof(r.trace.c_str() + last + 4);
  EXPECT_GE(t, 4.0);
  EXPECT_LT(t, 4.0 + 1.0 / 60 + 1e-6);
}

// SIGTERM mid-show: the stop handlers run (the trace is complete to its last
// line) and the program ends with the signal's status.
TEST(Program, SignalStopsCleanly) {
  if (!hasData()) GTEST_SKIP() << "no generated data";
  mkdir(gDir.c_str(), 0755);
  std::string trace = gDir + "/signal.trace", out = gDir + "/signal.out";
  std::string cmd = "\"" + std::string(RETRACE_PROGRAM) + "\" --headless" + kData + "--trace \"" + trace +
                    "\" > \"" + out + "\" 2>&1 < /dev/null & pid=$!; sleep 1.5; kill -TERM $pid; wait $pid";
  int st = system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 128 + 15);
  std::string t = slurp(trace);
  ASSERT_FALSE(t.empty());
  EXPECT_EQ(t.back(), '\n') << "the trace ends on a whole line";
  EXPECT_EQ(t.find("scene-end\",\"scene\":8"), std::string::npos) << "the show was cut short";
}

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> v;
  size_t at = 0;
  while (at < s.size()) {
    size_t nl = s.find('\n', at);
    if (nl == std::string::npos) nl = s.size();
    v.push_back(s.substr(at, nl - at));
    at = nl + 1;
  }
  return v;
}

// Two whole headless runs give the same frames, the same sound and the same
// trace; a run from scene 3 on shows exactly what the whole run shows from
// scene 3's start.
TEST(Program, HeadlessRunsRepeatBitForBitAndStartSceneInheritsExactly) {
  if (!hasData()) GTEST_SKIP() << "no generated data";
  std::string h[3] = {gDir + "/a.hashes", gDir + "/b.hashes", gDir + "/c.hashes"};
  Result r[3];
  std::thread t[3];
  const std::string args[3] = {"--headless --clock 1000" + kData, "--headless --clock 1000" + kData,
                               "--headless --clock 1000 --start-scene 3" + kData};
  mkdir(gDir.c_str(), 0755);
  for (int i = 0; i < 3; i++)
    t[i] = std::thread([&, i] { r[i] = run(RETRACE_HASHRUN, "\"" + h[i] + "\" " + args[i], "hash" + std::to_string(i)); });
  for (auto& th : t) th.join();
  for (int i = 0; i < 3; i++) ASSERT_EQ(r[i].status, 0) << r[i].out;

  std::vector<std::string> a = lines(slurp(h[0])), b = lines(slurp(h[1])), c = lines(slurp(h[2]));
  ASSERT_GT(a.size(), 60u * 150) << "the whole show, 60 ticks a second";
  EXPECT_TRUE(a == b) << "frames or sound differ between two runs";
  EXPECT_EQ(r[0].trace, r[1].trace);

  // The partial run's ticks are the whole run's from where scene 3 began.
  ASSERT_FALSE(c.empty());
  size_t from = 0;
  long long firstTick = atoll(c[0].c_str());
  while (from < a.size() && atoll(a[from].c_str()) != firstTick) from++;
  ASSERT_LT(from, a.size());
  EXPECT_GT(firstTick, 50 * 60) << "scenes 1 and 2 are not shown";
  ASSERT_EQ(a.size() - from, c.size());
  EXPECT_TRUE(std::equal(c.begin(), c.end(), a.begin() + (long)from)) << "scene 3 on differs";
  size_t s3 = r[0].trace.find("{\"event\":\"scene-start\",\"scene\":3");
  ASSERT_NE(s3, std::string::npos);
  EXPECT_EQ(r[0].trace.substr(s3), r[2].trace.substr(r[2].trace.find("{\"event\":\"scene-start\",\"scene\":3")));
}

}  // namespace
