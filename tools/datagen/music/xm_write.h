// A small FastTracker 2 module (XM 1.04) writer: the module in memory as plain
// records, and one call that lays it out byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One pattern cell. note: 0 none, 1-96 C-0..B-7, 97 key off. volume: the raw
// volume-column byte (0x10-0x50 set volume 0-64, 0 = empty).
struct XmCell {
  uint8_t note = 0;
  uint8_t instrument = 0;
  uint8_t volume = 0;
  uint8_t effect = 0;
  uint8_t param = 0;
};

struct XmPattern {
  int rows = 64;               // 1-256
  std::vector<XmCell> cells;   // rows x channels, row-major
};

// Envelope points are (tick, level); levels 0-64 for volume, 0-63 for panning.
struct XmEnvelope {
  int count = 0;               // 0-12 points
  uint16_t x[12] = {};
  uint16_t y[12] = {};
  int sustain = 0;
  int loopStart = 0;
  int loopEnd = 0;
  int type = 0;                // bit 0 on, bit 1 sustain, bit 2 loop
};

// A 16-bit sample; loop start and length count sample frames here and are
// doubled into bytes by the writer.
struct XmSample {
  std::string name;
  std::vector<int16_t> data;
  int loopStart = 0;
  int loopLength = 0;
  int loopType = 0;            // 0 none, 1 forward, 2 ping-pong
  int volume = 64;
  int finetune = 0;            // -128..127, 1/128 semitone
  int panning = 128;
  int relativeNote = 0;        // semitones against C-4
};

struct XmInstrument {
  std::string name;
  XmSample sample;             // every instrument here has exactly one
  XmEnvelope volumeEnvelope;
  XmEnvelope panningEnvelope;
  int vibratoType = 0;
  int vibratoSweep = 0;
  int vibratoDepth = 0;        // 0-15
  int vibratoRate = 0;         // 0-63
  int fadeout = 0;             // subtracted from 65536 each tick after key off
};

struct XmModule {
  std::string name;
  int channels = 8;            // even, <= 32
  int speed = 6;               // ticks per row at the start
  int bpm = 125;
  int restart = 0;
  std::vector<uint8_t> order;  // 1-256 pattern numbers
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

// Sets the sample's relative note and finetune so that note C-4 plays the
// data back at `rate` frames per second.
void xmTuneSample(XmSample* sample, double rate);

// The module as file bytes. Linear frequency table, tracker name "retrace".
std::vector<uint8_t> xmWrite(const XmModule* module);
