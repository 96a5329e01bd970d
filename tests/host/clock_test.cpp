#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "clock.h"
#include "host.h"
#include "trace.h"

namespace {

std::vector<uint16_t> frameOf(uint16_t v) { return std::vector<uint16_t>(640 * 480, v); }

void swap(uint16_t v, uint32_t interval = 1) {
  std::vector<uint16_t> f = frameOf(v);
  clockSwapHook(nullptr, interval, f.data());
}

struct Tick {
  int64_t tick;
  uint16_t frame;  // first pixel of the frame handed over
  int16_t firstSample, lastSample;
  int frames;
};

struct Recorder {
  std::vector<Tick> ticks;
  int16_t next = 0;  // the source counts frames, so gaps and repeats show
};

void recordTick(void* user, int64_t tick, const uint16_t* frame, const int16_t* audio, int frames) {
  ((Recorder*)user)->ticks.push_back({tick, frame[0], audio[0], audio[frames * 2 - 1], frames});
}

void countingSource(void* user, int16_t* out, int frames) {
  Recorder* r = (Recorder*)user;
  for (int i = 0; i < frames; i++) {
    out[i * 2] = r->next;
    out[i * 2 + 1] = r->next++;
  }
}

class VirtualClock : public testing::Test {
 protected:
  Recorder rec;
  void SetUp() override {
    clockInit(CLOCK_MODE_VIRTUAL);
    clockSetShown(true);
    clockSetMaxSeconds(0);
    clockSetTickObserver(recordTick, &rec);
    clockSetAudioSource(countingSource, &rec);
    clockStart();
  }
  void TearDown() override {
    clockSetTickObserver(nullptr, nullptr);
    clockSetAudioSource(nullptr, nullptr);
  }
};

TEST_F(VirtualClock, SwapsGoToTheNextTickAndBusyPollsAddAMillisecond) {
  struct Step {
    char what;  // 's' swap(1), '0' swap(0), 'p' poll
    int64_t want;
  } steps[] = {
      {'s', 800},  {'0', 1600}, {'p', 1600},  // the first poll after a swap is the frame's own
      {'p', 1648}, {'p', 1696}, {'s', 2400},  // a swap from inside a tick ends that tick
      {'p', 2400}, {'s', 3200}, {'s', 4000},
  };
  for (const Step& s : steps) {
    if (s.what == 'p')
      clockOnPoll();
    else
      swap(1, s.what == 's' ? 1 : 0);
    EXPECT_EQ(clockNowSamples(), s.want) << s.what;
  }
  EXPECT_EQ(clockFrameCount(), 5);
  EXPECT_DOUBLE_EQ(clockNowSeconds(), 4000.0 / 48000.0);
  clockStart();  // the music starts: time 0 again, frames still counted
  EXPECT_EQ(clockNowSamples(), 0);
  EXPECT_EQ(clockFrameCount(), 5);
}

TEST_F(VirtualClock, ObserverSeesEveryTickOnceWithTheFrameShownDuringIt) {
  swap(7);                                 // shown from 800 on; tick 0 showed the empty screen
  for (int i = 0; i < 40; i++) clockOnPoll();  // a busy wait crossing two ticks: 800 + 39 ms
  swap(9);
  swap(11);
  ASSERT_EQ(rec.ticks.size(), 5u);
  const uint16_t shown[] = {0, 7, 7, 7, 9};
  for (size_t i = 0; i < rec.ticks.size(); i++) {
    EXPECT_EQ(rec.ticks[i].tick, (int64_t)i);
    EXPECT_EQ(rec.ticks[i].frame, shown[i]) << "tick " << i;
    EXPECT_EQ(rec.ticks[i].frames, 800);
    EXPECT_EQ(rec.ticks[i].firstSample, (int16_t)(i * 800)) << "audio in order, none lost";
    EXPECT_EQ(rec.ticks[i].lastSample, (int16_t)(i * 800 + 799));
  }
  EXPECT_EQ(clockShownFrame()[640 * 480 - 1], 11);
}

TEST_F(VirtualClock, UnshownTicksStillConsumeTheirAudio) {
  clockSetShown(false);
  swap(1);
  swap(2);
  clockSetShown(true);
  swap(3);
  ASSERT_EQ(rec.ticks.size(), 1u);
  EXPECT_EQ(rec.ticks[0].tick, 2);
  EXPECT_EQ(rec.ticks[0].frame, 2);
  EXPECT_EQ(rec.ticks[0].firstSample, (int16_t)1600);
}

TEST_F(VirtualClock, SwitchingToRealTimeKeepsShowTimeGoing) {
  swap(1);
  swap(1);
  clockSetMode(CLOCK_MODE_REALTIME);
  int64_t t = clockNowSamples();
  EXPECT_GE(t, 1600);
  EXPECT_LT(t, 1600 + 48 * 50);  // within 50 ms of where the virtual clock stood
  clockSetMode(CLOCK_MODE_VIRTUAL);
}

TEST_F(VirtualClock, TimeLimitStopsCleanlyThroughTheStopHandlers) {
  EXPECT_EXIT(
      {
        hostAtStop([](void*) { fprintf(stderr, "handler ran at %lld\n", (long long)clockNowSamples()); }, nullptr);
        clockSetMaxSeconds(0.05);  // 2400 samples: the third swap reaches it
        for (int i = 0; i < 100; i++) swap(1);
        exit(3);
      },
      testing::ExitedWithCode(0), "handler ran at 2400");
}

TEST(RealTimeClock, SwapsWaitForTheRetraceUnlessSwap0IsImmediate) {
  clockInit(CLOCK_MODE_REALTIME);
  clockSetMaxSeconds(0);
  clockStart();
  clockSetSwap0Immediate(false);
  // Each swap waits for a retrace later than the one before: both intervals wait.
  for (int i = 0; i < 6; i++) {
    swap(1, i % 2);
    EXPECT_GE(clockNowSeconds(), (i + 1) / 60.0 - 1e-4) << "swap " << i << " (interval " << i % 2 << ")";
  }

  clockSetSwap0Immediate(true);
  double t0 = clockWallSeconds();
  for (int i = 0; i < 6; i++) swap(1, 0);
  EXPECT_LT(clockWallSeconds() - t0, 5.0 / 60.0);
  clockSetSwap0Immediate(false);
}

TEST(Trace, OneJsonLinePerSwapAndSceneEvent) {
  std::string path = testing::TempDir() + "trace-" + std::to_string(getpid()) + ".jsonl";
  clockInit(CLOCK_MODE_VIRTUAL);
  clockSetMaxSeconds(0);
  clockStart();
  ASSERT_TRUE(traceOpen(path.c_str()));
  traceSetDigest([](const uint16_t*) -> uint64_t { return 0x00c0ffee12345678u; });  // 16 digits, leading zeros kept
  traceSetMusic(0, 0);
  traceSceneStart(3);
  swap(1, 1);  // a swap during the set-up: phase 0
  traceSetPhase(2);
  traceSetMusic(5, 63);
  swap(1, 0);
  traceSceneEnd(3);
  traceClose();
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  const std::vector<std::string> want = {
      R"({"event":"scene-start","scene":3,"t":0.000000,"frame":0,"pattern":0,"row":0})",
      R"({"frame":1,"t":0.016667,"scene":3,"phase":0,"swap":1,"pattern":0,"row":0,"digest":"00c0ffee12345678"})",
      R"({"frame":2,"t":0.033333,"scene":3,"phase":2,"swap":0,"pattern":5,"row":63,"digest":"00c0ffee12345678"})",
      R"({"event":"scene-end","scene":3,"t":0.033333,"frame":2,"pattern":5,"row":63})",
  };
  EXPECT_EQ(lines, want);
  EXPECT_EQ(traceScene(), 3);
  EXPECT_EQ(tracePhase(), 2);
  traceSetDigest(nullptr);
  unlink(path.c_str());
}

// With a device that draws behind the caller's back, the clock copies the
// frame only when it reads it, and each swap's line carries the digest of
// that swap's frame, not of the one after it.
TEST(Trace, DigestOfEachSwapsOwnFrameWhenTheCopyWaits) {
  std::string path = testing::TempDir() + "trace-late-" + std::to_string(getpid()) + ".jsonl";
  static uint16_t* pendingDst;
  static const uint16_t* pendingFront;
  static int copies;
  pendingDst = nullptr;
  copies = 0;
  clockSetFrameCopy(
      [](uint16_t* dst, const uint16_t* front) {
        pendingDst = dst;
        pendingFront = front;
      },
      []() {
        if (!pendingDst) return;
        memcpy(pendingDst, pendingFront, 640 * 480 * sizeof(uint16_t));
        pendingDst = nullptr;
        copies++;
      });
  clockInit(CLOCK_MODE_VIRTUAL);
  clockSetMaxSeconds(0);
  clockStart();
  ASSERT_TRUE(traceOpen(path.c_str()));
  traceSetDigest([](const uint16_t* frame) -> uint64_t { return frame[0]; });
  // The frames stay in place until the copy is made, as a device's buffers do.
  std::vector<uint16_t> a = frameOf(0xA), b = frameOf(0xB), c = frameOf(0xC);
  clockSwapHook(nullptr, 1, a.data());
  EXPECT_EQ(copies, 0);  // nothing read the frame yet
  clockSwapHook(nullptr, 1, b.data());
  traceSceneEnd(3);
  clockSwapHook(nullptr, 1, c.data());
  EXPECT_EQ(clockShownFrame()[0], 0xC);
  traceClose();
  clockSetFrameCopy(nullptr, nullptr);
  traceSetDigest(nullptr);
  std::ifstream in(path);
  std::vector<std::string> digests;
  for (std::string l; std::getline(in, l);) {
    const size_t at = l.find("\"digest\":\"");
    digests.push_back(at == std::string::npos ? "event" : l.substr(at + 10, 16));
  }
  const std::vector<std::string> want = {"000000000000000a", "000000000000000b", "event", "000000000000000c"};
  EXPECT_EQ(digests, want);
  unlink(path.c_str());
}

}  // namespace
