// The desktop's side of the host seam (host.h): the SDL2 window, the SDL2
// audio device and the terminal.
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "audio.h"
#include "host.h"
#include "window.h"

void hostPresent(const uint16_t* frame) {
  if (windowIsOpen()) windowPresent(frame);
}

void hostPump(void) {
  if (windowIsOpen()) windowPump();
}

void hostSleep(double seconds) {
  if (seconds > 0) usleep((useconds_t)(seconds * 1e6));
}

bool hostSoundOpen(HostSoundPull pull, void* user) { return audioOpen(pull, user); }
void hostSoundClose(void) { audioClose(); }
int64_t hostSoundHeard(void) { return audioHeardFrames(); }
void hostSoundLock(void) { audioLock(); }
void hostSoundUnlock(void) { audioUnlock(); }

static struct termios gSavedTerm;  // the terminal as it was before the key wait
static bool gTermChanged;

static void hostRestoreTerminal(void* user) {
  (void)user;
  if (gTermChanged) {
    tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerm);
    gTermChanged = false;
  }
}

void hostKeyWait(void) {
  fflush(stdout);
  windowClose();
  if (!isatty(STDIN_FILENO)) return;
  if (tcgetattr(STDIN_FILENO, &gSavedTerm) != 0) return;
  struct termios raw = gSavedTerm;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  gTermChanged = true;
  hostAtStop(hostRestoreTerminal, nullptr);
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  char c;
  // A signal interrupts the read (the handlers are installed without
  // SA_RESTART) and is then honoured with the terminal restored.
  while (read(STDIN_FILENO, &c, 1) < 0 && !hostStopRequested()) {
  }
  hostRestoreTerminal(nullptr);
  hostHonourStop();
}
