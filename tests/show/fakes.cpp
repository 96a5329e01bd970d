// A recording stand-in for the board and for the scenes, and a listener on the
// real sound library, so that the driver's own order of calls can be read back.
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

static bool gTrigSeen;  // the tables' first appearance has been recorded

static bool trigBuilt(void) {
  return gSinTable[90] == 1.0f && gCosTable[0] == 1.0f && gSinNegTable[90] == -1.0f && gCosNegTable[180] == -1.0f;
}

void fakesReset(void) {
  gCalls.clear();
  gTrigSeen = false;
  for (int i = 0; i < TRIG_ENTRIES; i++) gSinTable[i] = gCosTable[i] = gSinNegTable[i] = gCosNegTable[i] = 0.0f;
}

static void call(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void call(const char* fmt, ...) {
  // The tables are built between the call before and this one.
  if (!gTrigSeen && trigBuilt()) {
    gCalls.push_back("trigTablesBuild");
    gTrigSeen = true;
  }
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

// The sound library's calls stay the real ones: the link (--wrap, on the
// names as the compiler spells them) routes the driver's calls through these,
// which note each call and pass it on to the library. Handles
// are written as the names of the calls that returned them, so a list reads
// the same whatever numbers the library hands out.
static MIDASmodule gLoaded;               // what MIDASloadModule returned last
static MIDASmodulePlayHandle gPlaying;    // what MIDASplayModule returned last

static std::string handleName(int32_t handle, int32_t known, const char* name) {
  if (handle == 0) return "0";
  return handle == known ? name : std::to_string(handle);
}

extern "C" {
int __real__Z12MIDASstartupv(void);
int __real__Z9MIDASinitv(void);
int __real__Z24MIDASstartBackgroundPlayj(uint32_t);
MIDASmodule __real__Z15MIDASloadModulePKc(const char*);
MIDASmodulePlayHandle __real__Z15MIDASplayModuleii(MIDASmodule, int);
int __real__Z15MIDASstopModulei(MIDASmodulePlayHandle);
int __real__Z15MIDASfreeModulei(MIDASmodule);
int __real__Z23MIDASstopBackgroundPlayv(void);
int __real__Z10MIDASclosev(void);

int __wrap__Z12MIDASstartupv(void) {
  call("MIDASstartup");
  return __real__Z12MIDASstartupv();
}
int __wrap__Z9MIDASinitv(void) {
  call("MIDASinit");
  return __real__Z9MIDASinitv();
}
int __wrap__Z24MIDASstartBackgroundPlayj(uint32_t pollRate) {
  call("MIDASstartBackgroundPlay(%u)", pollRate);
  return __real__Z24MIDASstartBackgroundPlayj(pollRate);
}
MIDASmodule __wrap__Z15MIDASloadModulePKc(const char* fileName) {
  call("MIDASloadModule(%s)", fileName ? fileName : "null");
  gLoaded = __real__Z15MIDASloadModulePKc(fileName);
  return gLoaded;
}
MIDASmodulePlayHandle __wrap__Z15MIDASplayModuleii(MIDASmodule module, int loopSong) {
  call("MIDASplayModule(%s,%d)", handleName(module, gLoaded, "module").c_str(), loopSong);
  gPlaying = __real__Z15MIDASplayModuleii(module, loopSong);
  return gPlaying;
}
int __wrap__Z15MIDASstopModulei(MIDASmodulePlayHandle playHandle) {
  call("MIDASstopModule(%s)", handleName(playHandle, gPlaying, "play").c_str());
  return __real__Z15MIDASstopModulei(playHandle);
}
int __wrap__Z15MIDASfreeModulei(MIDASmodule module) {
  call("MIDASfreeModule(%s)", handleName(module, gLoaded, "module").c_str());
  return __real__Z15MIDASfreeModulei(module);
}
int __wrap__Z23MIDASstopBackgroundPlayv(void) {
  call("MIDASstopBackgroundPlay");
  return __real__Z23MIDASstopBackgroundPlayv();
}
int __wrap__Z10MIDASclosev(void) {
  call("MIDASclose");
  return __real__Z10MIDASclosev();
}
}
