// A tiny XM module built in memory: enough patterns, speed and tempo changes,
// a row delay and an optional jump back to pin the player's row timing down.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct XmCell {
  int row, channel;
  uint8_t note, instrument, volume, effect, param;
};

struct XmPattern {
  int rows;
  std::vector<XmCell> cells;
};

class XmWriter {
 public:
  std::vector<uint8_t> out;
  void u8(unsigned v) { out.push_back((uint8_t)v); }
  void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void text(const char* s, size_t n) {
    size_t l = strlen(s);
    for (size_t i = 0; i < n; i++) u8(i < l ? (uint8_t)s[i] : 0);
  }
};

// orders: pattern numbers; speed/bpm: the song's defaults.
inline std::vector<uint8_t> xmBuild(const std::vector<XmPattern>& patterns, const std::vector<int>& orders,
                                    int speed, int bpm, int restart = 0) {
  const int channels = 2;
  XmWriter w;
  w.text("Extended Module: ", 17);
  w.text("fixture", 20);
  w.u8(0x1A);
  w.text("retrace tests", 20);
  w.u16(0x0104);
  w.u32(276);
  w.u16((unsigned)orders.size());
  w.u16((unsigned)restart);
  w.u16(channels);
  w.u16((unsigned)patterns.size());
  w.u16(1);  // instruments
  w.u16(1);  // linear frequencies
  w.u16((unsigned)speed);
  w.u16((unsigned)bpm);
  for (int i = 0; i < 256; i++) w.u8(i < (int)orders.size() ? (unsigned)orders[i] : 0);

  for (const XmPattern& p : patterns) {
    XmWriter d;
    for (int r = 0; r < p.rows; r++)
      for (int c = 0; c < channels; c++) {
        const XmCell* cell = nullptr;
        for (const XmCell& x : p.cells)
          if (x.row == r && x.channel == c) cell = &x;
        if (!cell) {
          d.u8(0x80);
          continue;
        }
        unsigned mask = (cell->note ? 1 : 0) | (cell->instrument ? 2 : 0) | (cell->volume ? 4 : 0) |
                        (cell->effect ? 8 : 0) | (cell->param ? 16 : 0);
        d.u8(0x80 | mask);
        if (cell->note) d.u8(cell->note);
        if (cell->instrument) d.u8(cell->instrument);
        if (cell->volume) d.u8(cell->volume);
        if (cell->effect) d.u8(cell->effect);
        if (cell->param) d.u8(cell->param);
      }
    w.u32(9);
    w.u8(0);
    w.u16((unsigned)p.rows);
    w.u16((unsigned)d.out.size());
    w.out.insert(w.out.end(), d.out.begin(), d.out.end());
  }

  // One instrument: a looped square wave.
  const int len = 64;
  w.u32(263);
  w.text("square", 22);
  w.u8(0);
  w.u16(1);
  w.u32(40);
  for (int i = 0; i < 96; i++) w.u8(0);
  for (int i = 0; i < 48 + 48; i++) w.u8(0);  // envelopes (off)
  for (int i = 0; i < 8; i++) w.u8(0);       // point counts, sustain and loop points
  w.u8(0), w.u8(0);                          // envelope types
  w.u8(0), w.u8(0), w.u8(0), w.u8(0);        // vibrato
  w.u16(0);                                  // fadeout
  for (int i = 0; i < 22; i++) w.u8(0);
  w.u32(len);
  w.u32(0);
  w.u32(len);
  w.u8(48);    // volume
  w.u8(0);     // finetune
  w.u8(1);     // forward loop, 8-bit
  w.u8(128);   // panning
  w.u8(0);     // relative note
  w.u8(0);
  w.text("square", 22);
  int8_t prev = 0;
  for (int i = 0; i < len; i++) {
    int8_t v = i < len / 2 ? 60 : -60;
    w.u8((uint8_t)(int8_t)(v - prev));  // delta coded
    prev = v;
  }
  return w.out;
}

// Orders 0,1,0,2 (a pattern played twice is not a jump back); speed 3 at
// 125 BPM, then speed 5 (F05), 150 BPM (F96), a row played twice (EE1), and
// at the very end, when jumpBack, B01: back to an order already played.
inline std::vector<uint8_t> xmFixture(bool jumpBack) {
  const uint8_t C4 = 49, E4 = 53, G4 = 56;
  XmPattern p0 = {8, {{0, 0, C4, 1, 0, 0, 0}, {4, 1, E4, 1, 0, 0, 0}}};
  XmPattern p1 = {8, {{0, 0, G4, 1, 0, 0xF, 0x05}, {3, 1, 0, 0, 0, 0xF, 0x96}, {5, 0, C4, 1, 0, 0xE, 0xE1}}};
  XmPattern p2 = {4, {{2, 0, E4, 1, 0, 0, 0}}};
  if (jumpBack) p2.cells.push_back({3, 1, 0, 0, 0, 0xB, 0x01});
  return xmBuild({p0, p1, p2}, {0, 1, 0, 2}, 3, 125);
}
