#include "webm.h"

#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

static int gQuality;  // WEBM_SMALL or WEBM_SHARP

void webmSetQuality(int quality) { gQuality = quality; }

bool webmChosen(const AVOutputFormat* format) { return format && !strcmp(format->name, "webm"); }

const AVCodec* webmPictureEncoder(void) {
  const AVCodec* c = avcodec_find_encoder_by_name("libsvtav1");
  return c ? c : avcodec_find_encoder_by_name("libvpx-vp9");
}

// What the bits go to: the show's hard cases are fine detail that moves on
// every frame (the wire-frame titles, the fractal zoom's per-pixel colour),
// which no encoder predicts. A mean bit rate lets those scenes go soft and
// keeps the file small; the sharp setting's constant quality is what keeps
// even the fractal zoom above 36 dB, a little smaller than the H.264 export.
// SVT-AV1's preset 10 encodes 1280x960 at 60 frames a second faster than the
// show plays on this kind of machine, at either setting.
void webmSetUpPicture(AVCodecContext* c) {
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = 300;  // a key frame every 5 s: seeking stays quick in a player
  bool av1 = !strcmp(c->codec->name, "libsvtav1");
  if (gQuality == WEBM_SMALL) c->bit_rate = WEBM_SMALL_VIDEO_BITS;
  if (av1) {
    av_opt_set(c->priv_data, "preset", "10", 0);
    if (gQuality == WEBM_SHARP) av_opt_set(c->priv_data, "crf", "14", 0);
  } else {
    av_opt_set(c->priv_data, "deadline", "realtime", 0);
    av_opt_set(c->priv_data, "cpu-used", "8", 0);
    av_opt_set(c->priv_data, "row-mt", "1", 0);
    if (gQuality == WEBM_SHARP) {
      av_opt_set(c->priv_data, "crf", "16", 0);
      c->bit_rate = 0;
    }
  }
}

const AVCodec* webmSoundEncoder(void) { return avcodec_find_encoder_by_name("libopus"); }

void webmSetUpSound(AVCodecContext* c) {
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  c->bit_rate = WEBM_SOUND_BITS;
}
