// Video for sharing: AV1 (SVT-AV1), or VP9 where that encoder is missing,
// with Opus, in WebM: files small enough to post, encoded faster than the show
// plays. MP4 and Matroska stay the exact, large choices.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// The two settings: small enough to post (the whole show in under 40 MB, by
// a mean bit rate), or sharp (a constant quality that keeps every frame above
// 36 dB PSNR against the exact picture, at about ten times the size).
enum { WEBM_SMALL, WEBM_SHARP };
#define WEBM_SMALL_VIDEO_BITS 1600000  // bit/s: 170 s with the sound in 37 MB
#define WEBM_SOUND_BITS 128000         // bit/s of Opus, for either setting
void webmSetQuality(int quality);

// True when the container chosen for the file is WebM.
bool webmChosen(const AVOutputFormat* format);

// The picture encoder (AV1, else VP9; null when neither is built in) and its
// settings, applied before the encoder is opened.
const AVCodec* webmPictureEncoder(void);
void webmSetUpPicture(AVCodecContext* c);

// Opus (null when missing) and its settings.
const AVCodec* webmSoundEncoder(void);
void webmSetUpSound(AVCodecContext* c);
