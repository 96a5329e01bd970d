// Reads a video file frame by frame with FFmpeg's decoders, so a whole show
// can be compared without holding it in memory: pictures as RGB24 at the
// encoded size, sound counted in samples per channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FrameReader;

// Null (with the reason in why) when the file cannot be opened or has no
// video and audio stream.
FrameReader* readerOpen(const std::string& path, std::string* why);
// The next picture; false at the end of the video.
bool readerNext(FrameReader* r, std::vector<uint8_t>* rgb);
// Reads to the end; the sound's length after the codec's start-up delay.
int64_t readerSamples(FrameReader* r);
int readerWidth(const FrameReader* r);
int readerHeight(const FrameReader* r);
int readerVideoCodec(const FrameReader* r);  // AVCodecID
int readerAudioCodec(const FrameReader* r);
double readerFrameRate(const FrameReader* r);
void readerClose(FrameReader* r);

// PSNR in dB of a w x h RGB picture against a reference of w/k x h/k pixels,
// each reference pixel standing for k x k pictures pixels; 99 for equal ones.
double framePsnr(const uint8_t* picture, int w, int h, const uint8_t* reference, int k);
