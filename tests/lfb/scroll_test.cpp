#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "scroll.h"

namespace {

// Font pixel = row << 10 | glyph column (1 + 32 * g + c): never black, and
// each names its glyph, column and row.
uint16_t fontPixel(int g, int c, int row) { return (uint16_t)(row << 10 | (1 + 32 * g + c)); }

class ScrollText : public ::testing::Test {
 protected:
  void SetUp() override {
    memset(gScrollPixel, 0, sizeof gScrollPixel);
    memset(gScrollChar, 0, sizeof gScrollChar);
    for (int row = 0; row < 32; row++)
      for (int g = 0; g < 26; g++)
        for (int c = 0; c < 32; c++) font[row * 832 + 32 * g + c] = fontPixel(g, c, row);
  }
  // What column k from the right edge (0 = column 639) of every row should
  // show, from a list of glyph columns in arrival order; -1 is black.
  void expectRightColumns(const std::vector<int>& arrived, const std::vector<uint16_t>& shown) {
    for (size_t k = 0; k < arrived.size(); k++) {
      int a = arrived[arrived.size() - 1 - k];
      int col = 639 - (int)k;
      for (int row = 0; row < 32; row++) {
        uint16_t want = a < 0 ? 0 : fontPixel(a / 32, a % 32, row);
        ASSERT_EQ(shown[row * 640 + col], want) << "column " << col << " row " << row;
      }
    }
  }
  static void addGlyph(std::vector<int>* arrived, char ch, int from = 0) {
    for (int c = from; c < 32; c++) arrived->push_back(ch == ' ' ? -1 : 32 * (ch - 'A') + c);
  }
  std::vector<uint16_t> font = std::vector<uint16_t>(832 * 32);
  std::vector<uint16_t> strip = std::vector<uint16_t>(640 * 32, 0);
};

TEST_F(ScrollText, FirstCallAtSixteenSkipsHalfTheFirstCharacter) {
  scrollTextStep("HI", 16, strip.data(), font.data(), 0);
  EXPECT_EQ(gScrollPixel[0], 16);
  EXPECT_EQ(gScrollChar[0], 0);
  std::vector<int> arrived;
  addGlyph(&arrived, 'H', 16);
  expectRightColumns(arrived, strip);
  for (int row = 0; row < 32; row++)
    for (int x = 0; x < 624; x++) ASSERT_EQ(strip[row * 640 + x], 0);
}

TEST_F(ScrollText, TextStreamsThroughAndWrapsWithoutAGap) {
  // "AB C" at 8 pixels a call: four calls a character; after the last
  // character comes the first again, the zero never drawn. 20 calls move 160
  // columns through the strip: A from column 8, B, space, C, then A and B.
  std::vector<int> arrived;
  addGlyph(&arrived, 'A', 8);
  addGlyph(&arrived, 'B');
  addGlyph(&arrived, ' ');
  addGlyph(&arrived, 'C');
  addGlyph(&arrived, 'A');
  addGlyph(&arrived, 'B');
  arrived.resize(160);
  for (int i = 0; i < 20; i++) scrollTextStep("AB C", 8, strip.data(), font.data(), 3);
  expectRightColumns(arrived, strip);
  EXPECT_EQ(gScrollChar[3], 1);  // on B again
  EXPECT_EQ(gScrollPixel[3], 0);
}

TEST_F(ScrollText, TwoScrollersKeepTheirOwnPlace) {
  std::vector<uint16_t> fast(640 * 32, 0), slow(640 * 32, 0);
  for (int i = 0; i < 5; i++) {
    scrollTextStep("XYZ", 16, fast.data(), font.data(), 0);
    scrollTextStep("XYZ", 8, slow.data(), font.data(), 1);
  }
  std::vector<int> a, b;
  addGlyph(&a, 'X', 16);
  addGlyph(&a, 'Y');
  addGlyph(&a, 'Z');
  a.resize(80);
  addGlyph(&b, 'X', 8);
  addGlyph(&b, 'Y');
  b.resize(40);
  expectRightColumns(a, fast);
  expectRightColumns(b, slow);
  EXPECT_EQ(gScrollChar[0], 2);
  EXPECT_EQ(gScrollChar[1], 1);
}

TEST_F(ScrollText, CharactersWithoutAGlyphDrawAsSpaces) {
  // Lower case, digits and bytes above 127 would index outside the font.
  for (int i = 0; i < 8; i++) scrollTextStep("a1\xC3~", 16, strip.data(), font.data(), 2);
  for (uint16_t p : strip) ASSERT_EQ(p, 0);
  EXPECT_EQ(gScrollChar[2], 0);  // four characters of two calls: back at the first
}

TEST_F(ScrollText, BadSpeedsAndScrollerNumbersAreRefused) {
  strip.assign(strip.size(), 0x1234);
  std::vector<uint16_t> before = strip;
  for (int speed : {0, -8, 3, 12, 33, 64}) scrollTextStep("ABC", speed, strip.data(), font.data(), 0);
  for (int n : {-1, 16, 1000}) scrollTextStep("ABC", 16, strip.data(), font.data(), n);
  EXPECT_EQ(strip, before);
  for (int n = 0; n < 16; n++) {
    EXPECT_EQ(gScrollPixel[n], 0) << n;
    EXPECT_EQ(gScrollChar[n], 0) << n;
  }
  // Every divisor of 32 is taken.
  for (int speed : {1, 2, 4, 8, 16, 32}) scrollTextStep("ABC", speed, strip.data(), font.data(), 4);
  EXPECT_NE(strip, before);
}

TEST_F(ScrollText, ShorterTextOnTheSameScrollerStartsOver) {
  gScrollChar[5] = 9;  // left by a longer text
  gScrollPixel[5] = 8;
  scrollTextStep("QR", 8, strip.data(), font.data(), 5);
  EXPECT_EQ(gScrollChar[5], 0);
  std::vector<int> arrived;
  addGlyph(&arrived, 'Q', 16);
  arrived.resize(8);
  expectRightColumns(arrived, strip);

  // The empty text scrolls black.
  strip.assign(strip.size(), 0x1111);
  scrollTextStep("", 32, strip.data(), font.data(), 6);
  for (int row = 0; row < 32; row++)
    for (int x = 608; x < 640; x++) ASSERT_EQ(strip[row * 640 + x], 0);
}

}  // namespace
