// Scene 5: an environment-mapped flower tumbling before the monster picture;
// the picture is laid over every frame at alpha 40, so the flower leaves
// fading after-images. The camera closes in over the first 148 frames.
#include "scene_common.h"

static void backdropLay(uint16_t* pixels) {
  grDepthMask(FXFALSE);  // the picture must not touch the depth buffer
  sceneBlit(0, 100, 640, 280, pixels);
  grDepthMask(FXTRUE);
}

void sceneFlowerBackdrop(void) {
  traceSceneStart(5);
  traceSetPhase(0);

  float cameraCountdown = 148.0f;
  float angles[3] = {1.0f, 1.0f, 1.0f};  // oldest, middle, newest: degrees per frame
  int32_t angleCountdown = 15;

  grDisableAllEffects();
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_GREATER);
  grDepthMask(FXTRUE);

  Mesh flower = {};
  meshLoadD3o(&flower, "3dobjects\\flower.d3o", 10.0f, nullptr);
  TextureSlot texture = {};
  texLoad("textures\\paars.3df", &texture, 0);
  Image565 backdrop = {};
  pcxLoad("Graphics\\monster.pcx", 640, 280, &backdrop);

  grTexSource(GR_TMU0, texture.startAddress, GR_MIPMAPLEVELMASK_BOTH, &texture.info);
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_CONSTANT,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  grDepthBufferFunction(GR_CMP_ALWAYS);
  meshSetPosition(&flower, 0, 0, 0);
  cameraSetPosition(0, 0, -200);
  cameraSetAngles(0, 0, 0);

  // Both colour buffers start with the backdrop, written opaque.
  grDepthMask(FXFALSE);
  sceneBlit(0, 100, 640, 280, backdrop.pixels);
  grBufferSwap(1);
  sceneBlit(0, 100, 640, 280, backdrop.pixels);
  grDepthMask(FXTRUE);
  grDepthBufferFunction(GR_CMP_GREATER);

  traceSetPhase(1);
  if (gMusicStatus.pattern != 15) {
    do {
      backdropAngleStep(angles, &angleCountdown);
      lfbSetTranslucency(40);
      backdropLay(backdrop.pixels);
      int32_t a = (int32_t)angles[0], b = (int32_t)angles[1], c = (int32_t)angles[2];
      meshRotate(&flower, a, b, c);
      meshRotateNormals(&flower, a, b, c);
      meshToWorld(&flower);
      meshToCamera(&flower);
      sceneEnvProject(&flower);
      grDepthBufferFunction(GR_CMP_GREATER);
      sceneDrawFaces(&flower);
      if (cameraCountdown > 0.0f) {
        cameraMove(0, 0, 6);
        cameraCountdown = cameraCountdown - 1.0f;
      }
      grBufferSwap(1);
      // with colour writes masked the clear resets only the depth buffer
      grColorMask(FXFALSE, FXFALSE);
      grBufferClear(0, 0, 0);
      grColorMask(FXTRUE, FXTRUE);
      scenePoll();
    } while (gMusicStatus.pattern != 15);
  }

  meshFree(&flower);  // nothing later uses the flower or the backdrop
  imageFree(&backdrop);
  traceSceneEnd(5);
}
