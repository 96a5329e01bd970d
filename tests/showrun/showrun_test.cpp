// The whole show, headless, on the generated data: run the program with a
// trace and check the scene sequence from it.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

// One trace line: a swap ({"frame":...,"scene":...,"phase":...}) or a scene
// event ({"event":"scene-start",...}).
struct TraceLine {
  std::string event;  // empty for a swap
  int scene = 0, phase = 0;
  long long frame = 0;
  unsigned pattern = 0, row = 0;
};

static bool traceField(const std::string& line, const char* key, long long* out) {
  std::string k = std::string("\"") + key + "\":";
  size_t at = line.find(k);
  if (at == std::string::npos) return false;
  *out = strtoll(line.c_str() + at + k.size(), nullptr, 10);
  return true;
}

static std::vector<TraceLine> traceRead(const std::string& path) {
  std::vector<TraceLine> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    TraceLine t;
    size_t e = line.find("\"event\":\"");
    if (e != std::string::npos) t.event = line.substr(e + 9, line.find('"', e + 9) - (e + 9));
    long long v = 0;
    if (traceField(line, "scene", &v)) t.scene = (int)v;
    if (traceField(line, "phase", &v)) t.phase = (int)v;
    if (traceField(line, "frame", &v)) t.frame = v;
    if (traceField(line, "pattern", &v)) t.pattern = (unsigned)v;
    if (traceField(line, "row", &v)) t.row = (unsigned)v;
    out.push_back(t);
  }
  return out;
}

static int runShow(const std::string& args, const std::string& outPath) {
  std::string cmd = std::string("\"") + RETRACE_PROGRAM + "\" " + args + " > \"" + outPath + "\" 2>&1 < /dev/null";
  int status = system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

static std::string fileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The timeline the trace must show, whatever paces the frames.
static void checkTimeline(const std::string& trace) {
  std::vector<TraceLine> lines = traceRead(trace);
  ASSERT_FALSE(lines.empty());

  // scene -> (start event, end event, its swaps)
  std::map<int, TraceLine> starts, ends;
  std::map<int, std::vector<TraceLine>> swaps;
  std::vector<int> order;
  for (const TraceLine& t : lines) {
    if (t.event == "scene-start") {
      starts[t.scene] = t;
      order.push_back(t.scene);
    } else if (t.event == "scene-end") {
      ends[t.scene] = t;
    } else if (t.event.empty()) {
      swaps[t.scene].push_back(t);
    }
  }
  ASSERT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  for (int k = 1; k <= 8; k++) ASSERT_TRUE(ends.count(k)) << "scene " << k << " did not end";

  auto phaseFrames = [&](int scene, int phase) {
    int n = 0;
    for (const TraceLine& t : swaps[scene]) n += t.phase == phase;
    return n;
  };
  EXPECT_EQ(phaseFrames(1, 1), 188);
  EXPECT_EQ(phaseFrames(1, 3), 188);
  EXPECT_EQ(phaseFrames(1, 5), 52);
  EXPECT_EQ(phaseFrames(8, 1), 100);
  EXPECT_EQ(phaseFrames(8, 2), 250);

  // Each music-timed scene stops on the first read of its end pattern: no
  // swap of the scene before its last one has seen it, and it has been read
  // when the scene ends (scenes 5 and 6 read it just after their last swap).
  const std::map<int, unsigned> endPattern = {{2, 6}, {3, 9}, {4, 13}, {5, 15}, {6, 17}, {7, 19}};
  for (auto [scene, pattern] : endPattern) {
    const std::vector<TraceLine>& s = swaps[scene];
    ASSERT_FALSE(s.empty()) << "scene " << scene << " drew no frame";
    for (size_t i = 0; i + 1 < s.size(); i++)
      EXPECT_NE(s[i].pattern, pattern) << "scene " << scene << " went on after reading its end at frame " << s[i].frame;
    EXPECT_EQ(ends[scene].pattern, pattern) << "scene " << scene;
    EXPECT_EQ(ends[scene].frame, s.back().frame) << "scene " << scene << " swapped after its end was read";
  }
  // scene 4's flowers hand over on the first read of pattern 11
  {
    const std::vector<TraceLine>& s = swaps[4];
    size_t firstSwarm = 0;
    while (firstSwarm < s.size() && s[firstSwarm].phase != 2) firstSwarm++;
    ASSERT_GT(firstSwarm, 0u);
    EXPECT_EQ(s[firstSwarm - 1].pattern, 11u);
    for (size_t i = 0; i + 1 < firstSwarm; i++) EXPECT_NE(s[i].pattern, 11u);
  }
  // Scenes 2 to 7 follow at once: no swap between one scene's end and the next's start.
  for (int k = 2; k <= 7; k++) EXPECT_EQ(starts[k].frame, ends[k - 1].frame) << "scene " << k;

  // Figures for the record.
  for (int k = 1; k <= 8; k++)
    printf("scene %d: %zu frames (frames %lld..%lld)\n", k, swaps[k].size(), starts[k].frame, ends[k].frame);
}

TEST(WholeShow, HeadlessTraceHoldsTheTimeline) {
  std::string dir = std::string(RETRACE_SHOWRUN_DIR);
  std::string trace = dir + "/show.trace";
  std::string console = dir + "/show.out";
  int status = runShow("--headless --trace \"" + trace + "\" --data \"" + RETRACE_TEST_DATA_DIR + "\"", console);
  ASSERT_EQ(status, 0) << fileText(console);
  EXPECT_NE(fileText(console).find("If you at first don't succeed,\n\t\trefine succes..."), std::string::npos)
      << "closing text";
  checkTimeline(trace);
}

// The windowed runs need an X display (ctest runs them under xvfb-run).
#define NEED_DISPLAY() \
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display"

TEST(WindowedShow, SameSequenceAsHeadless) {
  NEED_DISPLAY();
  std::string dir = std::string(RETRACE_SHOWRUN_DIR);
  std::string trace = dir + "/window.trace";
  std::string console = dir + "/window.out";
  int status = runShow("--trace \"" + trace + "\" --data \"" + RETRACE_TEST_DATA_DIR + "\"", console);
  ASSERT_EQ(status, 0) << fileText(console);
  checkTimeline(trace);
}

static double traceLastSeconds(const std::string& path) {
  std::ifstream in(path);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  size_t at = last.find("\"t\":");
  return at == std::string::npos ? -1.0 : strtod(last.c_str() + at + 4, nullptr);
}

TEST(WindowedShow, EscapeEndsAtOnce) {
  NEED_DISPLAY();
  std::string dir = std::string(RETRACE_SHOWRUN_DIR);
  std::string trace = dir + "/escape.trace";
  std::string data = RETRACE_TEST_DATA_DIR;
  const char* argv[] = {RETRACE_PROGRAM, "--trace", trace.c_str(), "--data", data.c_str(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, RETRACE_PROGRAM, nullptr, nullptr, (char* const*)argv, environ), 0);
  // well into the first scene: past its music wait, cards on screen
  std::this_thread::sleep_for(std::chrono::seconds(12));
  int probe = 0;
  ASSERT_EQ(waitpid(pid, &probe, WNOHANG), 0) << "the show ended by itself";
  auto pressed = std::chrono::steady_clock::now();
  ASSERT_EQ(system((std::string("\"") + RETRACE_XKEY + "\" Escape > /dev/null").c_str()), 0);
  int status = 0;
  bool ended = false;
  while (std::chrono::steady_clock::now() - pressed < std::chrono::seconds(5)) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - pressed).count();
  ASSERT_TRUE(ended) << "Esc did not end the show";
  EXPECT_LT(took, 0.5) << "seconds from Esc to exit";
  EXPECT_TRUE(WIFEXITED(status));
  double last = traceLastSeconds(trace);
  EXPECT_GT(last, 10.0);
  EXPECT_LT(last, 14.0);
  printf("Esc to exit: %.0f ms; show time at exit %.2f s\n", took * 1e3, last);
}
