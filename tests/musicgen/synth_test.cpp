// The synthesised instruments may not click: every note starts from silence,
// loops close without a step, one-shots end at zero.
#include <gtest/gtest.h>

#include <cstdlib>

#include "synth.h"

namespace {

TEST(Synth, NotesStartLoopAndEndWithoutSteps) {
  XmModule m;
  synthAllInstruments(&m);
  ASSERT_EQ(static_cast<int>(m.instruments.size()), kInsCount);
  for (const XmInstrument& ins : m.instruments) {
    const std::vector<int16_t>& x = ins.sample.data;
    ASSERT_GE(x.size(), 256u) << ins.name;
    int biggestStep = 0, peak = 0;
    // The largest jump between neighbouring samples is the yardstick for the loop seam below, so a
    // bright waveform is allowed a bigger one than a smooth waveform.
    for (size_t i = 1; i < x.size(); i++) biggestStep = std::max(biggestStep, std::abs(x[i] - x[i - 1]));
    // Widening to int lets -32768 count as 32768, which int16_t cannot hold.
    for (int16_t v : x) peak = std::max(peak, std::abs(static_cast<int>(v)));
    EXPECT_GT(peak, 16000) << ins.name << " is too quiet to use the 16 bits";
    EXPECT_LT(std::abs(x.front()), 700) << ins.name;
    if (ins.sample.loopLength > 0) {
      ASSERT_EQ(ins.sample.loopStart + ins.sample.loopLength, static_cast<int>(x.size())) << ins.name;
      int seam = std::abs(x.front() - x.back());
      EXPECT_LE(seam, biggestStep) << ins.name << ": the loop jumps";
    } else {
      // Without a loop the sound stops at its last sample, so a value far from zero there would
      // click.
      EXPECT_LT(std::abs(x.back()), 100) << ins.name;
    }
  }
}

}  // namespace
