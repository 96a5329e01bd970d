// Replays the kept 3DF fuzz corpus through the fuzz target in every build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(Glide3dfCorpus, EveryKeptInputRunsCleanly) {
  namespace fs = std::filesystem;
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(RETRACE_3DF_CORPUS)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(e.path().filename().string());
    // The target traps on a broken rule and otherwise returns 0, so a bad input ends the whole
    // test program here.
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    files++;
  }
  // Without this, an empty corpus directory would pass with nothing replayed; at least 11 files
  // must run.
  EXPECT_GT(files, 10);
}
