/*
 * Runs a scene against a scripted music clock and records what it draws. benchBegin resets the
 * program's state and installs three hooks that all share one SceneBench. benchClock answers
 * status polls from the script, benchDraw counts primitives as they arrive, and benchSwap closes
 * the frame by filing the counts, zeroing them and copying the picture if it was asked for. The
 * hooks keep a pointer to the bench, so it must live until benchEnd removes them. The remaining
 * functions convert 565 pixels to RGB, shrink frames and read or write PNGs.
 */
#include "harness.h"

#include <png.h>

#include <cstdio>
#include <cstring>

#include "files.h"
#include "mesh.h"
#include "scroll.h"
#include "swarm.h"
#include "show.h"
#include "texture.h"
#include "trace.h"
#include "trig.h"

// Time advances by polls, not by a real clock, which makes runs repeatable. With {{5, 0, 188}, {6,
// 201, 1}} the first 188 polls report pattern 5, row 0, and poll 189 reports pattern 6, row 201.
// The last step is repeated however often it is polled, and an earlier step with 0 polls is
// skipped.
static void benchClock(void* user, MIDASplayStatus* status) {
  SceneBench* b = (SceneBench*)user;
  b->polls++;
  // move on to the next step once this one has been reported its number of times
  while (b->step + 1 < (int)b->script.size() && b->stepPolls >= b->script[b->step].polls) {
    b->step++;
    b->stepPolls = 0;
  }
  const ClockStep& s = b->script[b->step];
  b->stepPolls++;
  memset(status, 0, sizeof(*status));
  status->pattern = s.pattern;
  status->row = s.row;
}

static void benchSwap(void* user, FxU32 interval, const FxU16* front) {
  SceneBench* b = (SceneBench*)user;
  SwapRecord r;
  r.scene = traceScene();
  r.phase = tracePhase();
  // The poll count runs on from benchBegin, while the triangle and line counts cover this frame
  // alone.
  r.polls = b->polls;
  r.pattern = gMusicStatus.pattern;
  r.row = gMusicStatus.row;
  r.triangles = b->triangles;
  r.lines = b->lines;
  glideGetState(&r.state);
  r.cameraZ = gCameraPos[2];
  // Taken before the push, so the first swap is frame 0 in grabAt.
  int index = (int)b->swaps.size();
  b->swaps.push_back(r);
  b->triangles = 0;
  b->lines = 0;
  if (b->keepVertices) {
    std::vector<float> xs, ys;
    // Flattens the frame to three coordinates per triangle but one oow, so triangle i owns entries
    // 3i to 3i + 2 of the coordinates and entry i of frameOow.
    for (const auto& t : b->triangleXs) xs.insert(xs.end(), t.begin(), t.end());
    for (const auto& t : b->triangleYs) ys.insert(ys.end(), t.begin(), t.end());
    b->frameXs.push_back(xs);
    b->frameYs.push_back(ys);
    b->frameOow.push_back(b->triangleOow);
    b->triangleXs.clear();
    b->triangleYs.clear();
    b->triangleOow.clear();
  }
  // Grabs are stored in swap order, so grabAt has to be ascending for a caller to pair the two
  // lists by index. The size follows the render scale: 1280 x 960 at scale 2.
  for (int at : b->grabAt) {
    if (at == index) b->grabs.emplace_back(front, front + (size_t)glideFrameWidth() * glideFrameHeight());
  }
}

static void benchDraw(void* user, int count, const void* const* vertices) {
  SceneBench* b = (SceneBench*)user;
  if (count == 3) {
    b->triangles++;
    if (b->keepVertices) {
      std::vector<float> xs, ys;
      for (int i = 0; i < 3; i++) {
        xs.push_back(((const ScreenVertex*)vertices[i])->x);
        ys.push_back(((const ScreenVertex*)vertices[i])->y);
      }
      b->triangleXs.push_back(xs);
      b->triangleYs.push_back(ys);
      // Only the first vertex's oow is kept for the triangle.
      b->triangleOow.push_back(((const ScreenVertex*)vertices[0])->oow);
    }
  } else {
    b->lines++;
  }
}

void benchBegin(SceneBench* bench, uint32_t startPattern, uint32_t startRow, std::vector<ClockStep> script) {
  // An empty script becomes one step that holds the start position, so benchClock has a step to
  // report.
  bench->script = script.empty() ? std::vector<ClockStep>{{startPattern, startRow, 1}} : script;
  bench->step = 0;
  bench->stepPolls = 0;
  bench->polls = 0;
  bench->triangles = 0;
  bench->lines = 0;
  bench->swaps.clear();
  hostSetDataDir(RETRACE_TEST_DATA_DIR);
  glideReset();
  gClipMinX = 0;
  gClipMinY = 100;
  gClipMaxX = 639;
  gClipMaxY = 379;
  displayOpen();
  // every test starts from the state of a fresh program: empty texture
  // memory, scrollers and swarm phase at zero, the generator at 1
  gTextureCount = 0;
  gTexMemNext = 0;
  for (int i = 0; i < SCROLL_SCROLLERS; i++) gScrollPixel[i] = gScrollChar[i] = 0;
  gSwarmAngle = 0;
  showSeed(1);
  cameraSetPosition(0, 0, -190);
  cameraSetAngles(0, 0, 0);
  memset(&gMusicStatus, 0, sizeof(gMusicStatus));
  // Gives the scene its start position even before the first poll.
  gMusicStatus.pattern = startPattern;
  gMusicStatus.row = startRow;
  // The hooks go in last, so nothing drawn or swapped during the setup is recorded.
  midasSetStatusHook(benchClock, bench);
  glideSetSwapHook(benchSwap, bench);
  glideSetDrawHook(benchDraw, bench);
}

void benchEnd(SceneBench* bench) {
  // Removed before the display closes, so closing it adds nothing to the bench.
  glideSetSwapHook(nullptr, nullptr);
  glideSetDrawHook(nullptr, nullptr);
  midasSetStatusHook(nullptr, nullptr);
  displayClose();
}

int benchFramesIn(const SceneBench* bench, int phase) {
  int n = 0;
  for (const SwapRecord& r : bench->swaps) n += r.phase == phase;
  return n;
}

bool benchHaveData(void) {
  // This one file stands for the whole data set; the others are not checked.
  std::string probe = std::string(RETRACE_TEST_DATA_DIR) + "/TZL.xm";
  FILE* f = fopen(probe.c_str(), "rb");
  if (!f) return false;
  fclose(f);
  return true;
}

bool benchWritePng(const std::string& path, const uint16_t* pixels, int width, int height) {
  std::vector<uint8_t> rgb((size_t)width * height * 3);
  for (int i = 0; i < width * height; i++) {
    uint16_t p = pixels[i];
    // Stretches 5 or 6 bits to the full 0 to 255 range, rounding down: red 31 becomes 255 and red
    // 16 becomes 131.
    rgb[i * 3 + 0] = (uint8_t)(((p >> 11) & 31) * 255 / 31);
    rgb[i * 3 + 1] = (uint8_t)(((p >> 5) & 63) * 255 / 63);
    rgb[i * 3 + 2] = (uint8_t)((p & 31) * 255 / 31);
  }
  return benchWriteRgbPng(path, rgb.data(), width, height);
}

bool benchWriteRgbPng(const std::string& path, const uint8_t* rgb, int width, int height) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = (png_uint_32)width;
  image.height = (png_uint_32)height;
  image.format = PNG_FORMAT_RGB;
  // The stride of width * 3 means rows without padding.
  return png_image_write_to_file(&image, path.c_str(), 0, rgb, width * 3, nullptr) != 0;
}

bool benchReadPng(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height) {
  png_image image;
  memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  // The size is handed back only after the pixels have been read, so a failed read leaves *width
  // and *height as they were.
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) return false;
  *width = (int)image.width;
  *height = (int)image.height;
  return true;
}

std::vector<uint8_t> benchDownscale(const uint16_t* pixels, int scale) {
  // The box grows with the scale, so the result has the same size at each scale: 4 x 4 boxes over
  // 640 x 480 and 8 x 8 boxes over 1280 x 960 both give 160 x 120. `pixels` must hold a full frame
  // at the given scale.
  const int w = GLIDE_WIDTH / 4, h = GLIDE_HEIGHT / 4, box = 4 * scale, stride = GLIDE_WIDTH * scale;
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      int r = 0, g = 0, bl = 0;
      for (int dy = 0; dy < box; dy++) {
        for (int dx = 0; dx < box; dx++) {
          uint16_t p = pixels[(size_t)(y * box + dy) * stride + x * box + dx];
          // Widened to 8 bits before averaging, with the same formula as benchWritePng.
          r += ((p >> 11) & 31) * 255 / 31;
          g += ((p >> 5) & 63) * 255 / 63;
          bl += (p & 31) * 255 / 31;
        }
      }
      uint8_t* o = &rgb[((size_t)y * w + x) * 3];
      o[0] = (uint8_t)(r / (box * box));
      o[1] = (uint8_t)(g / (box * box));
      o[2] = (uint8_t)(bl / (box * box));
    }
  }
  return rgb;
}
