// Scene 6: an environment-mapped ball before a backdrop of its own texture;
// the backdrop keeps to the letterbox while the ball is drawn over the bars.
// The camera rushes in over the first 38 frames.
#include "scene_common.h"

static void ballSetClipRows(int32_t top, int32_t bottom) {
  grClipWindow((FxU32)gClipMinX, (FxU32)top, (FxU32)gClipMaxX, (FxU32)bottom);
  gClipMinY = top;
  gClipMaxY = bottom;
}

void sceneEnvBall(void) {
  traceSceneStart(6);
  traceSetPhase(0);

  grDisableAllEffects();
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_GREATER);
  grDepthMask(FXTRUE);

  Mesh ball = {};
  meshLoadD3o(&ball, "3dobjects\\bollet.d3o", 10.0f, nullptr);
  TextureSlot texture = {};
  texLoad("textures\\green.3df", &texture, 0);

  grTexSource(GR_TMU0, texture.startAddress, GR_MIPMAPLEVELMASK_BOTH, &texture.info);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grDepthBufferFunction(GR_CMP_GREATER);
  cameraSetPosition(0, 0, -200);
  cameraSetAngles(0, 0, 0);
  grBufferClear(0, 0, 0);

  int32_t zoomCountdown = 59;
  float zoomSpeed = 0.25f;
  float angles[3] = {4.0f, 2.0f, 1.0f};  // oldest, middle, newest: degrees per frame

  traceSetPhase(1);
  if (gMusicStatus.pattern != 17) {
    do {
      // every frame drawn while a row 0, 4, 8, ... plays brings a new turn
      if ((gMusicStatus.row & 3) == 0) sceneTurnShift(angles);
      spriteDraw(320, 240, 320, 10.0f);
      int32_t a = (int32_t)angles[0], b = (int32_t)angles[1], c = (int32_t)angles[2];
      meshRotate(&ball, a, b, c);
      meshRotateNormals(&ball, a, b, c);
      meshToWorld(&ball);
      meshToCamera(&ball);
      sceneEnvProject(&ball);
      ballSetClipRows(0, 479);
      sceneDrawFaces(&ball);
      int32_t move = 0;
      if (ballZoomStep(&zoomCountdown, &zoomSpeed, &move)) cameraMove(0, 0, move);
      grBufferSwap(1);
      grBufferClear(0, 0, 0);
      ballSetClipRows(100, 379);
      scenePoll();
    } while (gMusicStatus.pattern != 17);
  }

  meshFree(&ball);  // nothing later uses the ball
  traceSceneEnd(6);
}
