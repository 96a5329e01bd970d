// Scene 2: two translucent scroll texts over a textured knot and ball; the
// ball flashes as a wire frame on every fourth row of the music.
#include "scene_common.h"

// 616 characters; the scrollers wrap back to the start after the last one.
const char gGreeting[] =
    "WELCOME TO RETRACE   A LITTLE SHOW OF LIGHT AND SOUND MADE FOR THE JOY "
    "OF IT   GREETINGS FLY OUT TO EVERY CODER WHO EVER CHASED THE BEAM DOWN "
    "THE SCREEN   TO THE PIXEL ARTISTS WHO PAINTED WHOLE WORLDS IN A HANDFUL "
    "OF COLOURS   AND TO THE MUSICIANS WHO MADE A FEW CHANNELS SING   HELLO "
    "TO ALL THE FRIENDS WE MET AT THE PARTIES   THE SLEEPLESS NIGHTS   THE "
    "COLD PIZZA AND THE WARM MACHINES   KEEP YOUR LOOPS TIGHT AND YOUR FRAMES "
    "SMOOTH   SIT BACK NOW AND ENJOY THE RIBBONS   THE FLOWERS   THE SWARM "
    "AND THE FOUNTAIN STILL TO COME   THIS TEXT WILL COME AROUND AGAIN   SO "
    "READ IT TWICE IF YOU LIKE   SEE YOU SOON       ";

static void scrollerWhiten(Mesh* mesh) {
  mesh->lightX = 0.0f;
  mesh->lightY = 0.0f;
  mesh->lightZ = -1500.0f;
  for (int32_t i = 0; i < mesh->vertexCount; i++) {
    // white vertices: the textures show their own colours, shaded by the light
    mesh->vertices[i].r = 255.0f;
    mesh->vertices[i].g = 255.0f;
    mesh->vertices[i].b = 255.0f;
  }
}

void sceneScroller(void) {
  traceSceneStart(2);
  traceSetPhase(0);

  Image565 font = {};
  pcxLoad("Graphics\\Ascii4.pcx", 832, 32, &font);
  Mesh knot = {};
  Mesh ball = {};
  meshLoadD3o(&knot, "3dObjects\\Knot.d3o", 1.5f, "textures\\green.3df");
  meshLoadD3o(&ball, "3dObjects\\bal.d3o", 4.0f, "textures\\paars.3df");
  Image565 stripA = {};
  Image565 stripB = {};
  imageAlloc(640, 32, &stripA);
  imageAlloc(640, 32, &stripB);

  meshSetPosition(&ball, 0, 0, 0);
  meshSetPosition(&knot, 0, 0, 100);
  cameraSetPosition(0, 0, -190);
  cameraSetAngles(0, 0, 0);
  scrollerWhiten(&knot);
  scrollerWhiten(&ball);

  // Scene 1 ends past row 200: wait for a pattern to start over (or pattern 2).
  while (gMusicStatus.pattern != 2 && gMusicStatus.row > 10) scenePoll();

  traceSetPhase(1);
  if (gMusicStatus.pattern != 6) {
    do {
      grBufferClear(0, 0, 0);
      grDisableAllEffects();
      depthTextureDefaults();
      meshRenderTextured(&knot, 0, 358, 0);
      meshRenderTextured(&ball, 0, 2, 1);
      scenePoll();
      if ((gMusicStatus.row & 3) == 0) {
        // the flash: the ball again as lines, at the attitude just drawn
        grDepthBufferFunction(GR_CMP_ALWAYS);
        meshRenderWire(&ball, 0, 0, 0);
      }
      scrollTextStep(gGreeting, 16, stripA.pixels, font.pixels, 0);
      scrollTextStep(gGreeting, 8, stripB.pixels, font.pixels, 1);
      grDepthBufferFunction(GR_CMP_ALWAYS);
      chromaKeyOn(0);
      lfbSetTranslucency(25);
      GrLfbInfo_t info;
      info.size = sizeof(info);
      grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE,
                &info);
      // strip B goes second: on rows 240 and 241 it lies over strip A
      lfbBlit(0, 240, 640, 32, stripA.pixels, info.lfbPtr);
      lfbBlit(0, 210, 640, 32, stripB.pixels, info.lfbPtr);
      grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
      grBufferSwap(1);
    } while (gMusicStatus.pattern != 6);
  }

  grChromakeyMode(GR_CHROMAKEY_DISABLE);
  imageFree(&stripA);
  imageFree(&stripB);
  imageFree(&font);
  meshFree(&knot);  // the textures stay in the table; the meshes are not used again
  meshFree(&ball);
  traceSceneEnd(2);
}
