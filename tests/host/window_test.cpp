// The real window, on a virtual X server: it shows what the headless
// presenter keeps, and its keys act from the show's poll path.
#include <SDL.h>
#include <png.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "clock.h"
#include "host.h"
#include "window.h"

namespace {

// Hard edges, single-pixel detail and every channel's extremes.
std::vector<uint16_t> testFrame() {
  std::vector<uint16_t> f(640 * 480);
  // Red steps once every 20 columns, so the 640 columns run through 0 to 31 exactly once. Green
  // steps every 7 rows and wraps to 0 at row 448. Blue flips between 0 and 31 at each neighbouring
  // pixel, so a shift of one pixel gives an error of 255.
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      uint16_t r = (uint16_t)((x / 20) & 31), g = (uint16_t)((y / 7) & 63), b = (uint16_t)(((x ^ y) & 1) ? 31 : 0);
      f[y * 640 + x] = (uint16_t)(r << 11 | g << 5 | b);
    }
  return f;
}

// Returns the largest difference found in any channel of any pixel, so one bad pixel is enough to
// fail a caller's limit. The 565 fields are widened by a truncating division: red 16 becomes 16 *
// 255 / 31 = 131, where repeating the high bits would give 132.
int channelError(const uint16_t* shown, const std::vector<uint8_t>& rgb) {
  int worst = 0;
  for (int i = 0; i < 640 * 480; i++) {
    int r = ((shown[i] >> 11) & 31) * 255 / 31, g = ((shown[i] >> 5) & 63) * 255 / 63, b = (shown[i] & 31) * 255 / 31;
    int d[3] = {abs(r - rgb[i * 3]), abs(g - rgb[i * 3 + 1]), abs(b - rgb[i * 3 + 2])};
    for (int e : d) worst = e > worst ? e : worst;
  }
  return worst;
}

// Only queues the press; nothing reacts until windowPump or the clock's poll path takes it. SDL
// copies the event, so the local may go out of scope.
void pushKey(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
  SDL_Event e = {};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  e.key.keysym.mod = mod;
  e.key.state = SDL_PRESSED;
  SDL_PushEvent(&e);
}

// A busy machine may still be starting the X server when the test begins.
bool openWindow(const WindowOptions* o) {
  // Up to 50 tries with 100 ms after each failure, about five seconds of waiting before giving up.
  for (int i = 0; i < 50; i++) {
    if (windowOpen(o)) return true;
    SDL_Delay(100);
  }
  return false;
}

TEST(Window, ShowsTheFrameTheHeadlessPresenterKeeps) {
  for (int scale : {1, 2, -1}) {
    WindowOptions o = {scale, false, false};
    ASSERT_TRUE(openWindow(&o)) << SDL_GetError();
    clockInit(CLOCK_MODE_REALTIME);
    clockSetShown(true);
    clockSetSwap0Immediate(true);
    std::vector<uint16_t> f = testFrame();
    clockSwapHook(nullptr, 0, f.data());
    std::vector<uint8_t> rgb(640 * 480 * 3);
    ASSERT_TRUE(windowReadBack(rgb.data()));
    // One step of a 5-bit channel is about 8 of 255, so the limit allows roughly one level of
    // rounding.
    EXPECT_LE(channelError(clockShownFrame(), rgb), 8) << "scale " << scale;
    windowClose();
  }
}

// A frame of a larger render scale is drawn into the same place, scaled to
// fit: a frame whose 2x2 blocks are the test frame's pixels reads back as it.
TEST(Window, ShowsALargerFrameScaledToFit) {
  const std::vector<uint16_t> small = testFrame();
  std::vector<uint16_t> big(1280 * 960);
  for (int y = 0; y < 960; y++)
    for (int x = 0; x < 1280; x++) big[y * 1280 + x] = small[(y / 2) * 640 + x / 2];
  // The swap hook gets a bare pointer, so the frame's dimensions have to be set separately before
  // it is called.
  hostSetFrameSize(1280, 960);
  for (int scale : {1, 2, -1}) {
    WindowOptions o = {scale, false, false};
    ASSERT_TRUE(openWindow(&o)) << SDL_GetError();
    clockInit(CLOCK_MODE_REALTIME);
    clockSetShown(true);
    clockSetSwap0Immediate(true);
    clockSwapHook(nullptr, 0, big.data());
    std::vector<uint8_t> rgb(640 * 480 * 3);
    ASSERT_TRUE(windowReadBack(rgb.data()));
    EXPECT_LE(channelError(small.data(), rgb), 8) << "scale " << scale;
    windowClose();
  }
  // The size outlives this test, and the other tests hand over 640 x 480 frames.
  hostSetFrameSize(640, 480);
}

TEST(Window, F12SavesTheShownFrameAsAPng) {
  // F12 saves under relative names, so the test moves into a directory of its own; the process id
  // keeps simultaneous runs apart.
  std::string dir = testing::TempDir() + "f12-" + std::to_string(getpid());
  mkdir(dir.c_str(), 0755);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  WindowOptions o = {1, false, false};
  ASSERT_TRUE(openWindow(&o));
  std::vector<uint16_t> f = testFrame();
  windowPresent(f.data());
  // Both presses are queued before the single pump, which must therefore handle each one and give
  // it its own number.
  pushKey(SDLK_F12);
  pushKey(SDLK_F12);
  windowPump();
  windowClose();
  for (const char* name : {"retrace-0001.png", "retrace-0002.png"}) {
    FILE* p = fopen(name, "rb");
    ASSERT_NE(p, nullptr) << name;
    unsigned char sig[8] = {};
    EXPECT_EQ(fread(sig, 1, 8, p), 8u);
    fseek(p, 0, SEEK_END);
    EXPECT_GT(ftell(p), 1000);
    fclose(p);
    EXPECT_EQ(memcmp(sig, "\x89PNG\r\n\x1a\n", 8), 0) << name;
  }
  // The picture itself, channel by channel.
  png_image img = {};
  img.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&img, "retrace-0001.png"));
  // Set after the header is read, this selects the layout libpng converts to; the row stride of 0
  // below means tightly packed rows.
  img.format = PNG_FORMAT_RGB;
  ASSERT_EQ(img.width, 640u);
  ASSERT_EQ(img.height, 480u);
  std::vector<uint8_t> rgb(640 * 480 * 3);
  ASSERT_TRUE(png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr));
  EXPECT_LE(channelError(f.data(), rgb), 1) << "5 and 6 bits widened to 8";
  ASSERT_EQ(chdir(old), 0);
}

TEST(Window, FullScreenKeysToggle) {
  WindowOptions o = {1, false, false};
  ASSERT_TRUE(openWindow(&o));
  EXPECT_FALSE(windowFullscreen());
  pushKey(SDLK_F11);
  windowPump();
  EXPECT_TRUE(windowFullscreen());
  int fw, fh;
  windowSize(&fw, &fh);
  // This needs an X screen at least 1280 pixels wide.
  EXPECT_GE(fw, 1280) << "full screen fills the screen";
  pushKey(SDLK_RETURN, KMOD_LALT);
  windowPump();
  EXPECT_FALSE(windowFullscreen()) << "Alt+Enter goes back to the window";
  pushKey(SDLK_RETURN, KMOD_LALT);
  windowPump();
  EXPECT_TRUE(windowFullscreen());
  pushKey(SDLK_RETURN);  // Enter alone does nothing
  windowPump();
  EXPECT_TRUE(windowFullscreen());
  windowClose();
}

// The show waiting for the music: nothing but polls, with the user's event queued.
void waitForMusicWith(bool close) {
  // Exit codes tell the outcomes apart: 5 for no window, 4 for polls that ran out without ending
  // the program, 0 for the expected stop.
  WindowOptions o = {1, false, false};
  if (!openWindow(&o)) exit(5);
  hostAtStop(
      [](void*) {
        windowClose();
        fprintf(stderr, "window closed\n");
      },
      nullptr);
  clockInit(CLOCK_MODE_REALTIME);
  if (close) {
    SDL_Event e = {};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
  } else {
    pushKey(SDLK_ESCAPE);
  }
  for (int i = 0; i < 100000; i++) clockOnPoll();
  exit(4);
}

TEST(Window, EscapeOrCloseEndsTheProgramFromAMusicWait) {
  // Each EXPECT_EXIT runs its statement in a child process, so the exit and the stop handler leave
  // this one alone. The message must also appear on stderr, so exit code 0 without the handler
  // having run still fails.
  EXPECT_EXIT(waitForMusicWith(false), testing::ExitedWithCode(0), "window closed");
  EXPECT_EXIT(waitForMusicWith(true), testing::ExitedWithCode(0), "window closed");
}

}  // namespace
