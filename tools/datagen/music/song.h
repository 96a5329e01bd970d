// "TZL", the show's music: the composition laid out as an XM module.
#pragma once

#include "xm_write.h"

// Channels of the arrangement.
enum SongChannel {
  kChKick = 0,
  kChSnare,
  kChHat,
  kChFx,      // crash, riser, and the tempo changes
  kChBass,
  kChPad1,
  kChPad2,
  kChPad3,
  kChLead,
  kChEcho,    // the lead a dotted eighth later, quieter, panned wide
  kChArp,
  kChBell,
  kSongChannels
};

// Fills `module` with the whole song: instruments, patterns, order list.
void songBuild(XmModule* module);
