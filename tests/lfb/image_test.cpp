#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "image.h"
#include "testdata.h"

namespace {

TEST(ColourReduction, KnownValuesThroughBothForms) {
  struct Case {
    uint8_t r, g, b;
    uint16_t palette, trueColour;
  } cases[] = {
      {255, 255, 255, 0xFFFF, 0xFFFF},
      {0, 0, 0, 0x0000, 0x0000},
      {128, 128, 128, 0x8410, 0x7BEF},  // 16/32/16 against 15/31/15
      {255, 0, 0, 0xF800, 0xF800},
      {0, 255, 0, 0x07E0, 0x07E0},
      {7, 3, 7, 0x0000, 0x0000},
      {8, 4, 8, 0x0821, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.r) << "," << int(c.g) << "," << int(c.b));
    EXPECT_EQ(imageColorFromPalette(c.r, c.g, c.b), c.palette);
    EXPECT_EQ(imageColorFromTrueColor(c.r, c.g, c.b), c.trueColour);
  }
}

TEST(ColourReduction, TrueColourEqualsIntegerFloorForEveryValue) {
  for (int v = 0; v < 256; v++) {
    uint8_t u = (uint8_t)v;
    EXPECT_EQ(imageColorFromTrueColor(u, 0, 0), (v * 31 / 255) << 11) << v;
    EXPECT_EQ(imageColorFromTrueColor(0, u, 0), (v * 63 / 255) << 5) << v;
    EXPECT_EQ(imageColorFromTrueColor(0, 0, u), v * 31 / 255) << v;
  }
}

TEST(ImageAlloc, GivesBlackBlockAndStoresIt) {
  Image565 im = {7, 9, nullptr};
  uint16_t* p = imageAlloc(640, 3, &im);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(im.pixels, p);
  EXPECT_EQ(im.width, 7);  // sizes travel as arguments, the fields stay
  for (int i = 0; i < 640 * 3; i++) ASSERT_EQ(p[i], 0) << i;
  imageFree(&im);
  EXPECT_EQ(im.pixels, nullptr);
}

class PcxLoad : public DataDirTest {
 protected:
  // Decodes stream as a w x h picture; the block holds 2 * w * h pixels.
  std::vector<uint16_t> decode(const std::vector<uint8_t>& stream, int w, int h, bool marker = true) {
    writeFile("p.pcx", pcxBytes(stream, marker));
    Image565 im = {};
    EXPECT_TRUE(pcxLoad("P.PCX", w, h, &im));
    std::vector<uint16_t> out(im.pixels, im.pixels + 2 * w * h);
    imageFree(&im);
    return out;
  }
};

TEST_F(PcxLoad, RunsLiteralsAndTheMarkerPixel) {
  const uint16_t black = 0;
  // 4 x 2 = 8 pixels, row ends crossed by the run of three.
  std::vector<uint8_t> stream = {
      5,          // literal
      0xC0, 77,   // count 0: consumed, nothing written, the counter stays
      0xC1, 200,  // run of one: the only way to reach index 192 and above
      0xC3, 9,    // three pixels, across the end of row 0
      0xC2, 255,  // two
      1,          // literal, the last picture pixel
  };
  std::vector<uint16_t> px = decode(stream, 4, 2);
  std::vector<uint16_t> want = {pcxTestColour(5), pcxTestColour(200), pcxTestColour(9), pcxTestColour(9),
                                pcxTestColour(9), pcxTestColour(255), pcxTestColour(255), pcxTestColour(1),
                                // the marker 12 read as pixel N, then nothing
                                pcxTestColour(12), black, black, black, black, black, black, black};
  EXPECT_EQ(px, want);
}

TEST_F(PcxLoad, LongestRunAndRunIntoTheSpareRoom) {
  // 8 x 8 = 64 pixels: a run of 63 and another of 63 that crosses the end;
  // it is written whole into the spare room and decoding stops.
  std::vector<uint16_t> px = decode({0xFF, 3, 0xFF, 4, 0x07}, 8, 8);
  for (int i = 0; i < 63; i++) ASSERT_EQ(px[i], pcxTestColour(3)) << i;
  for (int i = 63; i < 126; i++) ASSERT_EQ(px[i], pcxTestColour(4)) << i;
  EXPECT_EQ(px[126], 0);  // the literal after the stop is not read
}

TEST_F(PcxLoad, RunCutAtTheEndOfTheSpareRoom) {
  // 2 x 1: two picture pixels and two spare; a run of 63 must stop at four
  // (the sanitiser build catches a write past the block).
  std::vector<uint16_t> px = decode({0xFF, 6}, 2, 1);
  std::vector<uint16_t> want(4, pcxTestColour(6));
  EXPECT_EQ(px, want);
}

TEST_F(PcxLoad, EarlyEndLeavesTheRestBlack) {
  // Header, ten literals, then 768 bytes of 100 and a run byte whose index
  // byte is missing. The last 768 bytes are the palette: every entry grey 100.
  // No marker, so the palette bytes decode as 768 more literals; the run at
  // the end of the file stops decoding and pixels 778 on stay black.
  std::vector<uint8_t> bytes(128, 0);
  bytes.insert(bytes.end(), 10, 1);
  bytes.insert(bytes.end(), 768, 100);
  bytes.push_back(0xC5);
  writeFile("short.pcx", bytes);
  Image565 im = {};
  ASSERT_TRUE(pcxLoad("short.pcx", 32, 32, &im));
  const uint16_t grey = imageColorFromPalette(100, 100, 100);
  for (int i = 0; i < 778; i++) ASSERT_EQ(im.pixels[i], grey) << i;
  for (int i = 778; i < 2 * 1024; i++) ASSERT_EQ(im.pixels[i], 0) << i;
  imageFree(&im);

  // Shorter than a palette: the table is black and nothing is decoded wrongly.
  writeFile("tiny.pcx", {0x0A, 5, 1});
  ASSERT_TRUE(pcxLoad("tiny.pcx", 4, 2, &im));
  for (int i = 0; i < 16; i++) EXPECT_EQ(im.pixels[i], 0) << i;
  imageFree(&im);
}

TEST_F(PcxLoad, MissingFileNamesItAndGivesBlackPicture) {
  Image565 im = {};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(pcxLoad("Graphics\\Nothing.pcx", 640, 280, &im));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Can't find file: Graphics\\Nothing.pcx\n");
  ASSERT_NE(im.pixels, nullptr);
  for (int i = 0; i < 640 * 280; i++) ASSERT_EQ(im.pixels[i], 0) << i;
  imageFree(&im);
}

TEST_F(PcxLoad, WriterRoundTripsThroughLoader) {
  // Widths of the show and an odd one; pixels mix long runs, high indexes
  // (which need a run of one) and noise.
  std::mt19937 rng(5);
  uint8_t palette[768];
  for (int i = 0; i < 768; i++) palette[i] = (uint8_t)rng();
  for (int w : {640, 832, 6, 7}) {
    const int h = 5;
    SCOPED_TRACE(w);
    std::vector<uint8_t> idx(w * h);
    for (int i = 0; i < w * h; i++) {
      int zone = (i / 37) % 3;
      idx[i] = zone == 0 ? 200 : zone == 1 ? (uint8_t)rng() : (uint8_t)(i / 100);
    }
    std::string path = dir_ + "/rt.pcx";
    ASSERT_TRUE(pcxSave(path.c_str(), w, h, idx.data(), palette));

    // Layout a PCX reader expects: header fields, marker 769 bytes from the end.
    FILE* f = fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> file(1 << 20);
    file.resize(fread(file.data(), 1, file.size(), f));
    fclose(f);
    ASSERT_GT(file.size(), 128u + 769u);
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[2], 1);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[65], 1);
    EXPECT_EQ(file[66] | file[67] << 8, w);  // bytes per line: no padding
    EXPECT_EQ(file[8] | file[9] << 8, w - 1);
    EXPECT_EQ(file[10] | file[11] << 8, h - 1);
    EXPECT_EQ(file[file.size() - 769], 12);
    EXPECT_EQ(0, memcmp(&file[file.size() - 768], palette, 768));

    Image565 im = {};
    ASSERT_TRUE(pcxLoad("rt.pcx", w, h, &im));
    for (int i = 0; i < w * h; i++) {
      int c = idx[i];
      ASSERT_EQ(im.pixels[i], imageColorFromPalette(palette[3 * c], palette[3 * c + 1], palette[3 * c + 2])) << i;
    }
    EXPECT_EQ(im.pixels[w * h], imageColorFromPalette(palette[36], palette[37], palette[38]));  // the marker
    imageFree(&im);
  }
}

TEST(PcxSave, RefusesBadArguments) {
  uint8_t idx[4] = {}, pal[768] = {};
  EXPECT_FALSE(pcxSave("/tmp/retrace-lfb-never.pcx", 0, 2, idx, pal));
  EXPECT_FALSE(pcxSave("/tmp/retrace-lfb-never.pcx", 2, -1, idx, pal));
  EXPECT_FALSE(pcxSave("/tmp/retrace-lfb-never.pcx", 2, 2, nullptr, pal));
  EXPECT_FALSE(pcxSave("/nonexistent-dir/x.pcx", 2, 2, idx, pal));
}

class TgaLoad : public DataDirTest {};

// Three rows of two pixels: row k (as stored, bottom first) is grey 40k and
// pure blue.
static std::vector<uint8_t> threeRows() {
  std::vector<uint8_t> bgr;
  for (int k = 0; k < 3; k++) {
    uint8_t v = (uint8_t)(40 * (k + 1));
    bgr.insert(bgr.end(), {v, v, v, 255, 0, 0});
  }
  return bgr;
}

TEST_F(TgaLoad, BottomRowFirstAndHeaderSizesRecorded) {
  writeFile("t.tga", tgaBytes(640, 280, threeRows()));
  Image565 im = {};
  ASSERT_TRUE(tgaLoad("T.tga", 2, 3, &im));
  EXPECT_EQ(im.width, 640);  // from the header, whatever the caller passes
  EXPECT_EQ(im.height, 280);
  for (int k = 0; k < 3; k++) {
    uint8_t v = (uint8_t)(40 * (k + 1));
    int row = 2 - k;
    EXPECT_EQ(im.pixels[row * 2], imageColorFromTrueColor(v, v, v)) << k;
    EXPECT_EQ(im.pixels[row * 2 + 1], 0x001F) << k;
  }
  imageFree(&im);
}

TEST_F(TgaLoad, GreyThroughTheTrueColourReduction) {
  writeFile("g.tga", tgaBytes(2, 1, {128, 128, 128, 255, 255, 255}));
  Image565 im = {};
  ASSERT_TRUE(tgaLoad("g.tga", 2, 1, &im));
  EXPECT_EQ(im.pixels[0], 0x7BEF);
  EXPECT_EQ(im.pixels[1], 0xFFFF);
  imageFree(&im);
}

TEST_F(TgaLoad, EarlyEndAndShortHeader) {
  // Four and a third pixels of a 2 x 3 picture: the bottom row whole, the next
  // row's first pixel, the rest black.
  std::vector<uint8_t> bgr = threeRows();
  bgr.resize(3 * 3 + 1);
  writeFile("e.tga", tgaBytes(2, 3, bgr));
  Image565 im = {};
  ASSERT_TRUE(tgaLoad("e.tga", 2, 3, &im));
  EXPECT_EQ(im.pixels[4], imageColorFromTrueColor(40, 40, 40));
  EXPECT_EQ(im.pixels[5], 0x001F);
  EXPECT_EQ(im.pixels[2], imageColorFromTrueColor(80, 80, 80));
  for (int i : {0, 1, 3}) EXPECT_EQ(im.pixels[i], 0) << i;
  imageFree(&im);

  writeFile("h.tga", {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x02});  // header cut inside the height
  ASSERT_TRUE(tgaLoad("h.tga", 4, 4, &im));
  EXPECT_EQ(im.width, 640);
  EXPECT_EQ(im.height, 0);
  for (int i = 0; i < 16; i++) EXPECT_EQ(im.pixels[i], 0) << i;
  imageFree(&im);
}

TEST_F(TgaLoad, MissingFileMessageAndBlackPicture) {
  Image565 im = {};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(tgaLoad("Graphics\\gone.tga", 4, 2, &im));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't find file: Graphics\\gone.tga");
  ASSERT_NE(im.pixels, nullptr);
  for (int i = 0; i < 8; i++) EXPECT_EQ(im.pixels[i], 0) << i;
  imageFree(&im);
}

}  // namespace
