#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "clock.h"
#include "files.h"
#include "midas.h"
#include "music.h"
#include "timelines.h"
#include "xm_fixture.h"

namespace {

std::string writeData(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string dir = testing::TempDir() + "music-" + std::to_string(getpid()) + "-" + name;
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/TZL.xm", std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
  return dir;
}

[[maybe_unused]] std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string show(const PlayStatus& s) {
  return "order " + std::to_string(s.position) + " pattern " + std::to_string(s.pattern) + " row " +
         std::to_string(s.row);
}
std::string show(const RowMark& m) {
  return "order " + std::to_string(m.order) + " pattern " + std::to_string(m.pattern) + " row " +
         std::to_string(m.row);
}

bool same(const PlayStatus& s, const RowMark& m) {
  return s.position == m.order && s.pattern == m.pattern && s.row == m.row;
}

// Starts the module the way the show does, on the clock in the given mode.
MIDASmodulePlayHandle startSong(const std::string& dir, ClockMode mode) {
  hostSetDataDir(dir.c_str());
  clockInit(mode);
  clockSetMaxSeconds(0);
  MIDASstartup();
  MIDASinit();
  MIDASstartBackgroundPlay(0);
  MIDASmodule m = MIDASloadModule("tzl.XM");
  return MIDASplayModule(m, 0);
}

void endSong(MIDASmodulePlayHandle h) {
  MIDASstopModule(h);
  MIDASfreeModule(1);
  for (MIDASmodule m = 1; m < 64; m++) MIDASfreeModule(m);
  MIDASstopBackgroundPlay();
  MIDASclose();
}

void swapOnce() {
  static std::vector<uint16_t> frame(640 * 480);
  clockSwapHook(nullptr, 1, frame.data());
}

// Checks the heard position on both sides of every row change, frame-exact,
// against both players.
void expectExactAtEveryChange(const std::vector<uint8_t>& song, const std::string& dir, bool unheard = false) {
  Timeline mpt = openmptTimeline(song), xmp = xmpTimeline(song);
  ASSERT_GT(mpt.marks.size(), 2u);
  ASSERT_EQ(mpt.length, xmp.length) << "both players agree on the song's length";
  ASSERT_EQ(mpt.marks, xmp.marks) << "both players agree on every row change";

  musicSetUnheard(unheard);
  MIDASmodulePlayHandle h = startSong(dir, CLOCK_MODE_VIRTUAL);
  ASSERT_NE(h, 0);
  PlayStatus s;
  for (size_t i = 1; i < mpt.marks.size(); i++) {
    int64_t f = mpt.marks[i].frame;
    musicHeardAt(f - 1, &s);
    ASSERT_TRUE(same(s, mpt.marks[i - 1])) << "frame " << f - 1 << ": " << show(s) << ", want "
                                           << show(mpt.marks[i - 1]);
    musicHeardAt(f, &s);
    ASSERT_TRUE(same(s, mpt.marks[i])) << "frame " << f << ": " << show(s) << ", want " << show(mpt.marks[i]);
  }
  // After the end: the last position, for good.
  musicHeardAt(mpt.length + 48000 * 3, &s);
  EXPECT_TRUE(same(s, mpt.marks.back())) << show(s);
  EXPECT_TRUE(musicEnded());
  endSong(h);
  musicSetUnheard(false);
}

class FixtureSongs : public testing::TestWithParam<bool> {};

TEST_P(FixtureSongs, HeardRowChangesExactlyWhenBothPlayersChangeIt) {
  std::vector<uint8_t> song = xmFixture(GetParam());
  expectExactAtEveryChange(song, writeData(GetParam() ? "jump" : "plain", song));
}

// Muted for a run no one hears, the rows change at the very same frames.
TEST_P(FixtureSongs, UnheardRunSeesTheSameRowChanges) {
  std::vector<uint8_t> song = xmFixture(GetParam());
  expectExactAtEveryChange(song, writeData(GetParam() ? "jumpu" : "plainu", song), true);
}

// The show's own path: polls and swaps on the virtual clock, every
// millisecond of the song and beyond its end.
TEST_P(FixtureSongs, PollsOnTheVirtualClockSeeTheRowPlayingThen) {
  std::vector<uint8_t> song = xmFixture(GetParam());
  Timeline ref = openmptTimeline(song);
  MIDASmodulePlayHandle h = startSong(writeData(GetParam() ? "jump2" : "plain2", song), CLOCK_MODE_VIRTUAL);
  PlayStatus s = {};
  std::vector<uint32_t> patterns;
  uint32_t lastOrder = 0;
  for (int i = 0; clockNowSamples() < ref.length + 2 * 48000; i++) {
    if (i % 23 == 22) swapOnce();
    ASSERT_EQ(MIDASgetPlayStatus(h, &s), 1);
    int64_t now = clockNowSamples();
    const RowMark& want = now < ref.length ? ref.at(now) : ref.marks.back();
    ASSERT_TRUE(same(s, want)) << "at frame " << now << ": " << show(s) << ", want " << show(want);
    ASSERT_GE(s.position, lastOrder) << "the position never goes back";
    lastOrder = s.position;
    if (patterns.empty() || patterns.back() != s.pattern) patterns.push_back(s.pattern);
  }
  EXPECT_EQ(patterns, (std::vector<uint32_t>{0, 1, 0, 2})) << "a pattern played twice is seen twice";
  EXPECT_EQ(s.syncInfo, 0);
  endSong(h);
}

INSTANTIATE_TEST_SUITE_P(EndOfOrdersOrJumpBack, FixtureSongs, testing::Bool());

// A device whose heard position the test sets by hand; the test itself plays
// the audio thread, pulling buffers as a callback would.
struct FakeDevice {
  MusicPull pull = nullptr;
  void* pullUser = nullptr;
  int64_t handed = 0, heard = 0;
  int opens = 0, closes = 0;
  void callback(int frames) {
    std::vector<int16_t> buf((size_t)frames * 2);
    pull(pullUser, buf.data(), frames);
    handed += frames;
  }
};

FakeDevice gFake;

MusicDevice fakeDevice() {
  MusicDevice d;
  d.open = [](void*, MusicPull p, void* u) {
    gFake.pull = p;
    gFake.pullUser = u;
    gFake.opens++;
    return true;
  };
  d.close = [](void*) { gFake.closes++; };
  d.heard = [](void*) { return gFake.heard; };
  d.lock = [](void*) {};
  d.unlock = [](void*) {};
  d.user = nullptr;
  return d;
}

TEST(RealTimeDevice, ReportsWhatIsHeardNotWhatWasRenderedAhead) {
  std::vector<uint8_t> song = xmFixture(true);
  Timeline ref = openmptTimeline(song);
  gFake = FakeDevice();
  MusicDevice d = fakeDevice();
  musicSetDevice(&d);
  MIDASmodulePlayHandle h = startSong(writeData("device", song), CLOCK_MODE_REALTIME);
  ASSERT_EQ(gFake.opens, 1) << "the device opens when the song starts";

  const int64_t firstChange = ref.marks[1].frame;  // row 1 of the first pattern
  const int latency = 1024;
  PlayStatus s;
  while (gFake.handed < firstChange + latency) gFake.callback(latency);
  // Rendered well past the change, but the sound still lags by a buffer.
  gFake.heard = firstChange - 1;
  MIDASgetPlayStatus(h, &s);
  EXPECT_TRUE(same(s, ref.marks[0])) << show(s);
  // Heard: the new row shows within one render slice of the sound.
  gFake.heard = firstChange + MUSIC_SLICE - 1;
  MIDASgetPlayStatus(h, &s);
  EXPECT_TRUE(same(s, ref.marks[1])) << show(s);
  // A device estimate that wobbles back never takes the row back.
  gFake.heard = firstChange - 500;
  MIDASgetPlayStatus(h, &s);
  EXPECT_TRUE(same(s, ref.marks[1])) << show(s);

  // Every change, heard one slice late at most, never early.
  for (size_t i = 2; i < ref.marks.size(); i++) {
    int64_t f = ref.marks[i].frame;
    while (gFake.handed < f + MUSIC_SLICE + latency) gFake.callback(latency);
    gFake.heard = f - 1;
    MIDASgetPlayStatus(h, &s);
    ASSERT_TRUE(same(s, ref.marks[i - 1])) << "before frame " << f << ": " << show(s);
    gFake.heard = f + MUSIC_SLICE - 1;
    MIDASgetPlayStatus(h, &s);
    ASSERT_TRUE(same(s, ref.marks[i])) << "after frame " << f << ": " << show(s);
  }

  // The song ends on its jump back: silence follows and the last row stays.
  for (int i = 0; i < 200; i++) gFake.callback(latency);
  EXPECT_TRUE(musicEnded());
  for (int64_t extra : {0, 48000, 48000 * 3}) {
    gFake.heard = gFake.handed - latency + extra;
    MIDASgetPlayStatus(h, &s);
    EXPECT_TRUE(same(s, ref.marks.back())) << show(s);
  }
  std::vector<int16_t> tail(2048);
  gFake.pull(gFake.pullUser, tail.data(), 1024);
  for (int16_t v : tail) ASSERT_EQ(v, 0) << "silence after the end";

  endSong(h);
  EXPECT_EQ(gFake.closes, 1);
  musicSetDevice(nullptr);
}

// --start-scene: the song runs unheard on the virtual clock, then the device
// takes over where it stood, even before anything polls again.
TEST(RealTimeDevice, TakesOverFromTheVirtualClockWhereItStood) {
  std::vector<uint8_t> song = xmFixture(false);
  Timeline ref = openmptTimeline(song);
  gFake = FakeDevice();
  MusicDevice d = fakeDevice();
  musicSetDevice(&d);
  MIDASmodulePlayHandle h = startSong(writeData("takeover", song), CLOCK_MODE_VIRTUAL);
  PlayStatus s;
  for (int i = 0; i < 60; i++) {
    MIDASgetPlayStatus(h, &s);
    swapOnce();
  }
  const int64_t at = clockNowSamples();
  ASSERT_EQ(at, 60 * 800);
  EXPECT_EQ(gFake.opens, 0) << "no device while the clock is virtual";
  clockSetMode(CLOCK_MODE_REALTIME);
  EXPECT_EQ(gFake.opens, 1) << "the sound starts with real time";
  for (int i = 0; i < 40; i++) gFake.callback(1024);
  for (int64_t heard : {0, 2000, 20000, 39000}) {
    gFake.heard = heard;
    MIDASgetPlayStatus(h, &s);
    const RowMark& want = ref.at(at + heard);
    // Found within a slice of the frame heard.
    const RowMark& early = ref.at(at + heard - MUSIC_SLICE);
    EXPECT_TRUE(same(s, want) || same(s, early)) << "heard " << heard << ": " << show(s) << ", want " << show(want);
  }
  endSong(h);
  clockSetMode(CLOCK_MODE_VIRTUAL);
  musicSetDevice(nullptr);
}

// Two runs with the same polls and swaps give the same sound, bit for bit,
// and the sound is there; an unheard run between them is silent and leaves
// nothing muted behind it.
TEST(VirtualClockAudio, TwoRunsGiveTheSameSamples) {
  std::vector<uint8_t> song = xmFixture(false);
  std::string dir = writeData("audio", song);
  std::vector<int16_t> runs[3];
  for (auto& run : runs) {
    musicSetUnheard(&run == &runs[1]);
    MIDASmodulePlayHandle h = startSong(dir, CLOCK_MODE_VIRTUAL);
    clockSetTickObserver(
        [](void* user, int64_t, const uint16_t*, const int16_t* audio, int frames) {
          auto* v = (std::vector<int16_t>*)user;
          v->insert(v->end(), audio, audio + frames * 2);
        },
        &run);
    PlayStatus s;
    for (int i = 0; i < 2000; i++) {
      MIDASgetPlayStatus(h, &s);
      if (i % 7 == 0) swapOnce();
    }
    clockSetTickObserver(nullptr, nullptr);
    endSong(h);
  }
  musicSetUnheard(false);
  ASSERT_GT(runs[0].size(), 48000u);
  EXPECT_EQ(runs[0], runs[2]);
  ASSERT_EQ(runs[1].size(), runs[0].size());
  EXPECT_EQ(runs[1], std::vector<int16_t>(runs[0].size(), 0));
  int peak = 0;
  for (int16_t v : runs[0]) peak = std::max(peak, abs((int)v));
  EXPECT_GT(peak, 1000);
}

TEST(Module, MissingOrUnreadableIsNamedAndNeverPlays) {
  std::string empty = testing::TempDir() + "music-empty-" + std::to_string(getpid());
  mkdir(empty.c_str(), 0755);
  std::string junk = writeData("junk", std::vector<uint8_t>(5000, 0x55));
  for (const std::string& dir : {empty, junk}) {
    hostSetDataDir(dir.c_str());
    clockInit(CLOCK_MODE_VIRTUAL);
    testing::internal::CaptureStderr();
    MIDASmodule m = MIDASloadModule("TZL.xm");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(m, 0);
    EXPECT_NE(err.find("\"TZL.xm\""), std::string::npos) << err;
    EXPECT_NE(err.find(dir), std::string::npos) << err;
    MIDASmodulePlayHandle h = MIDASplayModule(m, 0);
    EXPECT_EQ(h, 0);
    PlayStatus s = {7, 7, 7, 7, 7};
    EXPECT_EQ(MIDASgetPlayStatus(h, &s), 0);
    EXPECT_EQ(s.pattern, 7u) << "nothing is reported";
    EXPECT_EQ(MIDASstopModule(h), 0);
    EXPECT_EQ(MIDASfreeModule(m), 0);
  }
}

TEST(StatusHook, ScriptsTheStatusAndKeepsTheClockRules) {
  clockInit(CLOCK_MODE_VIRTUAL);
  clockStart();
  static int calls;
  calls = 0;
  midasSetStatusHook(
      [](void*, MIDASplayStatus* s) {
        calls++;
        s->pattern = 5;
        s->row = (uint32_t)(clockNowSamples() / 48);
      },
      nullptr);
  PlayStatus s = {};
  MIDASgetPlayStatus(0, &s);
  MIDASgetPlayStatus(0, &s);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(s.pattern, 5u);
  EXPECT_EQ(s.row, 2u) << "two busy polls: two milliseconds";
  midasSetStatusHook(nullptr, nullptr);
}

#ifdef RETRACE_TEST_MODULE
// The generated show module, if the build has made it.
TEST(ShowModule, HeardRowChangesExactlyWhenBothPlayersChangeIt) {
  std::vector<uint8_t> song = readFile(RETRACE_TEST_MODULE);
  if (song.empty()) GTEST_SKIP() << "no " << RETRACE_TEST_MODULE << " yet";
  expectExactAtEveryChange(song, writeData("show", song));
  expectExactAtEveryChange(song, writeData("showu", song), true);
}
#endif

}  // namespace
