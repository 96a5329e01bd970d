/*
 * Keeps one camera as a float position and three whole-degree angles. The set calls replace these
 * values, the move and turn calls add to them, and meshToCamera reads them straight from the
 * globals.
 */
#include "trig.h"

float gCameraPos[3];
// meshToCamera uses these as table indexes without a check, so both writers pass them through
// cameraWrap.
int32_t gCameraAngles[3];

// A snap to the opposite end, not a modulo: 358 + 5 gives 0, 2 - 5 gives 359.
static int32_t cameraWrap(int32_t angle) {
  if (angle > 359) return 0;
  if (angle < 0) return 359;
  return angle;
}

void cameraSetPosition(int32_t x, int32_t y, int32_t z) {
  gCameraPos[0] = (float)x;
  gCameraPos[1] = (float)y;
  gCameraPos[2] = (float)z;
}

void cameraMove(int32_t dx, int32_t dy, int32_t dz) {
  gCameraPos[0] += (float)dx;
  gCameraPos[1] += (float)dy;
  gCameraPos[2] += (float)dz;
}

void cameraSetAngles(int32_t a, int32_t b, int32_t c) {
  gCameraAngles[0] = cameraWrap(a);
  gCameraAngles[1] = cameraWrap(b);
  gCameraAngles[2] = cameraWrap(c);
}

void cameraTurn(int32_t da, int32_t db, int32_t dc) {
  gCameraAngles[0] = cameraWrap(gCameraAngles[0] + da);
  gCameraAngles[1] = cameraWrap(gCameraAngles[1] + db);
  gCameraAngles[2] = cameraWrap(gCameraAngles[2] + dc);
}
