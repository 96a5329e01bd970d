// Texel formats from hand-made 3DF files, mipmap levels, sampling, texture
// memory bounds, the 3DF reader's refusals and the writer.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "glide_fixture.h"

namespace {

namespace fs = std::filesystem;
typedef std::vector<unsigned char> Bytes;

// Fixture for the texture tests. A test writes a 3DF file with put(), brings it in through load(),
// picks what the combine unit shows with showTexels() or showTexelAlpha(), draws, and reads pixels
// from the back buffer. The base class is set up first and torn down last, so the Glide calls here
// run inside its lifetime.
class TextureTest : public GlideTest {
 protected:
  void SetUp() override {
    GlideTest::SetUp();
    // The process id keeps test processes running side by side out of one another's files. Tests
    // within one process share the path, so TearDown has to remove the directory for the next test
    // to start empty.
    dir_ = fs::temp_directory_path() / ("glide-tex-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "textures");
    hostSetDataDir(dir_.c_str());
    grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_POINT_SAMPLED, GR_TEXTUREFILTER_POINT_SAMPLED);
    grTexCombine(GR_TMU0, GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_FUNCTION_LOCAL,
                 GR_COMBINE_FACTOR_ZERO, FXFALSE, FXFALSE);
  }
  void TearDown() override {
    fs::remove_all(dir_);
    GlideTest::TearDown();
  }
  // Replaces the file if it is there already, which lets a loop reuse one name. A failed
  // ASSERT_TRUE returns from put() alone: the calling test records the failure but goes on.
  void put(const char* name, const Bytes& b) {
    FILE* f = fopen((dir_ / "textures" / name).c_str(), "wb");
    ASSERT_TRUE(f);
    // An empty vector may have a null data(), so nothing is written for it. The truncation test
    // relies on this for its file of length 0.
    if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
  // Joins header text and binary body with nothing between them, so the header must bring its own
  // final newline.
  static Bytes file(const std::string& header, const Bytes& body) {
    Bytes b(header.begin(), header.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
  }
  // Loads a texture the way the show does and selects it; returns its texels.
  std::vector<unsigned char> load(const char* name, Gu3dfInfo* info, FxU32 start = 0) {
    std::string path = std::string("textures\\") + name;
    EXPECT_TRUE(gu3dfGetInfo(path.c_str(), info));
    // The extra byte keeps the buffer non-empty even when mem_required is 0, so data() gives a
    // usable pointer.
    std::vector<unsigned char> data(info->mem_required + 1);
    // This must come between the two calls: gu3dfGetInfo supplies the size and gu3dfLoad writes
    // the texels to this address. After the return info->data points into the returned vector, so
    // a caller that needs the pointer must keep that vector; header and tables lie in info itself.
    info->data = data.data();
    EXPECT_TRUE(gu3dfLoad(path.c_str(), info));
    GrTexInfo t{info->header.small_lod, info->header.large_lod, info->header.aspect_ratio, info->header.format,
                info->data};
    grTexDownloadMipMap(GR_TMU0, start, GR_MIPMAPLEVELMASK_BOTH, &t);
    grTexSource(GR_TMU0, start, GR_MIPMAPLEVELMASK_BOTH, &t);
    return data;
  }
  // A 64 x 64 square at the origin mapping s and t 0..256 across it.
  static void drawSquare() {
    // Coordinates 0..256 span the texture whatever its size, so a 2 x 2 texture gives blocks of 32
    // x 32 pixels and an 8 x 8 one blocks of 8 x 8.
    TestVertex a = tv(0, 0, 255, 255, 255, 1, 0, 0), b = tv(64, 0, 255, 255, 255, 1, 256, 0),
               c = tv(64, 64, 255, 255, 255, 1, 256, 256), d = tv(0, 64, 255, 255, 255, 1, 0, 256);
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&a, &c, &d);
  }
  // Every pixel at s, t (all three corners carry the same coordinates).
  static void drawAt(float s, float t) {
    // With equal corners the division by oow gives back the same s and t at each pixel, so the
    // place read does not matter as long as it is inside; the callers read (1, 1).
    TestVertex a = tv(0, 0, 255, 255, 255, 0.5f, s, t), b = tv(8, 0, 255, 255, 255, 0.5f, s, t),
               c = tv(0, 8, 255, 255, 255, 0.5f, s, t);
    grDrawTriangle(&a, &b, &c);
  }
  static void showTexels() {
    // The texel is the "other" input scaled by one. The iterated colour is the local input and
    // adds nothing here, so the white vertices do not affect the result.
    grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_ONE, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  }
  static void showTexelAlpha() {  // white scaled by the texel's alpha
    grConstantColorValue(0xFFFFFFFF);
    grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_TEXTURE_ALPHA, GR_COMBINE_LOCAL_ITERATED,
                   GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  }
  fs::path dir_;
};

// Begins with a newline because it is appended straight to the format name. The equal lod numbers
// mean a single level.
const char* kHead2x2 = "\nlod range: 2 2\naspect ratio: 1 1\n";

// Draws each format twice, once for the colour and once for the alpha as grey. Narrow channels
// widen by repeating their top bits: RGB565 0x8410 has red 16, green 32, blue 16, giving 16 * 8 +
// 4 = 0x84, 32 * 4 + 2 = 0x82 and 0x84; in ARGB4444 an alpha of 8 becomes 0x88. The mixed case of
// the names also checks that the reader accepts either.
TEST_F(TextureTest, TexelFormatsDecode) {
  struct Case {
    const char* format;
    Bytes texels;                 // 2 x 2, 16-bit ones big-endian
    FxU32 argb[4];                // texels 0..3, row by row
  } cases[] = {
      {"rgb332", {0xE0, 0x1C, 0x03, 0xFF}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}},
      {"ARGB8332", {0x80, 0xE0, 0x00, 0x1C, 0xFF, 0x03, 0x00, 0x00}, {0x80FF0000, 0x0000FF00, 0xFF0000FF, 0x00000000}},
      {"RGB565", {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x84, 0x10}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF848284}},
      {"ARGB1555", {0xFC, 0x00, 0x03, 0xE0, 0x80, 0x1F, 0x7F, 0xFF}, {0xFFFF0000, 0x0000FF00, 0xFF0000FF, 0x00FFFFFF}},
      {"ARGB4444", {0x8F, 0x00, 0xF0, 0xF0, 0xF0, 0x0F, 0x00, 0x00}, {0x88FF0000, 0xFF00FF00, 0xFF0000FF, 0x00000000}},
      {"A8", {0x40, 0xFF, 0x00, 0x80}, {0x40404040, 0xFFFFFFFF, 0x00000000, 0x80808080}},
      {"I8", {0x80, 0xFF, 0x00, 0x10}, {0xFF808080, 0xFFFFFFFF, 0xFF000000, 0xFF101010}},
      {"AI44", {0x4C, 0xF0, 0x0F, 0x00}, {0x44CCCCCC, 0xFF000000, 0x00FFFFFF, 0x00000000}},
      {"AI88", {0x40, 0xC0, 0xFF, 0x00, 0x00, 0xFF, 0x80, 0x80}, {0x40C0C0C0, 0xFF000000, 0x00FFFFFF, 0x80808080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    glideReset();
    registerShowLayout();
    put("f.3df", file(std::string("3df v1.1\n") + c.format + kHead2x2, c.texels));
    Gu3dfInfo info;
    load("f.3df", &info);
    EXPECT_EQ(info.header.width, 2u);
    EXPECT_EQ(info.header.height, 2u);
    showTexels();
    drawSquare();
    // The middles of the four 32-pixel blocks, in the order of the texels in the file, well away
    // from block edges and the diagonal's ends.
    const int px[4][2] = {{16, 16}, {48, 16}, {16, 48}, {48, 48}};
    for (int i = 0; i < 4; i++) {
      const FxU32 e = c.argb[i];
      // The frame keeps 5, 6 and 5 bits, so the expected colour is reduced the same way before
      // comparing; a decoding error in the lower bits would not show.
      EXPECT_EQ(back(px[i][0], px[i][1]), rgb565((e >> 16) & 0xFF, (e >> 8) & 0xFF, e & 0xFF)) << "texel " << i;
    }
    showTexelAlpha();
    drawSquare();
    for (int i = 0; i < 4; i++) {
      const int a = (int)(c.argb[i] >> 24);
      EXPECT_EQ(back(px[i][0], px[i][1]), rgb565(a, a, a)) << "alpha of texel " << i;
    }
  }
}

TEST_F(TextureTest, PalettedFormatsUseTheDownloadedPalette) {
  Bytes pal(1024, 0);
  // Stores entry i high byte first, as the file holds it: entry 1, 0x0000FF00, becomes the bytes
  // 00 00 FF 00 at offset 4.
  auto entry = [&](int i, FxU32 v) {
    pal[4 * i] = (unsigned char)(v >> 24);
    pal[4 * i + 1] = (unsigned char)(v >> 16);
    pal[4 * i + 2] = (unsigned char)(v >> 8);
    pal[4 * i + 3] = (unsigned char)v;
  };
  entry(0, 0x00FF0000);
  entry(1, 0x0000FF00);
  entry(2, 0x000000FF);
  entry(255, 0x00FFFFFF);
  // The palette's 1024 bytes come before the texels, so this body is 1028 bytes long.
  Bytes p8 = pal;
  for (unsigned char t : {0, 1, 2, 255}) p8.push_back(t);
  put("p8.3df", file(std::string("3df v1.1\nP8") + kHead2x2, p8));
  Gu3dfInfo info;
  load("p8.3df", &info);
  EXPECT_EQ(info.table.palette.data[1], 0x0000FF00u);
  showTexels();
  drawSquare();
  // Loading the file fills info.table but does not hand the palette to the device; that takes the
  // separate grTexDownloadTable call below.
  EXPECT_EQ(back(16, 16), 0) << "no palette loaded yet: black";
  grTexDownloadTable(GR_TEXTABLE_PALETTE, &info.table.palette);
  // The texture is not selected again, so this also checks that a new palette reaches a texture
  // that has already been drawn with the old one.
  drawSquare();
  EXPECT_EQ(back(16, 16), rgb565(255, 0, 0));
  EXPECT_EQ(back(48, 16), rgb565(0, 255, 0));
  EXPECT_EQ(back(16, 48), rgb565(0, 0, 255));
  EXPECT_EQ(back(48, 48), 0xFFFF);

  Bytes ap = pal;
  // Two bytes a texel, alpha first and then the index: 80 00 is entry 0 at alpha 0x80, and 40 FF
  // is entry 255 at alpha 0x40.
  for (unsigned char t : {0x80, 0x00, 0xFF, 0x01, 0x00, 0x02, 0x40, 0xFF}) ap.push_back(t);
  put("ap.3df", file(std::string("3df v1.1\nAP88") + kHead2x2, ap));
  load("ap.3df", &info);
  grTexDownloadTable(GR_TEXTABLE_PALETTE, &info.table.palette);
  drawSquare();
  EXPECT_EQ(back(16, 16), rgb565(255, 0, 0));
  EXPECT_EQ(back(48, 48), 0xFFFF);
  showTexelAlpha();
  drawSquare();
  EXPECT_EQ(back(16, 16), rgb565(0x80, 0x80, 0x80));
  EXPECT_EQ(back(48, 16), 0xFFFF);
  EXPECT_EQ(back(16, 48), 0);
}

TEST_F(TextureTest, YiqTexelsDecodeThroughTheNarrowChannelTable) {
  // Y 16 entries, then I and Q 4 x 3 each, all big-endian 16-bit; I and Q signed.
  short y[16] = {}, iq[24] = {};
  y[5] = 100;
  y[15] = 250;
  const short i1[3] = {20, -10, 5}, q2[3] = {-30, 40, 0}, i3[3] = {100, -255, 0};
  for (int k = 0; k < 3; k++) {
    iq[3 + k] = i1[k];
    iq[9 + k] = i3[k];
    iq[12 + 6 + k] = q2[k];
  }
  Bytes body;
  // Going through unsigned short keeps the two's complement bytes of negative values: -10 is
  // written as FF F6.
  auto be = [&](short v) {
    body.push_back((unsigned char)((unsigned short)v >> 8));
    body.push_back((unsigned char)v);
  };
  for (short v : y) be(v);
  for (short v : iq) be(v);
  // texels: Y 5 I 1 Q 2; Y 15 I 3 Q 0; and two of index 0
  for (unsigned char t : {0x56, 0xFC, 0x00, 0x00}) body.push_back(t);
  put("yiq.3df", file(std::string("3df v1.1\nYIQ") + kHead2x2, body));
  Gu3dfInfo info;
  load("yiq.3df", &info);
  // The sign has to survive the reader's byte swapping; read as unsigned this would be 65526.
  EXPECT_EQ(info.table.nccTable.iRGB[1][1], -10);
  grTexDownloadTable(GR_TEXTABLE_NCC0, &info.table.nccTable);
  showTexels();
  drawSquare();
  // Texel 0x56 splits into 4, 2 and 2 bits: Y 5, I 1, Q 2. Red is 100 + 20 - 30 = 90, green 100 -
  // 10 + 40 = 130 and blue 100 + 5 + 0 = 105.
  EXPECT_EQ(back(16, 16), rgb565(90, 130, 105));
  // Texel 0xFC is Y 15, I 3, Q 0: red 250 + 100 = 350 is held at 255, green 250 - 255 = -5 at 0,
  // and blue stays 250.
  EXPECT_EQ(back(48, 16), rgb565(255, 0, 250));  // clamped per component
  EXPECT_EQ(back(16, 48), 0);
}

TEST_F(TextureTest, LevelsSizesAndMemory) {
  // 4 x 2 down to 1 x 1 in RGB565: levels of 8, 2 and 1 texels.
  Bytes body;
  // The texels are 0x0010 to 0x001A across the three levels, so a missing byte swap would show as
  // 0x1000, and t[10] checks that the last level was swapped too.
  for (int i = 0; i < 11; i++) {
    body.push_back((unsigned char)(i >> 8));
    body.push_back((unsigned char)(0x10 + i));
  }
  put("lv.3df", file("3df v1.1\nrgb565\nlod range: 1 4\naspect ratio: 2 1\n", body));
  Gu3dfInfo info;
  std::vector<unsigned char> data = load("lv.3df", &info);
  EXPECT_EQ(info.header.large_lod, GR_LOD_LOG2_4);
  EXPECT_EQ(info.header.small_lod, GR_LOD_LOG2_1);
  EXPECT_EQ(info.header.aspect_ratio, GR_ASPECT_LOG2_2x1);
  EXPECT_EQ(info.header.width, 4u);
  EXPECT_EQ(info.header.height, 2u);
  // 8 + 2 + 1 = 11 texels of two bytes. This is the exact size of the data, whereas
  // grTexTextureMemRequired below rounds up to 8: 22 becomes 24, and 11 bytes of P8 become 16.
  EXPECT_EQ(info.mem_required, 22u);
  const FxU16* t = (const FxU16*)data.data();
  EXPECT_EQ(t[0], 0x10);  // host order after loading
  EXPECT_EQ(t[10], 0x1A);
  GrTexInfo ti{GR_LOD_LOG2_1, GR_LOD_LOG2_4, GR_ASPECT_LOG2_2x1, GR_TEXFMT_RGB_565, nullptr};
  EXPECT_EQ(grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &ti), 24u);  // rounded to 8
  ti.format = GR_TEXFMT_P_8;
  EXPECT_EQ(grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &ti), 16u);
  // Once the short side reaches 1 it stays there while the long side goes on halving, hence the
  // levels 1 x 8, 1 x 4, 1 x 2 and 1 x 1. The sum is 10927 texels or 21854 bytes, rounded up to
  // 21856.
  GrTexInfo big{GR_LOD_LOG2_1, GR_LOD_LOG2_256, GR_ASPECT_LOG2_1x8, GR_TEXFMT_ARGB_4444, nullptr};
  // 32 x 256 + 16 x 128 + ... + 1 x 8 + 1 x 4 + 1 x 2 + 1 x 1 texels of two bytes
  EXPECT_EQ(grTexTextureMemRequired(GR_MIPMAPLEVELMASK_BOTH, &big),
            (FxU32)((8192 + 2048 + 512 + 128 + 32 + 8 + 4 + 2 + 1) * 2 + 7) & ~7u);
}

TEST_F(TextureTest, BilinearWeightsInSixteenths) {
  // 2 x 1: black then white. Texel centres at s = 64 and s = 192.
  put("bw.3df", file("3df v1.1\nrgb565\nlod range: 2 2\naspect ratio: 2 1\n", {0x00, 0x00, 0xFF, 0xFF}));
  Gu3dfInfo info;
  load("bw.3df", &info);
  showTexels();
  grTexFilterMode(GR_TMU0, GR_TEXTUREFILTER_BILINEAR, GR_TEXTUREFILTER_BILINEAR);
  // The white texel's weight is its distance in sixteenths of the 128 units between centres. At s
  // = 96 it is (96 - 64) / 128 = 4/16, and 255 * 4 * 16 >> 8 = 63. When wrapping, s = 240 lies
  // 6/16 of the way from white to the next black, which leaves white 10/16, or 159.
  struct Case {
    float s;
    int clamp;
    int value;  // 8-bit grey
  } cases[] = {
      {64, GR_TEXTURECLAMP_CLAMP, 0},          {96, GR_TEXTURECLAMP_CLAMP, 255 * 4 * 16 >> 8},
      {128, GR_TEXTURECLAMP_CLAMP, 127},       {160, GR_TEXTURECLAMP_CLAMP, 255 * 12 * 16 >> 8},
      {192, GR_TEXTURECLAMP_CLAMP, 255},       {104, GR_TEXTURECLAMP_CLAMP, 255 * 5 * 16 >> 8},
      {32, GR_TEXTURECLAMP_CLAMP, 0},          {240, GR_TEXTURECLAMP_CLAMP, 255},
      {32, GR_TEXTURECLAMP_WRAP, 255 * 4 * 16 >> 8},  // between the wrapped white and black
      {240, GR_TEXTURECLAMP_WRAP, 255 * 10 * 16 >> 8},
  };
  for (const Case& c : cases) {
    grTexClampMode(GR_TMU0, c.clamp, c.clamp);
    // The texture has one row, so t has no effect and 0 will do.
    drawAt(c.s, 0);
    EXPECT_EQ(back(1, 1), rgb565(c.value, c.value, c.value)) << "s " << c.s << " clamp " << c.clamp;
  }
}

TEST_F(TextureTest, WrapClampAndMirrorWhenPointSampled) {
  put("bw.3df", file("3df v1.1\nrgb565\nlod range: 2 2\naspect ratio: 2 1\n", {0x00, 0x00, 0xFF, 0xFF}));
  Gu3dfInfo info;
  load("bw.3df", &info);
  showTexels();
  // Black covers s 0..128 and white 128..256. Wrapping takes 300 to 44 (black) and -10 to 246
  // (white); clamping holds them at the white and the black end. Mirroring runs the second repeat
  // backwards, so 300 reads near 212 (white) and 400 near 112 (black).
  struct Case {
    float s;
    int mode;
    bool white;
  } cases[] = {
      {10, GR_TEXTURECLAMP_WRAP, false},   {130, GR_TEXTURECLAMP_WRAP, true},   {300, GR_TEXTURECLAMP_WRAP, false},
      {-10, GR_TEXTURECLAMP_WRAP, true},   {300, GR_TEXTURECLAMP_CLAMP, true},  {-10, GR_TEXTURECLAMP_CLAMP, false},
      {300, GR_TEXTURECLAMP_MIRROR_EXT, true}, {400, GR_TEXTURECLAMP_MIRROR_EXT, false},
  };
  for (const Case& c : cases) {
    grTexClampMode(GR_TMU0, c.mode, c.mode);
    drawAt(c.s, 0);
    EXPECT_EQ(back(1, 1), c.white ? 0xFFFF : 0) << c.s << " mode " << c.mode;
  }
}

TEST_F(TextureTest, TexturesArePerspectiveCorrect) {
  // 256 x 32 intensity ramp: texel column i has intensity i.
  Bytes body;
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 256; x++) body.push_back((unsigned char)x);
  put("ramp.3df", file("3df v1.1\ni8\nlod range: 256 256\naspect ratio: 8 1\n", body));
  Gu3dfInfo info;
  load("ramp.3df", &info);
  showTexels();
  // From x = 0 (w = 1, s = 0) to x = 256 (w = 4, s = 256): halfway across the
  // screen s = sow / oow = 32 / 0.625 = 51.2, where an affine mapping gives 128.
  TestVertex a = tv(0, 0, 255, 255, 255, 1.0f, 0, 0), b = tv(256, 0, 255, 255, 255, 0.25f, 256, 0),
             c = tv(0, 16, 255, 255, 255, 1.0f, 0, 0);
  grDrawTriangle(&a, &b, &c);
  // Pixel 127 samples x = 127.5: oow = 1 - 0.75 * 127.5 / 256, sow = 0.25 * 127.5.
  const double oow = 1.0 - 0.75 * 127.5 / 256.0, s = 0.25 * 127.5 / oow;
  // Red keeps the top five bits of the intensity, so columns are compared in steps of 8: s is
  // about 50.9 and gives 6, where an affine mapping would read column 127 and give 15.
  EXPECT_EQ(back(127, 0) >> 11, (int)s >> 3);
  // Guards the expected value itself: 50 is clear of the step at 48, so small rounding differences
  // in the rasteriser do not change the result above.
  EXPECT_EQ((int)s, 50);
}

// A frame handed to the drawing threads at its swap keeps sampling its own
// texture while the next frame decodes enough others to push it out of the
// decoded textures: each frame shows the texture it was drawn with.
TEST_F(TextureTest, TextureReplacedWhileItsFrameDrawsStaysForThatFrame) {
  // Static because the hook is a lambda without captures and can reach the buffer no other way. It
  // is sized before the hook is set, so a copy has room from the first swap on.
  static std::vector<FxU16> shown;
  shown.assign(GLIDE_WIDTH * GLIDE_HEIGHT, 0);
  glideSetSwapHookEarly([](void*, FxU32, const FxU16*) { glideFrontCopy(shown.data()); }, nullptr);
  showTexels();
  // 2 x 2 RGB565 textures of one colour each (red 8, 16, 24, ...), each at
  // its own address, all downloaded first: selecting one later only decodes it.
  const int kTextures = 20;  // more than the device keeps decoded
  std::vector<std::vector<unsigned char>> keep;
  std::vector<GrTexInfo> infos;
  for (int k = 1; k <= kTextures; k++) {
    // Puts k into the five red bits of the big-endian texel, which is the red of rgb565(k * 8, 0,
    // 0). This holds up to k = 31.
    const unsigned char hi = (unsigned char)(k << 3), lo = 0;
    put("t.3df", file(std::string("3df v1.1\nrgb565") + kHead2x2, {hi, lo, hi, lo, hi, lo, hi, lo}));
    Gu3dfInfo info;
    // A texture takes 8 bytes, so steps of 64 keep them from overlapping. The vectors are kept
    // because infos holds pointers into them; when keep grows, its elements move but their heap
    // buffers stay where they are.
    keep.push_back(load("t.3df", &info, (FxU32)k * 64));
    infos.push_back(GrTexInfo{info.header.small_lod, info.header.large_lod, info.header.aspect_ratio,
                              info.header.format, keep.back().data()});
  }
  auto select = [&](int k) { grTexSource(GR_TMU0, (FxU32)k * 64, GR_MIPMAPLEVELMASK_BOTH, &infos[(size_t)k - 1]); };
  select(1);
  // Frame A: a full-screen pair many times over, so that it is still drawing
  // while the caller goes on.
  TestVertex a = tv(0, 0, 255, 255, 255, 1, 0, 0), b = tv(640, 0, 255, 255, 255, 1, 256, 0),
             c = tv(640, 480, 255, 255, 255, 1, 256, 256), d = tv(0, 480, 255, 255, 255, 1, 0, 256);
  for (int i = 0; i < 16; i++) {
    grDrawTriangle(&a, &b, &c);
    grDrawTriangle(&a, &c, &d);
  }
  grBufferSwap(1);
  // Drawing after each selection makes the device use the texture, not just note it. These 19
  // small triangles belong to the next frame, while the frame swapped above may still be drawing
  // with texture 1.
  for (int k = 2; k <= kTextures; k++) {
    select(k);
    drawAt(0, 0);
  }
  // The copy into shown must be finished before it is read. Both ends of the buffer are checked,
  // so a texture that changed partway through the frame would show too.
  glideFrontCopyWait();
  EXPECT_EQ(shown[0], rgb565(8, 0, 0));
  EXPECT_EQ(shown[GLIDE_WIDTH * GLIDE_HEIGHT - 1], rgb565(8, 0, 0));
  grBufferSwap(1);
  glideFrontCopyWait();
  // The small triangles lie on top of each other in the corner, so the last one, texture 20 with
  // red 160, is what remains at pixel 0.
  EXPECT_EQ(shown[0], rgb565(kTextures * 8, 0, 0));
}

TEST_F(TextureTest, DownloadPastTheEndOfMemoryIsRefused) {
  Bytes white(8 * 8 * 2, 0xFF), red;
  for (int i = 0; i < 64; i++) {
    red.push_back(0xF8);
    red.push_back(0x00);
  }
  GrTexInfo t{GR_LOD_LOG2_8, GR_LOD_LOG2_8, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565, white.data()};
  // An 8 x 8 texture at two bytes a texel is 128 bytes, so one placed here ends on the last byte
  // of texture memory.
  const FxU32 end = GLIDE_TMU_MEMORY - 128;
  grTexDownloadMipMap(GR_TMU0, end, GR_MIPMAPLEVELMASK_BOTH, &t);  // fits exactly
  // Capturing starts after the download that fits, so the message found must come from one of the
  // two below.
  testing::internal::CaptureStderr();
  t.data = red.data();
  // Half of the texture would still fit. It must be refused whole: writing that half would turn
  // the last texels red, which the check at (60, 60) would see.
  grTexDownloadMipMap(GR_TMU0, end + 64, GR_MIPMAPLEVELMASK_BOTH, &t);
  // In 32 bits this address plus 128 wraps round to 0x70, which looks like it is inside the
  // memory, so a bounds check on the plain sum would let it through.
  grTexDownloadMipMap(GR_TMU0, 0xFFFFFFF0u, GR_MIPMAPLEVELMASK_BOTH, &t);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("refused"), std::string::npos);
  t.data = white.data();
  grTexSource(GR_TMU0, end, GR_MIPMAPLEVELMASK_BOTH, &t);
  showTexels();
  drawSquare();
  EXPECT_EQ(back(60, 60), 0xFFFF);  // the last texel still white
  // A texture selected past the end reads zeros, never outside the memory.
  grTexSource(GR_TMU0, GLIDE_TMU_MEMORY - 2, GR_MIPMAPLEVELMASK_BOTH, &t);
  drawSquare();
  // Pixel (60, 60) shows texel (7, 7), which lies 126 bytes into the texture and so 124 bytes past
  // the end of memory.
  EXPECT_EQ(back(60, 60), 0);
}

TEST_F(TextureTest, MalformedOrTruncatedFilesAreRefused) {
  const std::string good = "3df v1.1\nargb1555\nlod range: 2 4\naspect ratio: 1 2\n";
  const Bytes body(2 * (2 * 4 + 1 * 2), 0x7F);  // 2x4 and 1x2
  const Bytes ok = file(good, body);
  put("ok.3df", ok);
  Gu3dfInfo info;
  EXPECT_TRUE(gu3dfGetInfo("textures\\OK.3DF", &info));  // names match regardless of case
  EXPECT_EQ(info.header.width, 2u);
  EXPECT_EQ(info.header.height, 4u);
  EXPECT_EQ(info.header.aspect_ratio, GR_ASPECT_LOG2_1x2);
  EXPECT_EQ(info.mem_required, body.size());
  // Every truncation of the file is refused by the loader (and of the header by both).
  std::vector<unsigned char> data(body.size());
  for (size_t n = 0; n < ok.size(); n++) {
    put("cut.3df", Bytes(ok.begin(), ok.begin() + (long)n));
    Gu3dfInfo cut{};
    // Filled in by hand because gu3dfGetInfo fails on a cut header. With room for the full 20
    // bytes, the refusal has to come from the file being short and not from the buffer.
    cut.mem_required = (FxU32)body.size();
    cut.data = data.data();
    EXPECT_FALSE(gu3dfLoad("textures\\cut.3df", &cut)) << n;
    if (n < good.size()) {
      EXPECT_FALSE(gu3dfGetInfo("textures\\cut.3df", &cut)) << n;
    }
  }
  // Each header departs from a valid one in a single way: signature, unknown format, range
  // reversed, level above 256, size not a power of two, ratio without a 1, ratio above 8, negative
  // ratio, missing number, missing colon, and a number too many.
  const char* bad[] = {
      "3dg v1.1\nrgb565\nlod range: 2 4\naspect ratio: 1 2\n",
      "3df v1.1\nrgb555\nlod range: 2 4\naspect ratio: 1 2\n",
      "3df v1.1\nrgb565\nlod range: 4 2\naspect ratio: 1 2\n",
      "3df v1.1\nrgb565\nlod range: 2 512\naspect ratio: 1 2\n",
      "3df v1.1\nrgb565\nlod range: 3 4\naspect ratio: 1 2\n",
      "3df v1.1\nrgb565\nlod range: 2 4\naspect ratio: 2 2\n",
      "3df v1.1\nrgb565\nlod range: 2 4\naspect ratio: 1 16\n",
      "3df v1.1\nrgb565\nlod range: 2 4\naspect ratio: 1 -2\n",
      "3df v1.1\nrgb565\nlod range: 2\naspect ratio: 1 2\n",
      "3df v1.1\nrgb565\nlod range 2 4\naspect ratio: 1 2\n",
      "3df v1.1\nrgb565\nlod range: 2 4\naspect ratio: 1 2 3\n",
  };
  for (const char* h : bad) {
    // The body is far longer than a 2 x 4 texture needs, so those headers cannot be refused for
    // want of texels.
    put("bad.3df", file(h, Bytes(4096, 0)));
    EXPECT_FALSE(gu3dfGetInfo("textures\\bad.3df", &info)) << h;
  }
  EXPECT_FALSE(gu3dfGetInfo("textures\\missing.3df", &info));
  // The loader refuses a file whose texels need more than the caller allocated.
  Gu3dfInfo small{};
  // The file needs 20 bytes and 4 are offered. The buffer behind it is really large enough, so a
  // loader that ignored the limit would fail the test without writing out of bounds.
  small.mem_required = 4;
  small.data = data.data();
  EXPECT_FALSE(gu3dfLoad("textures\\ok.3df", &small));
}

TEST_F(TextureTest, WriterRoundTripsAndWritesBigEndian) {
  const FxU16 texels[5] = {0xF800, 0x07E0, 0x001F, 0x1234, 0xABCD};  // 2 x 2 and 1 x 1
  Gu3dfHeader h{2, 2, GR_LOD_LOG2_1, GR_LOD_LOG2_2, GR_ASPECT_LOG2_1x1, GR_TEXFMT_RGB_565};
  const std::string path = (dir_ / "textures" / "w.3df").string();
  ASSERT_TRUE(gu3dfWrite(path.c_str(), &h, nullptr, texels));
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_TRUE(f);
  // Larger than the expected file, so that stray bytes after the last texel would make the
  // comparison fail too.
  Bytes got(200);
  got.resize(fread(got.data(), 1, got.size(), f));
  fclose(f);
  // The writer puts the smaller level first in the range although the texels run from the largest
  // level down.
  const std::string head = "3df v1.1\nRGB565\nlod range: 1 2\naspect ratio: 1 1\n";
  Bytes want = file(head, {0xF8, 0x00, 0x07, 0xE0, 0x00, 0x1F, 0x12, 0x34, 0xAB, 0xCD});
  EXPECT_EQ(got, want);

  FxU32 palette[256];
  for (int i = 0; i < 256; i++) palette[i] = (FxU32)i * 0x010101u;
  const unsigned char idx[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
  Gu3dfHeader hp{4, 4, GR_LOD_LOG2_4, GR_LOD_LOG2_4, GR_ASPECT_LOG2_1x1, GR_TEXFMT_P_8};
  ASSERT_TRUE(gu3dfWrite((dir_ / "textures" / "p.3df").c_str(), &hp, palette, idx));
  Gu3dfInfo info;
  ASSERT_TRUE(gu3dfGetInfo("textures\\p.3df", &info));
  // One 4 x 4 level of one-byte indices is exactly 16 bytes; the palette goes to info.table and
  // needs no room here.
  unsigned char back8[16];
  info.data = back8;
  ASSERT_TRUE(gu3dfLoad("textures\\p.3df", &info));
  EXPECT_EQ(memcmp(back8, idx, 16), 0);
  EXPECT_EQ(info.table.palette.data[255], 0xFFFFFFu & (255u * 0x010101u));
  // A null palette was accepted for RGB565 above, but a paletted format cannot be written without
  // one.
  EXPECT_FALSE(gu3dfWrite((dir_ / "textures" / "q.3df").c_str(), &hp, nullptr, idx));  // palette missing
}

}  // namespace
