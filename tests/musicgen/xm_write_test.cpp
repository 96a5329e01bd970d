// The XM writer against both players, on small hand-made modules.
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

#include "song.h"
#include "xm_write.h"

namespace {

// Two channels, two patterns; the first holds every kind of cell, the second
// a single note (a module may not have empty patterns).
XmModule fixture() {
  XmModule m;
  m.name = "fixture";
  m.channels = 2;
  m.speed = 3;
  m.bpm = 125;
  m.order = {1, 0, 1};
  XmPattern a;
  a.rows = 5;
  a.cells.assign(10, XmCell{});
  a.cells[0] = {49, 1, 0x50, 0, 0};      // full volume
  a.cells[1] = {97, 0, 0, 0, 0};         // key off alone
  a.cells[3] = {0, 0, 0, 0xF, 0x96};     // effect only: tempo 150
  a.cells[4] = {61, 1, 0x10, 0x8, 0x00}; // volume 0, pan hard left: zero parameter kept
  a.cells[9] = {0, 0, 0x65, 0xE, 0x93};  // last cell: slide and retrigger
  XmPattern b;
  b.rows = 256;
  b.cells.assign(512, XmCell{});
  b.cells[511] = {1, 1, 0, 0, 0};
  m.patterns = {a, b};

  XmInstrument ins;
  ins.name = "edge";
  // Steps that wrap the 16-bit deltas both ways.
  ins.sample.data = {0, 32767, -32768, 32767, -1, 1, -32768, 0};
  ins.sample.loopStart = 2;
  ins.sample.loopLength = 4;
  ins.sample.loopType = 2;
  ins.sample.volume = 40;
  ins.sample.finetune = -77;
  ins.sample.relativeNote = -13;
  ins.sample.panning = 200;
  ins.volumeEnvelope.count = 3;
  ins.volumeEnvelope.x[1] = 10;
  ins.volumeEnvelope.y[1] = 64;
  ins.volumeEnvelope.x[2] = 30;
  ins.volumeEnvelope.y[2] = 20;
  ins.volumeEnvelope.sustain = 1;
  ins.volumeEnvelope.type = 3;
  ins.fadeout = 1234;
  ins.vibratoDepth = 15;
  ins.vibratoRate = 63;
  m.instruments = {ins};
  return m;
}

TEST(XmWrite, HeaderAndSizes) {
  XmModule m = fixture();
  std::vector<uint8_t> bytes = xmWrite(&m);
  ASSERT_GT(bytes.size(), 336u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 17), "Extended Module: ");
  EXPECT_EQ(bytes[37], 0x1A);
  EXPECT_EQ(bytes[58] | bytes[59] << 8, 0x0104);
  EXPECT_EQ(bytes[60] | bytes[61] << 8, 276);
  // The first pattern header follows the 256-byte order table at 336.
  EXPECT_EQ(bytes[336], 9);
  EXPECT_EQ(bytes[341] | bytes[342] << 8, 5);
  // An empty cell packs to the single byte 0x80: pattern 0 row 0 channel 1
  // is a lone key off (flag 0x81, note 97), row 1 channel 0 is empty.
  size_t data = 336 + 9;
  EXPECT_EQ(bytes[data + 0], 0x87);  // note, instrument, volume follow
  EXPECT_EQ(bytes[data + 4], 0x81);
  EXPECT_EQ(bytes[data + 5], 97);
  EXPECT_EQ(bytes[data + 6], 0x80);
}

TEST(XmWrite, LibxmpReadsInstrumentAndSampleBack) {
  XmModule m = fixture();
  std::vector<uint8_t> bytes = xmWrite(&m);
  xmp_context ctx = xmp_create_context();
  ASSERT_EQ(xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_module_info mi;
  xmp_get_module_info(ctx, &mi);
  const xmp_module* mod = mi.mod;
  EXPECT_EQ(mod->len, 3);
  EXPECT_EQ(mod->spd, 3);
  EXPECT_EQ(mod->bpm, 125);
  EXPECT_EQ(mod->xxp[1]->rows, 256);
  ASSERT_EQ(mod->ins, 1);
  const xmp_instrument& ins = mod->xxi[0];
  EXPECT_EQ(ins.fei.npt, 0);  // no panning envelope
  EXPECT_EQ(ins.aei.npt, 3);
  EXPECT_EQ(ins.aei.data[2], 10);  // second point: x 10, y 64
  EXPECT_EQ(ins.aei.data[3], 64);
  EXPECT_EQ(ins.aei.sus, 1);
  ASSERT_GE(ins.nsm, 1);
  EXPECT_EQ(ins.sub[0].vol, 40);
  EXPECT_EQ(ins.sub[0].pan, 200);
  EXPECT_EQ(ins.sub[0].xpo, -13);
  EXPECT_EQ(ins.sub[0].fin, -77);

  const xmp_sample& s = mod->xxs[ins.sub[0].sid];
  EXPECT_TRUE(s.flg & XMP_SAMPLE_16BIT);
  EXPECT_TRUE(s.flg & XMP_SAMPLE_LOOP_BIDIR);
  ASSERT_EQ(s.len, 8);  // frames, not bytes
  EXPECT_EQ(s.lps, 2);
  EXPECT_EQ(s.lpe, 6);
  // libxmp unrolls a ping-pong loop after its end, so compare up to there.
  const int16_t* pcm = reinterpret_cast<const int16_t*>(s.data);
  for (int i = 0; i < s.lpe; i++) EXPECT_EQ(pcm[i], m.instruments[0].sample.data[static_cast<size_t>(i)]) << "frame " << i;
  xmp_release_module(ctx);
  xmp_free_context(ctx);
}

TEST(XmWrite, LibopenmptReadsEveryCellBack) {
  XmModule m = fixture();
  std::vector<uint8_t> bytes = xmWrite(&m);
  std::ostringstream log;
  openmpt::module mod(bytes, log);
  for (int r = 0; r < 5; r++) {
    for (int c = 0; c < 2; c++) {
      const XmCell& cell = m.patterns[0].cells[static_cast<size_t>(r * 2 + c)];
      // libopenmpt counts notes one octave higher than XM and keeps key off as 255.
      int note = mod.get_pattern_row_channel_command(0, r, c, openmpt::module::command_note);
      EXPECT_EQ(note, cell.note == 97 ? 255 : cell.note ? cell.note + 12 : 0) << r << "," << c;
      EXPECT_EQ(mod.get_pattern_row_channel_command(0, r, c, openmpt::module::command_effect) != 0, cell.effect != 0) << r << "," << c;
      EXPECT_EQ(mod.get_pattern_row_channel_command(0, r, c, openmpt::module::command_instrument), cell.instrument) << r << "," << c;
    }
  }
  EXPECT_EQ(mod.get_pattern_row_channel_command(1, 255, 1, openmpt::module::command_note), 13);
  EXPECT_EQ(mod.get_pattern_num_rows(1), 256);
}

// Note C-4 has to play the sample at the rate it was made for.
TEST(XmWrite, TuningPlaysCFourAtTheSampleRate) {
  for (double rate : {8363.0, 16726.0, 22050.0, 44100.0, 66976.5, 4000.0}) {
    XmSample s;
    xmTuneSample(&s, rate);
    double played = 8363.0 * std::pow(2.0, (s.relativeNote + s.finetune / 128.0) / 12.0);
    EXPECT_NEAR(1200 * std::log2(played / rate), 0.0, 0.4) << rate;  // cents
    EXPECT_GE(s.finetune, -64);
    EXPECT_LE(s.finetune, 64);
  }
}

TEST(XmWrite, SongIsDeterministicAndWellFormed) {
  XmModule a, b;
  songBuild(&a);
  songBuild(&b);
  EXPECT_EQ(xmWrite(&a), xmWrite(&b));

  EXPECT_EQ(a.channels % 2, 0);
  EXPECT_LE(a.instruments.size(), 128u);
  for (size_t p = 0; p < a.patterns.size(); p++) {
    const XmPattern& pat = a.patterns[p];
    ASSERT_EQ(pat.cells.size(), static_cast<size_t>(pat.rows * a.channels)) << "pattern " << p;
    bool any = false;
    for (const XmCell& c : pat.cells) {
      any = any || c.note || c.instrument || c.volume || c.effect || c.param;
      EXPECT_FALSE(c.effect == 0xF && c.param == 0) << "F00 in pattern " << p;
      EXPECT_TRUE(c.volume == 0 || (c.volume >= 0x10 && c.volume <= 0x50) || (c.volume >= 0x60 && c.volume <= 0x6F)) << "pattern " << p;
    }
    EXPECT_TRUE(any) << "pattern " << p << " is empty";
  }
  for (const XmInstrument& ins : a.instruments) {
    const XmSample& s = ins.sample;
    if (s.loopLength > 0) {
      EXPECT_LE(s.loopStart + s.loopLength, static_cast<int>(s.data.size())) << ins.name;
    }
    EXPECT_LE(ins.volumeEnvelope.count, 12);
    for (int i = 0; i < ins.volumeEnvelope.count; i++) EXPECT_LE(ins.volumeEnvelope.y[i], 64) << ins.name;
  }
}

}  // namespace
