/*
 * Builds a small directory tree on disk for each test and checks how show paths, with backslashes
 * and any letter case, are mapped to real files inside it. SetUp creates the tree and points the
 * host layer at it, and TearDown points it away and deletes it. The tests go through hostMapPath
 * for the mapping alone and hostFileOpen for mapping, checks and opening together.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "files.h"

namespace {

// A data tree with the show's own spellings on disk and one file outside it.
class FilesTest : public testing::Test {
 protected:
  // The data directory lies inside root, so a path that climbs one level would reach secret.txt.
  std::string root, data;
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's trees.
    root = testing::TempDir() + "files-" + std::to_string(getpid());
    data = root + "/data";
    mkdir(root.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    mkdir((data + "/Graphics").c_str(), 0755);
    mkdir((data + "/3dObjects").c_str(), 0755);
    touch(data + "/TZL.xm");
    touch(data + "/Graphics/Text1.pcx");
    touch(data + "/3dObjects/star.d3o");
    // This needs a case-sensitive file system; otherwise both names would be one file.
    touch(data + "/3dObjects/Star.D3O");  // a second file differing only by case
    touch(root + "/secret.txt");
    hostSetDataDir(data.c_str());
  }
  void TearDown() override {
    // The data directory is shared by the whole process, so it is reset before the tree it names
    // disappears.
    hostSetDataDir(".");
    std::string cmd = "rm -rf '" + root + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }
  // Each file holds its own full path, so a test can tell from the content which file was opened.
  // A failed ASSERT here leaves only this function, not SetUp.
  static void touch(const std::string& p) {
    FILE* f = fopen(p.c_str(), "w");
    ASSERT_NE(f, nullptr) << p;
    fputs(p.c_str(), f);
    fclose(f);
  }
  // Cuts the data directory off the front of the result, so the expected values start at the slash
  // after it. A refusal becomes a marker that no mapped path can equal.
  std::string map(const char* show, bool mustExist = true) {
    char out[4096];
    if (!hostMapPath(show, out, sizeof out, mustExist)) return "<refused>";
    return std::string(out).substr(data.size());
  }
};

TEST_F(FilesTest, ShowSpellingsReachTheFilesOnDisk) {
  EXPECT_EQ(map("TZL.xm"), "/TZL.xm");
  EXPECT_EQ(map("tzl.XM"), "/TZL.xm");
  EXPECT_EQ(map("Graphics\\Text1.pcx"), "/Graphics/Text1.pcx");
  EXPECT_EQ(map("GRAPHICS\\text1.PCX"), "/Graphics/Text1.pcx");
  EXPECT_EQ(map("3dobjects\\star.d3o"), "/3dObjects/star.d3o");
  EXPECT_EQ(map("3dObjects/Star.D3O"), "/3dObjects/Star.D3O");  // the exact spelling wins
  EXPECT_EQ(map("Graphics\\.\\Text1.pcx"), "/Graphics/Text1.pcx");
  EXPECT_EQ(map("Graphics\\\\Text1.pcx"), "/Graphics/Text1.pcx");
  EXPECT_EQ(map("Graphics\\Missing.pcx"), "<refused>");
  EXPECT_EQ(map("Graphics\\New.pcx", false), "/Graphics/New.pcx");
  // The existing directory takes its spelling from disk, while the new file keeps the spelling it
  // was asked for.
  EXPECT_EQ(map("graphics\\new.pcx", false), "/Graphics/new.pcx");
  EXPECT_EQ(map("Nowhere\\New.pcx", false), "<refused>");  // only the last part may be new
}

TEST_F(FilesTest, NoPathLeavesTheDataTree) {
  // Graphics/../TZL.xm would end inside the tree and is still refused.
  const char* escapes[] = {
      "..\\secret.txt",           "../secret.txt",       "Graphics\\..\\..\\secret.txt",
      "Graphics/../TZL.xm",       "/etc/passwd",         "\\etc\\passwd",
      "C:\\secret.txt",           "c:secret.txt",        "",
      "Graphics\\",               ".",                   "Graphics\\..",
  };
  for (const char* p : escapes) {
    EXPECT_EQ(map(p), "<refused>") << p;
    // With mustExist false a missing file is no reason to refuse, so the refusal must come from
    // the form of the path.
    EXPECT_EQ(map(p, false), "<refused>") << p;
    EXPECT_EQ(hostFileOpen(p, "rb"), nullptr) << p;
  }
  // "/TZL.xm" and its terminator alone fill 8 bytes, leaving no room for the data directory. The
  // output must then be an empty string, not a cut-off path.
  char tiny[8];
  EXPECT_FALSE(hostMapPath("TZL.xm", tiny, sizeof tiny, true));
  EXPECT_STREQ(tiny, "");
}

TEST_F(FilesTest, OpenReadsAndWritesThroughTheMapping) {
  FILE* f = hostFileOpen("graphics\\TEXT1.pcx", "rb");
  ASSERT_NE(f, nullptr);
  char buf[4096] = {};
  ASSERT_GT(fread(buf, 1, sizeof buf - 1, f), 0u);
  fclose(f);
  EXPECT_EQ(std::string(buf), data + "/Graphics/Text1.pcx");

  f = hostFileOpen("GRAPHICS\\out.pcx", "wb");
  ASSERT_NE(f, nullptr);
  fclose(f);
  struct stat st;
  EXPECT_EQ(stat((data + "/Graphics/out.pcx").c_str(), &st), 0);
}

TEST_F(FilesTest, ReadingRefusesWhatIsNotAFileOrTooLargeAndSaysWhy) {
  mkdir((data + "/Graphics/Dir.pcx").c_str(), 0755);
  ASSERT_EQ(mkfifo((data + "/TZL2.xm").c_str(), 0644), 0);  // opening it must not wait for a writer
  // The link itself is in the tree, but the check reports the type of what it points to.
  ASSERT_EQ(symlink("/dev/zero", (data + "/zero.xm").c_str()), 0);
  int fd = open((data + "/big.xm").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, (64LL << 20) + 1), 0);  // one byte past a module's limit, sparse
  close(fd);
  fd = open((data + "/edge.xm").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 64LL << 20), 0);  // exactly the limit
  close(fd);
  struct {
    const char* path;
    const char* problem;  // null: opens
  } cases[] = {
      {"Graphics\\Dir.pcx", "it is a directory, not a file"},
      {"TZL2.xm", "it is a FIFO, not a file"},
      {"zero.xm", "it is a character device, not a file"},
      {"big.xm", "it is 67108865 bytes, more than the 64 MiB a module may have"},
      {"edge.xm", nullptr},
      {"Graphics\\Text1.pcx", nullptr},
  };
  // The problem text belongs to the latest open, so it is read before the next one.
  for (const auto& c : cases) {
    FILE* f = hostFileOpen(c.path, "rb");
    if (c.problem) {
      EXPECT_EQ(f, nullptr) << c.path;
      ASSERT_NE(hostFileProblem(), nullptr) << c.path;
      EXPECT_STREQ(hostFileProblem(), c.problem) << c.path;
    } else {
      EXPECT_NE(f, nullptr) << c.path;
      EXPECT_EQ(hostFileProblem(), nullptr) << c.path;
    }
    if (f) fclose(f);
  }
  // A missing file is not a problem of the file: the callers print their own message.
  EXPECT_EQ(hostFileOpen("Graphics\\Missing.pcx", "rb"), nullptr);
  EXPECT_EQ(hostFileProblem(), nullptr);
  // The limit follows from the name alone, as no such file exists in this tree: 1 MiB here against
  // 64 MiB for the .xm files above.
  EXPECT_EQ(hostFileSizeLimit("textures\\green.3DF"), 1LL << 20);
}

}  // namespace
