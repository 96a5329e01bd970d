#include "audio.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>

#include "clock.h"

static SDL_AudioDeviceID gDevice;         // 0 while closed
static AudioPull gPull;                   // the music layer's renderer
static void* gPullUser;
static int gBufferFrames;                 // the obtained device buffer
static int64_t gHanded;                   // frames handed to the device (under the device lock)
static double gLastCallback;              // wall clock of the last callback (under the lock)
static int64_t gLastHeard;                // keeps the estimate from going back
static std::atomic<double> gExtraLatency{0.0};  // seconds the sound server adds

int64_t audioEstimateHeard(int64_t handed, int bufferFrames, double sinceCallback, double extraLatency) {
  if (sinceCallback < 0) sinceCallback = 0;
  double advanced = sinceCallback * CLOCK_RATE;
  if (advanced > bufferFrames) advanced = bufferFrames;
  int64_t heard = handed - bufferFrames + (int64_t)advanced - (int64_t)(extraLatency * CLOCK_RATE);
  return heard > 0 ? heard : 0;
}

static void audioCallback(void* user, Uint8* stream, int len) {
  (void)user;
  int frames = len / 4;
  gPull(gPullUser, (int16_t*)stream, frames);
  gHanded += frames;
  gLastCallback = clockWallSeconds();
}

bool audioOpen(AudioPull pull, void* user) {
  if (gDevice) return true;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    fprintf(stderr, "retrace: no sound (%s)\n", SDL_GetError());
    return false;
  }
  gPull = pull;
  gPullUser = user;
  gHanded = 0;
  gLastHeard = 0;
  gLastCallback = clockWallSeconds();
  SDL_AudioSpec want, have;
  SDL_zero(want);
  want.freq = CLOCK_RATE;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 1024;  // about 21 ms: small enough for the sync, large enough not to crackle
  want.callback = audioCallback;
  gDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!gDevice) {
    fprintf(stderr, "retrace: no sound (%s)\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  gBufferFrames = have.samples;
  SDL_PauseAudioDevice(gDevice, 0);
  return true;
}

void audioClose(void) {
  if (!gDevice) return;
  SDL_CloseAudioDevice(gDevice);
  gDevice = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool audioIsOpen(void) { return gDevice != 0; }

void audioLock(void) {
  if (gDevice) SDL_LockAudioDevice(gDevice);
}

void audioUnlock(void) {
  if (gDevice) SDL_UnlockAudioDevice(gDevice);
}

void audioSetExtraLatency(double seconds) { gExtraLatency = seconds; }

int64_t audioHeardFrames(void) {
  if (!gDevice) return gLastHeard;
  SDL_LockAudioDevice(gDevice);
  int64_t heard = audioEstimateHeard(gHanded, gBufferFrames, clockWallSeconds() - gLastCallback, gExtraLatency);
  if (heard < gLastHeard) heard = gLastHeard;
  gLastHeard = heard;
  SDL_UnlockAudioDevice(gDevice);
  return heard;
}
