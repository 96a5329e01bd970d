// Exact export of the show: every 1/60 s tick of the virtual clock becomes one
// video frame (the front buffer shown at that tick) with the 800 stereo audio
// frames rendered for it, so picture and sound line up to the sample.
// Outputs: a video file (H.264/AAC in MP4 or Matroska, or FFV1/FLAC in
// Matroska for archiving), PNG frames, and a contact sheet of thumbnails.
#pragma once

#include <cstddef>
#include <cstdint>

struct ExportOptions {
  const char* videoPath;         // null: no video file
  const char* framesDir;         // null: no PNG frames
  const char* contactSheetPath;  // null: no contact sheet
  int scale;                     // whole-number picture scale of the video (of the frame size), 1..8
  bool lossless;                 // FFV1 + FLAC (a .mkv name only)
  int quality;                   // WebM: 0 small (the default), 1 sharp; see webm.h
  double contactInterval;        // seconds of show time between thumbnails
  double expectedSeconds;        // for the progress line's percentage; 0 if unknown
  bool progress;                 // print a progress line (only to a terminal)
  int lanes;                     // encoders sharing the picture, 1..4; 0: as the processors allow
};

#define EXPORT_FPS 60
#define EXPORT_RATE 48000
#define EXPORT_SAMPLES_PER_TICK 800  // stereo frames per 1/60 s at 48 kHz

// Opens every output. Refuses (false, message in err) before anything is
// written when a path cannot be created or the codecs are missing.
bool exportOpen(const ExportOptions* options, char* err, size_t errSize);

// One tick: front is the RGB565 picture at the host's frame size (host.h); audio is
// `frames` interleaved stereo 16-bit frames. scene and showSeconds label the
// progress line and the contact sheet. False once an output has failed (a full
// disk, say): the caller stops the show and calls exportClose.
bool exportTick(const uint16_t* front, const int16_t* audio, int frames, int scene, double showSeconds);

// Flushes the encoders and finishes every file so that what was written plays.
// Safe to call more than once and after a failure. False (with a message
// naming the file and the reason) when any output failed at any point; the
// host is told, so the exit status is not 0.
bool exportClose(void);

// As exportClose, but at once, for a stop the user asked for: the ticks still
// waiting and the frames inside the encoders are left out, so the file ends
// with the last frame encoded (a few tenths of a second before the stop).
bool exportCloseNow(void);

// The show's length, once known, for the progress line's percentage.
void exportSetExpectedSeconds(double seconds);

// Ticks written so far (video frames) and audio frames written.
int64_t exportVideoFrames(void);
int64_t exportAudioFrames(void);
