// The video file of the exporter (FFmpeg's libraries).
#pragma once

#include <cstddef>
#include <cstdint>

// Whether the file name's ending (and --lossless) names a container and
// codecs the exporter writes; false with a message saying what is accepted.
bool videoCheckName(const char* path, bool lossless, char* err, size_t errSize);

// How many encoders share the picture (see video.cpp); 0, the default, lets
// the machine's processors choose. For the next videoOpen.
void videoSetLanes(int lanes);
bool videoOpen(const char* path, bool lossless, int scale, int fps, int rate, char* err, size_t errSize);
bool videoWritePicture(const uint16_t* front);  // RGB565 at the host's frame size (host.h)
bool videoWriteSound(const int16_t* samples, int frames);  // interleaved stereo
// Finishes the file; false when it, or any write before, failed. The file
// then ends at its last whole piece and holds videoFramesInFile() frames.
bool videoClose(void);
// At once: what the encoders have given so far is written and the file is
// finished; the frames still inside them are left out, and so is the wait
// for their threads (the process is about to end).
bool videoCloseNow(void);
// Before videoCloseNow, from another thread: the lanes stop after the picture
// in hand, and a videoWritePicture waiting for room returns false at once.
void videoInterrupt(void);
bool videoFailed(void);
const char* videoErrorText(void);  // the first failure's reason
int64_t videoFramesInFile(void);
