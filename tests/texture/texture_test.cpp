// The texture table: request order, sharing by exact name, missing files,
// the shared texture-memory counter and the table's limits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "glide.h"
#include "texture.h"

namespace {

// Each test starts from a fresh temporary data directory, an empty texture table and a
// texture-memory counter at zero. Tests put small 3DF files there with write565, load them through
// texFindOrLoad (a table slot) or texLoad (a slot the caller owns), then read gTextures,
// gTextureCount and gTexMemNext back. Both ways of loading advance the one counter, so the start
// addresses a test expects depend on the order of its earlier loads.
class TextureTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array, and dir_ is
    // copied from it only after the call.
    char tmpl[] = "/tmp/retrace-tex-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(system(("mkdir -p " + dir_ + "/textures").c_str()), 0);
    hostSetDataDir(dir_.c_str());
    glideReset();
    // Zeroed slots have null data pointers, which is what lets TearDown call free on the whole
    // table however few slots a test used.
    memset(gTextures, 0, sizeof gTextures);
    gTextureCount = 0;
    gTexMemNext = 0;
  }
  void TearDown() override {
    // Texel buffers belong to their slots for the whole run; tests give them back.
    for (int i = 0; i < TEXTURE_SLOTS; i++) free(gTextures[i].info.data);
    // Cleared only after the buffers are freed: the pointers are lost here, and a stale one left
    // behind would dangle in the global table.
    memset(gTextures, 0, sizeof gTextures);
    hostSetDataDir(".");
    ASSERT_EQ(system(("rm -rf " + dir_).c_str()), 0);
  }

  // A square RGB565 texture of side texels, one level; texel i holds seed + i.
  void write565(const char* showPath, int side, uint16_t seed) {
    // The level is the base-2 logarithm of the side: 16 gives 4, 256 gives 8. A side that is not a
    // power of two would round up and no longer match the texel count, so pass powers of two.
    // Equal small and large levels mean a single level.
    Gu3dfHeader h = {};
    h.width = h.height = (FxU32)side;
    int lod = 0;
    while ((1 << lod) < side) lod++;
    h.small_lod = h.large_lod = lod;
    h.aspect_ratio = GR_ASPECT_LOG2_1x1;
    h.format = GR_TEXFMT_RGB_565;
    std::vector<uint16_t> texels((size_t)side * side);
    for (size_t i = 0; i < texels.size(); i++) texels[i] = (uint16_t)(seed + i);
    // A failed ASSERT returns from this helper only; the calling test is marked as failed but
    // carries on.
    ASSERT_TRUE(gu3dfWrite((dir_ + "/" + slashes(showPath)).c_str(), &h, nullptr, texels.data()));
  }

  // Works on a copy, so tests can hand the backslash spelling to the table unchanged while the
  // file is written under a host path.
  static std::string slashes(const char* showPath) {
    std::string s = showPath;
    for (char& c : s)
      if (c == '\\') c = '/';
    return s;
  }

  std::string dir_;
};

// The name is left out on purpose: a slot taken for a missing file is zero here yet keeps its
// name.
bool slotIsZero(const TextureSlot& s) {
  return s.info.smallLodLog2 == 0 && s.info.largeLodLog2 == 0 && s.info.aspectRatioLog2 == 0 &&
         s.info.format == 0 && s.info.data == nullptr && s.startAddress == 0;
}

TEST_F(TextureTable, SlotsInRequestOrderSharedByExactName) {
  write565("textures\\green.3df", 16, 100);  // 16x16x2 = 512 bytes
  write565("textures\\paars.3df", 32, 200);  // 2048 bytes
  EXPECT_EQ(texFindOrLoad("textures\\green.3df"), 0);
  EXPECT_EQ(gTexMemNext, 512u);
  EXPECT_EQ(texFindOrLoad("textures\\paars.3df"), 1);
  EXPECT_EQ(gTexMemNext, 512u + 2048u);
  // Asked again: same slot, no second download.
  EXPECT_EQ(texFindOrLoad("textures\\green.3df"), 0);
  EXPECT_EQ(texFindOrLoad("textures\\paars.3df"), 1);
  // The unchanged counter is the evidence that the repeated requests downloaded nothing.
  EXPECT_EQ(gTexMemNext, 512u + 2048u);
  EXPECT_EQ(gTextureCount, 2);

  const TextureSlot& g = gTextures[0];
  EXPECT_STREQ(g.name, "textures\\green.3df");
  EXPECT_EQ(g.startAddress, 0u);
  EXPECT_EQ(g.info.largeLodLog2, GR_LOD_LOG2_16);
  EXPECT_EQ(g.info.smallLodLog2, GR_LOD_LOG2_16);
  EXPECT_EQ(g.info.aspectRatioLog2, GR_ASPECT_LOG2_1x1);
  EXPECT_EQ(g.info.format, GR_TEXFMT_RGB_565);
  ASSERT_NE(g.info.data, nullptr);
  const uint16_t* texels = (const uint16_t*)g.info.data;
  EXPECT_EQ(texels[0], 100);
  // The last of the 256 texels: seed 100 + 255.
  EXPECT_EQ(texels[255], 355);
  EXPECT_EQ(gTextures[1].startAddress, 512u);
}

TEST_F(TextureTable, NamesDifferingInCaseTakeTwoSlots) {
  // The data tree maps both spellings to the one file, but the table compares
  // the names as given.
  write565("textures\\green.3df", 16, 0);
  EXPECT_EQ(texFindOrLoad("textures\\green.3df"), 0);
  EXPECT_EQ(texFindOrLoad("textures\\Green.3df"), 1);
  // A different separator is a different name too, so the same file is downloaded a third time,
  // and the three copies start at 0, 512 and 1024.
  EXPECT_EQ(texFindOrLoad("textures/green.3df"), 2);
  EXPECT_EQ(gTexMemNext, 3u * 512u);
  EXPECT_EQ(gTextures[1].startAddress, 512u);
}

TEST_F(TextureTable, MissingFileTakesASlotOnceAndStillSetsTheTextureState) {
  write565("textures\\green.3df", 16, 0);
  testing::internal::CaptureStdout();
  int32_t first = texFindOrLoad("textures\\gone.3df");
  int32_t again = texFindOrLoad("textures\\gone.3df");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(again, 0);
  // Two requests, one message: the second finds the name in slot 0 and does not try the file
  // again.
  EXPECT_EQ(out, "Can't find Texture (textures\\gone.3df) file\n");
  EXPECT_EQ(gTexMemNext, 0u);
  EXPECT_EQ(gTextureCount, 1);
  EXPECT_TRUE(slotIsZero(gTextures[0]));
  EXPECT_STREQ(gTextures[0].name, "textures\\gone.3df");

  GlideState s;
  glideGetState(&s);
  EXPECT_EQ(s.texMinFilter, GR_TEXTUREFILTER_BILINEAR);
  EXPECT_EQ(s.texMagFilter, GR_TEXTUREFILTER_BILINEAR);
  EXPECT_EQ(s.texClampS, GR_TEXTURECLAMP_WRAP);
  EXPECT_EQ(s.texClampT, GR_TEXTURECLAMP_WRAP);
  EXPECT_EQ(s.texRgbFunction, GR_COMBINE_FUNCTION_LOCAL);
  EXPECT_EQ(s.texRgbFactor, GR_COMBINE_FACTOR_ZERO);
  EXPECT_EQ(s.texAlphaFunction, GR_COMBINE_FUNCTION_LOCAL);
  EXPECT_EQ(s.texAlphaFactor, GR_COMBINE_FACTOR_ZERO);

  // The next real texture still starts at address 0, in the next slot.
  EXPECT_EQ(texFindOrLoad("textures\\green.3df"), 1);
  EXPECT_EQ(gTextures[1].startAddress, 0u);
}

TEST_F(TextureTable, SceneOwnedLoadShiftsTheNextTableTexture) {
  write565("textures\\green.3df", 16, 0);
  write565("textures\\lens1.3df", 64, 0);  // 8192 bytes
  write565("textures\\paars.3df", 16, 0);
  texFindOrLoad("textures\\green.3df");
  TextureSlot own;
  // The filler byte shows which fields texLoad writes and which it leaves alone.
  memset(&own, 0x5a, sizeof own);
  EXPECT_TRUE(texLoad("textures\\lens1.3df", &own, 0));
  EXPECT_EQ(own.startAddress, 512u);
  EXPECT_EQ(own.name[0], 0x5a);  // texLoad leaves the name alone
  // Slot 1, not 2: the load into the caller's slot used texture memory but no table entry.
  EXPECT_EQ(texFindOrLoad("textures\\paars.3df"), 1);
  EXPECT_EQ(gTextures[1].startAddress, 512u + 8192u);
  // The same file loaded again through texLoad takes memory again.
  TextureSlot second = {};
  texLoad("textures\\lens1.3df", &second, 0);
  EXPECT_EQ(second.startAddress, 512u + 8192u + 512u);
  // These slots are outside gTextures, so TearDown does not reach their buffers.
  free(own.info.data);
  free(second.info.data);
  EXPECT_EQ(gTexMemNext, 512u + 8192u + 512u + 8192u);
}

TEST_F(TextureTable, CallerSlotOfMissingFileIsClearedNotLeftAsFound) {
  TextureSlot own;
  memset(&own, 0x5a, sizeof own);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(texLoad("textures\\gone.3df", &own, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't find Texture (textures\\gone.3df) file\n");
  EXPECT_TRUE(slotIsZero(own));
  EXPECT_EQ(gTexMemNext, 0u);
}

TEST_F(TextureTable, RefusesNamesTooLongAndATableThatIsFull) {
  // This file really exists, so its refusal further down can only come from the full table.
  write565("textures\\a.3df", 8, 0);
  // 19 characters fit the name field; 20 do not.
  std::string fits = "textures\\abcdef.3df";
  std::string tooLong = "textures\\abcdefg.3df";
  ASSERT_EQ(fits.size(), 19u);
  ASSERT_EQ(tooLong.size(), 20u);
  testing::internal::CaptureStdout();
  EXPECT_EQ(texFindOrLoad(fits.c_str()), 0);  // missing, but it has a slot
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_STREQ(gTextures[0].name, fits.c_str());

  testing::internal::CaptureStdout();
  // A refused name also returns 0, the same value as the first slot, so the refusal is checked
  // through the printed name and the unchanged count.
  EXPECT_EQ(texFindOrLoad(tooLong.c_str()), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(tooLong), std::string::npos);
  EXPECT_EQ(gTextureCount, 1);
  EXPECT_EQ(gTextures[1].name[0], 0);

  // Fill the table with distinct (missing) names; the 257th is refused.
  testing::internal::CaptureStdout();
  // Starts at 1 because the 19-character name already holds slot 0. Missing files use no texture
  // memory, so the table fills while the counter stays at 0.
  for (int i = 1; i < TEXTURE_SLOTS; i++) {
    std::string name = "t" + std::to_string(i);
    ASSERT_EQ(texFindOrLoad(name.c_str()), i);
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(gTextureCount, TEXTURE_SLOTS);
  testing::internal::CaptureStdout();
  EXPECT_EQ(texFindOrLoad("textures\\a.3df"), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("textures\\a.3df"), std::string::npos);
  EXPECT_EQ(gTextureCount, TEXTURE_SLOTS);
  EXPECT_EQ(gTexMemNext, 0u);
  // Names already in the full table are still found.
  EXPECT_EQ(texFindOrLoad("t255"), 255);
}

TEST_F(TextureTable, DownloadBeyondTextureMemoryIsRefused) {
  write565("textures\\big.3df", 256, 0);  // 131072 bytes: 32 fill TMU 0
  const uint32_t size = 256u * 256u * 2u;
  // The size must divide the memory exactly, or the loop would stop short of the end and the next
  // load might still fit.
  ASSERT_EQ(GLIDE_TMU_MEMORY % size, 0u);
  TextureSlot slot;
  for (uint32_t i = 0; i < GLIDE_TMU_MEMORY / size; i++) {
    ASSERT_TRUE(texLoad("textures\\big.3df", &slot, 0));
    // Freed on each pass because the next load replaces the pointer. This gives back host memory
    // only; the texture-memory counter keeps rising.
    free(slot.info.data);
  }
  EXPECT_EQ(gTexMemNext, GLIDE_TMU_MEMORY);
  memset(&slot, 0x5a, sizeof slot);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(texLoad("textures\\big.3df", &slot, 0));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("textures\\big.3df"), std::string::npos);
  EXPECT_TRUE(slotIsZero(slot));
  EXPECT_EQ(gTexMemNext, GLIDE_TMU_MEMORY);

  // Through the table the slot is taken and keeps the all-zero state.
  testing::internal::CaptureStdout();
  // Index 0, since the loads above went into a caller's slot and left the table empty.
  EXPECT_EQ(texFindOrLoad("textures\\big.3df"), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(slotIsZero(gTextures[0]));
  EXPECT_EQ(gTextureCount, 1);
}

TEST_F(TextureTable, FileCutShortKeepsItsTexelsAndTheRestIsZero) {
  // 16 x 16 texels of 2 bytes; the file loses its last 200 bytes, so 156
  // texels are there and 100 are not. The buffer starts as heap garbage in a
  // careless loader, so the test fills the heap with a pattern first.
  write565("textures\\cut.3df", 16, 1000);
  std::string path = dir_ + "/textures/cut.3df";
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  std::vector<unsigned char> bytes(4096);
  bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
  fclose(f);
  // Cutting from the end leaves the header whole and 512 - 200 = 312 bytes of texels.
  bytes.resize(bytes.size() - 200);
  f = fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  // Same size as the texel buffer, so the allocator is likely to hand this dirtied block to the
  // loader; bytes it failed to clear would then show up as 0xA5.
  void* dirty = malloc(512);
  memset(dirty, 0xA5, 512);
  free(dirty);

  TextureSlot slot = {};
  testing::internal::CaptureStdout();
  EXPECT_TRUE(texLoad("textures\\cut.3df", &slot, 0));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Damaged Texture (textures\\cut.3df) file: its texel data ends early (312 of 512 bytes); the rest is "
            "black\n");
  ASSERT_NE(slot.info.data, nullptr);
  const uint16_t* t = (const uint16_t*)slot.info.data;
  // Texel 155 is the last one read, 1155; texel 156 onwards must be 0.
  for (int i = 0; i < 256; i++) ASSERT_EQ(t[i], i < 156 ? (uint16_t)(1000 + i) : 0) << i;
  free(slot.info.data);
}

TEST_F(TextureTable, FileThereButUnusableIsNamedWithTheReason) {
  struct Case {
    const char* what;
    const char* contents;  // null: a directory of that name
    const char* message;
  } cases[] = {
      {"directory", nullptr, "Can't use Texture (textures\\t.3df) file: it is a directory, not a file\n"},
      {"empty", "", "Can't use Texture (textures\\t.3df) file: the file is empty\n"},
      {"not 3DF", "GIF89a\n", "Can't use Texture (textures\\t.3df) file: it does not begin with a 3DF header line\n"},
      {"bad lod", "3df v1.1\nrgb565\nlod range: 3 256\naspect ratio: 1 1\n",
       "Can't use Texture (textures\\t.3df) file: its header gives a lod range or aspect ratio no texture can have\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = dir_ + "/textures/t.3df";
    // The cases share one path and the first leaves a directory there, which fopen could not open
    // for writing.
    ASSERT_EQ(system(("rm -rf " + path).c_str()), 0);
    if (c.contents) {
      FILE* f = fopen(path.c_str(), "wb");
      ASSERT_TRUE(f);
      // An empty string writes nothing and so leaves an empty file, unlike null, which selects the
      // directory case.
      fputs(c.contents, f);
      fclose(f);
    } else {
      ASSERT_EQ(system(("mkdir " + path).c_str()), 0);
    }
    TextureSlot slot;
    memset(&slot, 0x5a, sizeof slot);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(texLoad("textures\\t.3df", &slot, 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message);
    EXPECT_TRUE(slotIsZero(slot));
    // Checked after every case: a file refused for its contents must not move the counter either.
    EXPECT_EQ(gTexMemNext, 0u);
  }
}

}  // namespace
