// The contact sheet: one thumbnail every N seconds of show time, labelled
// with the time and the scene, written as one PNG when the export ends.
#pragma once

#include <cstdint>

void contactBegin(double interval);
void contactTick(const uint16_t* front, int scene, double showSeconds);
bool contactWrite(const char* path);
void contactEnd(void);
