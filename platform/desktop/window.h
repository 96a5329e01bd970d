// The SDL2 window that shows the front buffer: 640x480 scaled by a whole
// factor or to fit, aspect kept with black bars. Alt+Enter and F11 toggle full
// screen, F12 saves the shown frame as a PNG in the working directory, Esc or
// the close button requests a clean stop.
#pragma once

#include <cstdint>

typedef struct {
  int scale;        // whole factor (>= 1); 0 picks the largest that fits the desktop; -1 fits
                    // the window at any factor (starting at the size 0 would pick)
  bool fullscreen;  // start in (desktop) full screen
  bool linear;      // linear filtering when scaling; nearest otherwise
} WindowOptions;

bool windowOpen(const WindowOptions* options);  // false (with a message) when SDL video fails
void windowClose(void);
bool windowIsOpen(void);
void windowPresent(const uint16_t* frame);  // the host's frame size (host.h), RGB565
void windowPump(void);                      // handles pending events

// Reads back the picture as the window shows it, scaled to 640x480 RGB888
// (3 bytes a pixel); for tests. False when nothing can be read.
bool windowReadBack(uint8_t* rgb);
bool windowFullscreen(void);
// Size of the drawable area, for tests.
void windowSize(int* w, int* h);
