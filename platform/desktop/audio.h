// The SDL2 audio device: 48 kHz, stereo, signed 16-bit. Its callback pulls
// from whoever opened it (the music layer). SDL cannot say what has actually
// been played, so the device estimates what is being heard: frames handed
// over minus the obtained buffer, advanced by the wall clock since the last
// callback (never past what was handed over), minus the sound server's extra
// latency that the user can set.
#pragma once

#include <cstdint>

typedef void (*AudioPull)(void* user, int16_t* out, int frames);

bool audioOpen(AudioPull pull, void* user);  // false when no device could be opened
void audioClose(void);
bool audioIsOpen(void);
int64_t audioHeardFrames(void);  // frames heard since audioOpen; never decreases
void audioLock(void);            // keeps the callback out
void audioUnlock(void);
void audioSetExtraLatency(double seconds);

// The estimate itself, for tests: handed frames, the obtained buffer in frames,
// seconds since the last callback, the extra latency in seconds.
int64_t audioEstimateHeard(int64_t handed, int bufferFrames, double sinceCallback, double extraLatency);
