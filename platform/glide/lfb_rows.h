// One row of a frame-buffer unlock under the states the show writes pictures
// under, for the loops built for wider vectors (lfb_avx512.cpp).
#pragma once

#include "device.h"

// The states with a loop of their own.
enum GlideLfbMode { kLfbGeneral, kLfbOff, kLfbTranslucent, kLfbAdditive };

// The widened fields times the weights of the source and of the buffer
// (kLfbTranslucent; one for kLfbAdditive): made once per unlock for its rows.
struct GlideLfbWeights {
  alignas(64) FxU16 s5[32];
  alignas(64) FxU16 d5[32];
  alignas(64) FxU16 s6[64];
  alignas(64) FxU16 d6[64];
};

struct GlideLfbRow {
  const FxU16* st;      // the stage row, already widened to device pixels
  const FxU16* sh;      // the sentinels of that row, or null
  FxU16 sentinel;       // every pixel's sentinel when sh is null
  FxU16* row;           // the device row
  int ditherRow;        // the matrix row of a row at scale 1
  const short* wide;    // above scale 1, the matrix value of each device column; else null
  GlideLfbMode mode;
  bool keyed;           // a pixel that widens to the key is not written
  FxU32 key;            // 0x00RRGGBB
  bool noDither;
  const GlideLfbWeights* weights;  // kLfbTranslucent: the weights sum to 257
  bool restore;         // sh null: put the sentinel back into the stage row as it is read
};

// True when the processor runs glideLfbRowAvx512 (and RETRACE_NO_AVX2 and
// RETRACE_NO_AVX512 are unset, so that the other loops can be tested on it).
bool glideLfbHaveAvx512(void);
// Columns x0 .. x1 - 1 of the row: what glideBlendDither computes for each
// pixel written.
void glideLfbRowAvx512(const GlideLfbRow* r, int x0, int x1);
// Rows one after the other from r (scale 1): each next one's pointers move
// on by these many pixels (sh only where it is not null), its dither row by one.
struct GlideLfbSteps {
  int rows;
  int st, sh, row;
};
void glideLfbRowsAvx512(const GlideLfbRow* r, const GlideLfbSteps* next, int x0, int x1);
