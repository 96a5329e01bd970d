// A recording stand-in for the board and for the scenes, so that the driver's
// own order of calls can be read back.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "fakes.h"
#include "glide.h"
#include "scenes.h"
#include "show.h"
#include "trig.h"

std::vector<std::string> gCalls;
bool gFakeBoardPresent = true;

static void call(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void call(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  gCalls.push_back(buf);
}

FxU32 grGet(FxU32 pname, FxU32 plength, FxI32* params) {
  call("grGet(%u,%u) music=%s", pname, plength, gPlayHandle ? "playing" : "off");
  if (!gFakeBoardPresent) return 0;
  *params = 1;
  return 4;
}
void grGlideInit(void) { call("grGlideInit"); }
void grGlideShutdown(void) { call("grGlideShutdown"); }
void grSstSelect(int which) { call("grSstSelect(%d)", which); }
void grCoordinateSpace(GrCoordinateSpaceMode_t mode) { call("grCoordinateSpace(%d)", mode); }
GrContext_t grSstWinOpen(FxU32 hWnd, GrScreenResolution_t res, GrScreenRefresh_t refresh, GrColorFormat_t format,
                         GrOriginLocation_t origin, int nColBuffers, int nAuxBuffers) {
  call("grSstWinOpen(%u,%d,%d,%d,%d,%d,%d)", hWnd, res, refresh, format, origin, nColBuffers, nAuxBuffers);
  return 1;
}
void grVertexLayout(FxU32 param, FxI32 offset, FxU32 mode) {
  call("grVertexLayout(0x%02x,%d,%u)", param, offset, mode);
}
void grColorCombine(GrCombineFunction_t f, GrCombineFactor_t fa, GrCombineLocal_t l, GrCombineOther_t o,
                    FxBool inv) {
  call("grColorCombine(%d,%d,%d,%d,%d)", f, fa, l, o, inv);
}
void grClipWindow(FxU32 minx, FxU32 miny, FxU32 maxx, FxU32 maxy) {
  call("grClipWindow(%u,%u,%u,%u)", minx, miny, maxx, maxy);
}
void grDepthBufferMode(GrDepthBufferMode_t mode) { call("grDepthBufferMode(%d)", mode); }
void grDepthBufferFunction(GrCmpFnc_t f) { call("grDepthBufferFunction(%d)", f); }
void grDepthMask(FxBool on) { call("grDepthMask(%d)", on); }

static void scene(const char* name) {
  // Each scene sees the previous one's music status; the tables are built.
  call("%s music=%s cos0=%g", name, gPlayHandle ? "playing" : "off", (double)gCosTable[0]);
}
void sceneTitles(void) { scene("sceneTitles"); }
void sceneScroller(void) { scene("sceneScroller"); }
void sceneStar(void) { scene("sceneStar"); }
void sceneFlowerSwarm(void) { scene("sceneFlowerSwarm"); }
void sceneFlowerBackdrop(void) { scene("sceneFlowerBackdrop"); }
void sceneEnvBall(void) { scene("sceneEnvBall"); }
void sceneFountain(void) { scene("sceneFountain"); }
void sceneFinale(void) { scene("sceneFinale"); }
