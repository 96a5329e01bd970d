#include <cstdio>

#include "glide.h"
#include "show.h"
#include "trig.h"

// The board's window is opened on the desktop; our device needs no handle.
static FxU32 displayDesktopWindow(void) { return 0; }

bool displayOpen(void) {
  FxI32 boards = 0;
  if (grGet(GR_NUM_BOARDS, 4, &boards) == 0) {
    printf("Error: Sorry, no 3DFX Graphics Accelerator detected...");
    return false;
  }
  grGlideInit();
  grSstSelect(0);
  grCoordinateSpace(GR_WINDOW_COORDS);  // vertices in screen pixels
  grSstWinOpen(displayDesktopWindow(), GR_RESOLUTION_640x480, GR_REFRESH_60Hz, GR_COLORFORMAT_RGBA,
               GR_ORIGIN_UPPER_LEFT, 2, 1);
  // Untextured Gouraud colour: the iterated vertex colour as it stands.
  grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  displaySetVertexLayout();
  grClipWindow((FxU32)gClipMinX, (FxU32)gClipMinY, (FxU32)gClipMaxX, (FxU32)gClipMaxY);
  // w-buffer from each vertex's oow; the larger 1/oow (the nearer point) wins.
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_GREATER);
  grDepthMask(FXTRUE);
  trigTablesBuild();
  return true;
}

// ScreenVertex is ten floats: x, y, oow, r, g, b, sow, tow, sow1, tow1.
void displaySetVertexLayout(void) {
  grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_Q, 8, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST0, 24, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST1, 32, GR_PARAM_ENABLE);
}

void displayClose(void) { grGlideShutdown(); }
