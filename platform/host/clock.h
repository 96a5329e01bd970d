// The one owner of time. Show time starts at 0 when the music starts playing
// (MIDASplayModule calls clockStart) and is counted in samples of the 48 kHz
// output, so a 60 Hz retrace is exactly 800 samples and a millisecond 48.
//
// Two modes:
// - virtual (headless, and the unshown scenes before --start-scene): nothing
//   sleeps. A buffer swap moves show time to the next 1/60 s tick; a music poll
//   with no swap since the previous poll moves it 1 ms (the show's busy waits).
// - real time: show time is the monotonic wall clock since clockStart; a swap
//   waits for the next 60 Hz retrace of that clock (grBufferSwap(0) too,
//   unless swap0 is immediate) and then shows the frame (hostPresent).
// Switching from virtual to real time keeps show time continuous.
#pragma once

#include <cstdint>

#include "host.h"

#define CLOCK_RATE 48000        // samples per second of show time
#define CLOCK_TICK_SAMPLES 800  // one 60 Hz retrace
#define CLOCK_MS_SAMPLES 48     // one busy-wait poll

// ClockMode, clockMode, clockStart, clockNowSamples, clockOnPoll and the
// music layer's hooks are in host.h.

void clockInit(ClockMode mode);  // show time 0, no frames, not started
void clockSetMode(ClockMode mode);
double clockNowSeconds(void);
int64_t clockFrameCount(void);  // buffer swaps so far
double clockWallSeconds(void);  // monotonic wall clock, any origin

void clockSetSwap0Immediate(bool immediate);
void clockSetMaxSeconds(double seconds);  // <= 0: no limit; stops with status 0
// Samples a limit of that many seconds keeps: a positive limit of 0 samples
// would read as no limit at all, so the command lines refuse it.
int64_t clockLimitSamples(double seconds);
// Frames are shown (window, tick observer) only while this is on; the unshown
// scenes before --start-scene run with it off.
void clockSetShown(bool shown);
bool clockShown(void);

// The swap hook handed to glideSetSwapHook: paces, traces, presents.
void clockSwapHook(void* user, uint32_t interval, const uint16_t* front);
// How the hook takes the front buffer: by default a copy at once. A device
// that draws the frame behind the caller's back gives copy (dst receives
// front once it is drawn) and wait (until dst is complete); the clock waits
// only where it reads the copy.
typedef void (*ClockFrameCopy)(uint16_t* dst, const uint16_t* front);
typedef void (*ClockFrameWait)(void);
void clockSetFrameCopy(ClockFrameCopy copy, ClockFrameWait wait);

// The frame shown now: the front buffer as of the last swap, at the frame
// size of host.h. This is the headless presenter: it keeps the picture for
// tests, frame dumps and the exporter. All zero before the first swap.
const uint16_t* clockShownFrame(void);

// ---- For the exporter ----
// In virtual mode, while frames are shown, the observer sees every 1/60 s tick
// of show time once, in order, when show time leaves it: tick is its number
// (tick k spans samples [800k, 800k+800)), frame the picture shown during it
// (the frame size of host.h), audio the music of that tick (frames = 800
// interleaved stereo int16 frames at 48 kHz). The pointers are valid during the
// call only. Ticks are delivered both by swaps and by busy-wait polls that cross
// a tick, so a video built from them runs at exactly 60 frames per second of
// show time, in step with its sound.
typedef void (*ClockTickObserver)(void* user, int64_t tick, const uint16_t* frame, const int16_t* audio,
                                  int frames);
void clockSetTickObserver(ClockTickObserver observer, void* user);

// Tick audio comes from the source set by clockSetAudioSource (host.h): the
// music layer's output in order, silence before and after the song. The clock
// pulls 800 frames for every tick in virtual mode, whether or not an observer
// listens, so the music's output stays in step with time. The mode listener
// (host.h) starts the sound with real time even if nothing polls the music for
// a while (the last scene never does).
