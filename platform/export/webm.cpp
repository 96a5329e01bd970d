#include "webm.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

bool webmChosen(const AVOutputFormat* format) { return format && !strcmp(format->name, "webm"); }

const AVCodec* webmPictureEncoder(void) {
  const AVCodec* c = avcodec_find_encoder_by_name("libsvtav1");
  return c ? c : avcodec_find_encoder_by_name("libvpx-vp9");
}

static int gQuality;  // WEBM_SMALL or WEBM_SHARP

void webmSetQuality(int quality) { gQuality = quality; }

void webmSetUpPicture(AVCodecContext* c) {
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = 300;  // a key frame every 5 s: seeking stays quick in a player
  const char* trial = getenv("RETRACE_WEBM_TRY");
  bool av1 = !strcmp(c->codec->name, "libsvtav1");
  if (gQuality == WEBM_SMALL) {
    c->bit_rate = WEBM_SMALL_VIDEO_BITS;
  }
  if (av1) {
    av_opt_set(c->priv_data, "preset", "10", 0);
    if (gQuality == WEBM_SHARP) av_opt_set(c->priv_data, "crf", "32", 0);
    if (trial) av_opt_set(c->priv_data, "svtav1-params", trial, 0);
  } else {
    av_opt_set(c->priv_data, "deadline", "realtime", 0);
    av_opt_set(c->priv_data, "cpu-used", "8", 0);
    av_opt_set(c->priv_data, "row-mt", "1", 0);
    if (gQuality == WEBM_SHARP) {
      av_opt_set(c->priv_data, "crf", "24", 0);
      c->bit_rate = 0;
    }
  }
}

const AVCodec* webmSoundEncoder(void) { return avcodec_find_encoder_by_name("libopus"); }

void webmSetUpSound(AVCodecContext* c) {
  c->sample_fmt = AV_SAMPLE_FMT_S16;
  c->bit_rate = WEBM_SOUND_BITS;
}
