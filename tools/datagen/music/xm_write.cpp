/*
 * Turns a module held in memory into the bytes of an XM file, and works out sample tuning.
 * Everything is appended in file order to one growing vector through little-endian put helpers, so
 * the order of calls is the file layout, and moving one shifts the fields behind it. Patterns are
 * packed into a side buffer first because their length precedes their data. The put helpers keep
 * only the low bits, so callers must supply values that fit their fields.
 */
#include "xm_write.h"

#include <cmath>

namespace {

void put8(std::vector<uint8_t>* out, int v) { out->push_back(static_cast<uint8_t>(v)); }

void put16(std::vector<uint8_t>* out, int v) {
  put8(out, v & 0xFF);
  put8(out, (v >> 8) & 0xFF);
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
  put16(out, static_cast<int>(v & 0xFFFF));
  put16(out, static_cast<int>(v >> 16));
}

// Fixed-width text field, padded with zeros (FT2 pads with spaces; both read).
void putText(std::vector<uint8_t>* out, const std::string& s, size_t width) {
  for (size_t i = 0; i < width; i++) put8(out, i < s.size() ? s[i] : 0);
}

// Writes all 12 slots, 48 bytes, whatever the point count, because the fields behind them sit at
// fixed offsets.
void putEnvelopePoints(std::vector<uint8_t>* out, const XmEnvelope* env) {
  for (int i = 0; i < 12; i++) {
    put16(out, env->x[i]);
    put16(out, env->y[i]);
  }
}

// Packed pattern data: a flag byte with bit 7 set, then only the fields that
// are non-zero. An empty cell is the single byte 0x80.
void putPatternData(std::vector<uint8_t>* out, const XmPattern* pattern, int channels) {
  for (int r = 0; r < pattern->rows; r++) {
    for (int c = 0; c < channels; c++) {
      // The caller must have sized cells to rows x channels. Note 49 with instrument 1 and nothing
      // else packs to 0x83, 49, 1.
      const XmCell& cell = pattern->cells[static_cast<size_t>(r * channels + c)];
      int flags = 0x80;
      if (cell.note) flags |= 1;
      if (cell.instrument) flags |= 2;
      if (cell.volume) flags |= 4;
      if (cell.effect) flags |= 8;
      if (cell.param) flags |= 16;
      put8(out, flags);
      if (cell.note) put8(out, cell.note);
      if (cell.instrument) put8(out, cell.instrument);
      if (cell.volume) put8(out, cell.volume);
      if (cell.effect) put8(out, cell.effect);
      if (cell.param) put8(out, cell.param);
    }
  }
}

}  // namespace

void xmTuneSample(XmSample* sample, double rate) {
  // C-4 with no adjustment plays at 8363 Hz; the rest is semitones and 1/128ths.
  double semis = 12.0 * std::log2(rate / 8363.0);
  // At 48000 Hz semis is about 30.25, giving relative note 30 and finetune 32. Rounding to the
  // nearest semitone keeps the remainder within half a semitone, so finetune stays in -64..64. The
  // rate must be above zero for the logarithm.
  int rel = static_cast<int>(std::lround(semis));
  int fine = static_cast<int>(std::lround((semis - rel) * 128.0));
  if (fine > 127) fine = 127;
  if (fine < -128) fine = -128;
  sample->relativeNote = rel;
  sample->finetune = fine;
}

std::vector<uint8_t> xmWrite(const XmModule* module) {
  std::vector<uint8_t> out;
  out.reserve(1 << 20);
  putText(&out, "Extended Module: ", 17);
  putText(&out, module->name, 20);
  put8(&out, 0x1A);
  putText(&out, "retrace", 20);
  put16(&out, 0x0104);
  put32(&out, 276);  // header size, counted from this field
  put16(&out, static_cast<int>(module->order.size()));
  put16(&out, module->restart);
  put16(&out, module->channels);
  put16(&out, static_cast<int>(module->patterns.size()));
  put16(&out, static_cast<int>(module->instruments.size()));
  put16(&out, 1);  // linear frequency table
  put16(&out, module->speed);
  put16(&out, module->bpm);
  // The order table takes 256 bytes however short the song is; with the 20 bytes from the size
  // field on, that makes the 276 above.
  for (int i = 0; i < 256; i++) put8(&out, i < static_cast<int>(module->order.size()) ? module->order[static_cast<size_t>(i)] : 0);

  for (const XmPattern& pattern : module->patterns) {
    std::vector<uint8_t> packed;
    putPatternData(&packed, &pattern, module->channels);
    // Pattern header length: 4 for this field, 1 packing type, 2 rows, 2 packed size. The size
    // fits 16 bits, as 256 rows of 32 channels at 6 bytes need at most 49152.
    put32(&out, 9);
    put8(&out, 0);
    put16(&out, pattern.rows);
    put16(&out, static_cast<int>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
  }

  for (const XmInstrument& ins : module->instruments) {
    // Marks the header's first byte, so that the padding loop counts the size field too: 241 bytes
    // are written, then 22 zeros.
    size_t start = out.size();
    put32(&out, 263);
    putText(&out, ins.name, 22);
    put8(&out, 0);
    put16(&out, 1);
    put32(&out, 40);
    for (int i = 0; i < 96; i++) put8(&out, 0);  // every key plays sample 0
    putEnvelopePoints(&out, &ins.volumeEnvelope);
    putEnvelopePoints(&out, &ins.panningEnvelope);
    put8(&out, ins.volumeEnvelope.count);
    put8(&out, ins.panningEnvelope.count);
    put8(&out, ins.volumeEnvelope.sustain);
    put8(&out, ins.volumeEnvelope.loopStart);
    put8(&out, ins.volumeEnvelope.loopEnd);
    put8(&out, ins.panningEnvelope.sustain);
    put8(&out, ins.panningEnvelope.loopStart);
    put8(&out, ins.panningEnvelope.loopEnd);
    put8(&out, ins.volumeEnvelope.type);
    put8(&out, ins.panningEnvelope.type);
    put8(&out, ins.vibratoType);
    put8(&out, ins.vibratoSweep);
    put8(&out, ins.vibratoDepth);
    put8(&out, ins.vibratoRate);
    put16(&out, ins.fadeout);
    while (out.size() - start < 263) put8(&out, 0);

    const XmSample& s = ins.sample;
    put32(&out, static_cast<uint32_t>(s.data.size() * 2));
    put32(&out, static_cast<uint32_t>(s.loopStart * 2));
    put32(&out, static_cast<uint32_t>(s.loopLength * 2));
    put8(&out, s.volume);
    put8(&out, s.finetune & 0xFF);
    // Bit 4 marks 16-bit data. A zero loop length forces the loop type to none.
    put8(&out, (s.loopLength > 0 ? s.loopType : 0) | 0x10);
    put8(&out, s.panning);
    put8(&out, s.relativeNote & 0xFF);
    put8(&out, 0);
    putText(&out, s.name, 22);

    // Delta coding, wrapping at 16 bits.
    int16_t prev = 0;
    // Samples 100, 300, 250 are stored as 100, 200, -50. A jump from -32768 to 32767 is stored as
    // -1, which wraps back correctly when summed.
    for (int16_t v : s.data) {
      put16(&out, static_cast<uint16_t>(v - prev));
      prev = v;
    }
  }
  return out;
}
