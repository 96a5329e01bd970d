/*
 * Fills the whole-degree sine and cosine tables that the mesh turns index directly. Until
 * trigTablesBuild has run they hold zeros, and a turn would collapse every vertex to the origin.
 */
#include "trig.h"

#include <cmath>

float gSinTable[TRIG_ENTRIES];
float gCosTable[TRIG_ENTRIES];
float gSinNegTable[TRIG_ENTRIES];
float gCosNegTable[TRIG_ENTRIES];

// Slightly below pi/180, so cos(90 degrees) comes out a tiny positive number.
static const double kDegToRad = 0.017453292;

void trigTablesBuild(void) {
  for (int i = 0; i < 360; i++) {
    double a = i * kDegToRad;
    gSinTable[i] = (float)std::sin(a);
    gCosTable[i] = (float)std::cos(a);
  }
  // Copied, because sin(360 * kDegToRad) would miss 0 slightly.
  gSinTable[360] = gSinTable[0];
  gCosTable[360] = gCosTable[0];
  for (int n = 0; n > -360; n--) {
    double a = n * kDegToRad;
    gSinNegTable[-n] = (float)std::sin(a);
    gCosNegTable[-n] = (float)std::cos(a);
  }
  gSinNegTable[360] = gSinTable[0];
  gCosNegTable[360] = gCosTable[0];
}
