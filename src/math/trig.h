// Whole-degree trig tables and the one camera.
#pragma once

#include <cstdint>

#define TRIG_ENTRIES 361  // degrees 0..360; 360 repeats 0

extern float gSinTable[TRIG_ENTRIES];     // sin(i * 0.017453292)
extern float gCosTable[TRIG_ENTRIES];     // cos(i * 0.017453292)
extern float gSinNegTable[TRIG_ENTRIES];  // sin(-i * 0.017453292)
extern float gCosNegTable[TRIG_ENTRIES];  // cos(-i * 0.017453292)

extern float gCameraPos[3];       // x, y, z in mesh units
extern int32_t gCameraAngles[3];  // whole degrees, kept within 0..359

void trigTablesBuild(void);
void cameraSetPosition(int32_t x, int32_t y, int32_t z);
void cameraMove(int32_t dx, int32_t dy, int32_t dz);
void cameraSetAngles(int32_t a, int32_t b, int32_t c);
void cameraTurn(int32_t da, int32_t db, int32_t dc);
