#include "window.h"

#include <SDL.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host.h"
#include "pngsave.h"

// The screen's size: the window's whole factors and its aspect count in it.
// The frames themselves may be larger (the device's render scale) and are
// drawn into the same place, scaled to fit.
static const int kW = 640, kH = 480;

static SDL_Window* gWindow;      // null while closed
static SDL_Renderer* gRenderer;
static SDL_Texture* gTexture;    // the frame size, RGB565, streaming
static int gFrameW = kW, gFrameH = kH;  // the frame size the texture was made for
static std::vector<uint16_t> gFrame;   // what the window shows (F12 saves it)
static int gPngCount;            // last number used for a saved frame

// Drivers that open no window anyone can see. SDL falls back to them when no
// display answers; the show would then play unseen with no window to press
// Esc in. They are taken only when SDL_VIDEODRIVER names them.
static const char* const kUnseenDrivers[] = {"offscreen", "dummy"};

static bool windowDriverShows(const char* driver) {
  if (!driver) return false;
  const char* asked = getenv("SDL_VIDEODRIVER");
  if (asked && *asked && strcasestr(asked, driver)) return true;
  for (const char* unseen : kUnseenDrivers)
    if (strcasecmp(driver, unseen) == 0) return false;
  return true;
}

bool windowOpen(const WindowOptions* options) {
  if (gWindow) return true;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    fprintf(stderr, "retrace: no window could be opened (%s); try --headless\n", SDL_GetError());
    return false;
  }
  if (!windowDriverShows(SDL_GetCurrentVideoDriver())) {
    fprintf(stderr,
            "retrace: no window could be opened: no display answered (SDL found only its '%s' driver, which shows "
            "nothing); try --headless\n",
            SDL_GetCurrentVideoDriver());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  int scale = options->scale;
  if (scale <= 0) {  // 0: whole factor chosen here; -1: fit, starting from that size
    // Largest whole factor that fits the desktop with room for the frame.
    SDL_Rect usable;
    scale = 1;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
      while (kW * (scale + 1) <= usable.w && kH * (scale + 1) <= usable.h - 40) scale++;
    }
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | (options->fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  gWindow = SDL_CreateWindow("retrace", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kW * scale, kH * scale,
                             flags);
  if (!gWindow) {
    fprintf(stderr, "retrace: cannot open a window (%s); try --headless\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  // The clock paces the swaps itself, so no vsync here.
  gRenderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_ACCELERATED);
  if (!gRenderer) gRenderer = SDL_CreateRenderer(gWindow, -1, SDL_RENDERER_SOFTWARE);
  if (!gRenderer) {
    fprintf(stderr, "retrace: cannot draw into the window (%s)\n", SDL_GetError());
    windowClose();
    return false;
  }
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, options->linear ? "linear" : "nearest");
  gFrameW = hostFrameWidth();
  gFrameH = hostFrameHeight();
  gTexture = SDL_CreateTexture(gRenderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING, gFrameW, gFrameH);
  // The logical size keeps the aspect with black bars; a whole factor keeps
  // every board pixel the same size.
  SDL_RenderSetLogicalSize(gRenderer, kW, kH);
  SDL_RenderSetIntegerScale(gRenderer, options->scale >= 0 ? SDL_TRUE : SDL_FALSE);
  gFrame.assign((size_t)gFrameW * gFrameH, 0);
  windowPresent(gFrame.data());
  return true;
}

bool windowIsOpen(void) { return gWindow != nullptr; }

void windowClose(void) {
  if (!gWindow) return;
  if (gTexture) SDL_DestroyTexture(gTexture);
  if (gRenderer) SDL_DestroyRenderer(gRenderer);
  SDL_DestroyWindow(gWindow);
  gTexture = nullptr;
  gRenderer = nullptr;
  gWindow = nullptr;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

static void windowDraw(void) {
  SDL_UpdateTexture(gTexture, nullptr, gFrame.data(), gFrameW * 2);
  SDL_SetRenderDrawColor(gRenderer, 0, 0, 0, 255);
  SDL_RenderClear(gRenderer);
  SDL_RenderCopy(gRenderer, gTexture, nullptr, nullptr);
}

void windowPresent(const uint16_t* frame) {
  if (!gWindow) return;
  if (frame != gFrame.data()) memcpy(gFrame.data(), frame, gFrame.size() * sizeof(uint16_t));
  windowDraw();
  SDL_RenderPresent(gRenderer);
}

static void windowSaveFrame(void) {
  char name[64];
  struct stat st;
  do {
    gPngCount++;
    snprintf(name, sizeof name, "retrace-%04d.png", gPngCount);
  } while (stat(name, &st) == 0 && gPngCount < 9999);
  if (pngSave565(name, gFrame.data(), gFrameW, gFrameH, gFrameW))
    fprintf(stderr, "retrace: saved %s\n", name);
  else
    fprintf(stderr, "retrace: could not save %s\n", name);
}

void windowPump(void) {
  if (!gWindow) return;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_QUIT) {
      hostRequestUserStop(0);
    } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
      SDL_Keycode k = e.key.keysym.sym;
      bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
      if (k == SDLK_ESCAPE) {
        hostRequestUserStop(0);
      } else if (k == SDLK_F11 || (alt && (k == SDLK_RETURN || k == SDLK_KP_ENTER))) {
        SDL_SetWindowFullscreen(gWindow, windowFullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
      } else if (k == SDLK_F12) {
        windowSaveFrame();
      }
    } else if (e.type == SDL_WINDOWEVENT &&
               (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      windowPresent(gFrame.data());
    }
  }
}

bool windowFullscreen(void) {
  return gWindow && (SDL_GetWindowFlags(gWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void windowSize(int* w, int* h) {
  *w = *h = 0;
  if (gRenderer) SDL_GetRendererOutputSize(gRenderer, w, h);
}

bool windowReadBack(uint8_t* rgb) {
  if (!gWindow) return false;
  int w, h;
  if (SDL_GetRendererOutputSize(gRenderer, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  static uint8_t buf[3840 * 2400 * 3];
  if ((size_t)w * h * 3 > sizeof buf) return false;
  windowDraw();
  // Read the whole output with the logical scaling off, then find the picture
  // inside its black bars the way the renderer placed it.
  SDL_RenderSetLogicalSize(gRenderer, 0, 0);
  int rc = SDL_RenderReadPixels(gRenderer, nullptr, SDL_PIXELFORMAT_RGB24, buf, w * 3);
  SDL_RenderSetLogicalSize(gRenderer, kW, kH);
  windowPresent(gFrame.data());
  if (rc != 0) return false;
  float scale = (float)w / kW < (float)h / kH ? (float)w / kW : (float)h / kH;
  if (SDL_RenderGetIntegerScale(gRenderer) && scale >= 1) scale = (float)(int)scale;
  int pw = (int)(kW * scale), ph = (int)(kH * scale);
  int ox = (w - pw) / 2, oy = (h - ph) / 2;
  for (int y = 0; y < kH; y++)
    for (int x = 0; x < kW; x++) {
      int sx = ox + (int)((x + 0.5f) * scale), sy = oy + (int)((y + 0.5f) * scale);
      const uint8_t* s = buf + ((size_t)sy * w + sx) * 3;
      memcpy(rgb + ((size_t)y * kW + x) * 3, s, 3);
    }
  return true;
}
