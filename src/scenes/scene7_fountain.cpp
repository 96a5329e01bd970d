// Scene 7: a fountain of 60 glowing particles over the full-screen robot.
#include "scene_common.h"

#include <cstdlib>
#include <cstring>

// Row 0 lies outside this scene's clip, so nothing it draws reaches that row:
// blacken it once in both buffers, or it keeps what the scene before left
// there and flickers between the two frames at every swap.
static void sceneFountainClearTopRow(void) {
  const GrBuffer_t buffers[2] = {GR_BUFFER_FRONTBUFFER, GR_BUFFER_BACKBUFFER};
  for (GrBuffer_t buffer : buffers) {
    GrLfbInfo_t info;
    info.size = sizeof(info);
    if (!grLfbLock(GR_LFB_WRITE_ONLY, buffer, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXFALSE, &info)) continue;
    memset(info.lfbPtr, 0, 640 * sizeof(uint16_t));
    grLfbUnlock(GR_LFB_WRITE_ONLY, buffer);
  }
}

void sceneFountain(void) {
  traceSceneStart(7);
  traceSetPhase(0);

  cameraSetPosition(0, 0, 0);
  ParticleSystem fountain = {};
  fountainInit(&fountain, 60);  // reseeds the generator from the clock
  TextureSlot texture = {};
  texLoad("textures\\lens1.3df", &texture, 0);
  Image565 picture = {};
  pcxLoad("Graphics\\Robot.pcx", 640, 480, &picture);

  // The whole screen, less its top row, in both the board and the clippers:
  // the one-pixel margin goes at the top so the two agree.
  grClipWindow(0, 1, 639, 479);
  gClipMinY = 1;
  gClipMaxY = 479;
  sceneFountainClearTopRow();

  grDisableAllEffects();
  fountainMove(&fountain, -75, -22, 0);

  traceSetPhase(1);
  if (gMusicStatus.pattern != 19) {
    do {
      // the picture covers every pixel, so no clear is needed; blending is off
      sceneBlit(0, 0, 640, 480, picture.pixels);
      fountainUpdate(&fountain);
      fountainRotate(&fountain, 0, 0, 0);
      fountainToWorld(&fountain);
      fountainToCamera(&fountain);
      fountainDraw(&fountain, &texture);
      scenePoll();
      grBufferSwap(1);
    } while (gMusicStatus.pattern != 19);
  }

  free(fountain.particles);  // nothing later uses the particles or the picture
  fountain.particles = nullptr;
  imageFree(&picture);
  traceSceneEnd(7);
}
