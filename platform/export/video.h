// The video file of the exporter (FFmpeg's libraries).
#pragma once

#include <cstddef>
#include <cstdint>

bool videoOpen(const char* path, bool lossless, int scale, int fps, int rate, char* err, size_t errSize);
bool videoWritePicture(const uint16_t* front);  // 640x480 RGB565
bool videoWriteSound(const int16_t* samples, int frames);  // interleaved stereo
void videoClose(void);
bool videoFailed(void);
