/*
 * Runs argument lists through cliParse and checks the HostOptions it fills in or the reason it
 * gives for refusing. The parse helper turns a list of strings into the argc and argv a program
 * would get, and the tests cover the defaults, one call with many options, and a table of refused
 * input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace {

// The options keep pointers into argv, so the strings outlive the call.
bool parse(const std::vector<std::string>& args, HostOptions* o, std::string* err = nullptr) {
  // Each call replaces these strings, so check the pointer fields of an options struct before
  // parsing again.
  static std::vector<std::string> kept;
  kept = args;
  // The program name goes in before the pointers are taken, because inserting moves the strings
  // and would leave argv dangling.
  kept.insert(kept.begin(), "retrace");
  std::vector<char*> argv;
  for (std::string& a : kept) argv.push_back(a.data());
  char e[256];
  bool ok = cliParse((int)argv.size(), argv.data(), o, e, sizeof e);
  if (err) *err = e;
  return ok;
}

TEST(Cli, NoOptionsRunTheShowInAWindowWithSound) {
  HostOptions o;
  ASSERT_TRUE(parse({}, &o));
  EXPECT_FALSE(o.headless);
  EXPECT_EQ(o.dataDir, nullptr);
  EXPECT_EQ(o.startScene, 1);
  EXPECT_EQ(o.scale, 0);
  EXPECT_EQ(o.maxSeconds, 0.0);
  EXPECT_FALSE(o.swap0Immediate || o.noDither || o.noAccelerator || o.clockFixed);
}

TEST(Cli, EveryOptionLandsInItsField) {
  HostOptions o;
  ASSERT_TRUE(parse({"--data", "d", "--headless", "--trace", "t.json", "--fullscreen", "--scale", "3", "--filter",
                     "linear", "--swap0-immediate", "--no-dither", "--no-accelerator", "--clock", "4000000000",
                     "--start-scene", "8", "--max-seconds", "2.5", "--audio-latency", "30", "--record", "v.mkv",
                     "--frames", "f", "--contact-sheet", "c.png", "--record-scale", "2", "--render-scale", "3",
                     "--thin-lines"},
                    &o));
  EXPECT_STREQ(o.dataDir, "d");
  EXPECT_TRUE(o.headless && o.fullscreen && o.linear && o.swap0Immediate && o.noDither && o.noAccelerator);
  EXPECT_STREQ(o.tracePath, "t.json");
  EXPECT_EQ(o.scale, 3);
  EXPECT_TRUE(o.clockFixed);
  // This value is above 2147483647, so it fits only an unsigned 32-bit field; the refused
  // 4294967296 is one past that field's range.
  EXPECT_EQ(o.clockSeconds, 4000000000u);
  EXPECT_EQ(o.startScene, 8);
  EXPECT_EQ(o.maxSeconds, 2.5);
  EXPECT_EQ(o.audioLatencyMs, 30.0);
  EXPECT_STREQ(o.recordPath, "v.mkv");
  EXPECT_STREQ(o.framesDir, "f");
  EXPECT_STREQ(o.contactSheet, "c.png");
  EXPECT_EQ(o.recordScale, 2);
  EXPECT_EQ(o.renderScale, 3);
  EXPECT_TRUE(o.thinLines);
  // The word "fit" is stored as -1, which keeps it apart from the default of 0.
  ASSERT_TRUE(parse({"--scale", "fit"}, &o));
  EXPECT_EQ(o.scale, -1);
}

TEST(Cli, BadInputIsRefusedWithAReason) {
  // Several rows sit just outside a range, such as scenes 0 and 9. At 48000 samples a second,
  // 0.00001 s is 0.48 of a sample, which rounds to 0.
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},          {"--data"},           {"--scale", "0"},      {"--scale", "2x"},
      {"--scale", "17"},    {"--filter", "cubic"}, {"--clock", "-1"},     {"--clock", "4294967296"},
      {"--clock", "1.5"},   {"--start-scene", "0"}, {"--start-scene", "9"}, {"--max-seconds", "0"},
      {"--max-seconds", "nan"}, {"--max-seconds", "inf"}, {"--audio-latency", "-5"}, {"--record-scale", "0"},
      {"--render-scale", "0"}, {"--render-scale", "5"}, {"--render-scale", "2.5"}, {"--render-scale"},
      {"headless"},
      // Less than half a sample of show time rounds to no limit at all.
      {"--max-seconds", "1e-9"}, {"--max-seconds", "0.00001"},
  };
  for (const auto& args : bad) {
    HostOptions o;
    std::string err;
    EXPECT_FALSE(parse(args, &o, &err)) << args[0];
    EXPECT_NE(err.find(args[0]), std::string::npos) << "reason names the option: " << err;
  }
}

}  // namespace
