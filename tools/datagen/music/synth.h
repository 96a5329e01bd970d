// The module's instruments, synthesised from scratch: drums from noise and
// swept sines, tonal voices additively with loops a whole number of cycles
// long, so they sustain without clicks.
#pragma once

#include "xm_write.h"

// Instrument numbers as the patterns use them (1-based, as in XM).
enum SynthInstrument {
  kInsKick = 1,
  kInsSnare,
  kInsHatClosed,
  kInsHatOpen,
  kInsClap,
  kInsCrash,
  kInsRiser,
  kInsBass,
  kInsPad,
  kInsLead,
  kInsPluck,
  kInsBell,
  kInsCount = kInsBell
};

// All instruments in number order (index 0 is instrument 1).
void synthAllInstruments(XmModule* module);
