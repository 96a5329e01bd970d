// The video file: FFmpeg's libraries, not a child process. H.264 (yuv420p)
// with AAC in MP4 by default; FFV1 (RGB, bit-exact) with FLAC in Matroska for
// archiving. The picture is scaled up by a whole factor with nearest
// neighbour before colour conversion, so chroma subsampling never smears a
// single show pixel.
#include "video.h"

#include "pngsave.h"
#include "webm.h"

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

struct VideoFile {
  AVFormatContext* format;
  AVStream* videoStream;
  AVStream* audioStream;
  AVCodecContext* videoCodec;
  AVCodecContext* audioCodec;
  SwsContext* sws;
  SwrContext* swr;
  AVAudioFifo* fifo;   // converted samples waiting for a whole codec frame
  AVFrame* rgbFrame;   // the show's picture in RGB, 640x480
  AVFrame* yuvFrame;   // the same in full-resolution YUV, 640x480 (H.264 only)
  AVFrame* outFrame;   // picture in the codec's format
  AVFrame* audioFrame;
  AVPacket* packet;
  int scale;
  bool lossless;
  bool webm;           // the sharing format (see webm.h)
  int width, height;   // of the encoded picture
  int64_t videoPts;    // in frames
  int64_t audioPts;    // in samples
  bool failed;
  bool headerWritten;
};

static VideoFile gVideo;  // the one open video file

static void videoError(char* err, size_t size, const char* what, int code) {
  char text[128] = "";
  if (code < 0) av_strerror(code, text, sizeof text);
  snprintf(err, size, "%s%s%s", what, code < 0 ? ": " : "", text);
}

// Writes every packet the encoder has ready; false on a write error.
static bool videoDrain(AVCodecContext* codec, AVStream* stream) {
  while (true) {
    int rc = avcodec_receive_packet(codec, gVideo.packet);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) return false;
    av_packet_rescale_ts(gVideo.packet, codec->time_base, stream->time_base);
    gVideo.packet->stream_index = stream->index;
    rc = av_interleaved_write_frame(gVideo.format, gVideo.packet);
    av_packet_unref(gVideo.packet);
    if (rc < 0) return false;
  }
}

static bool videoOpenPicture(bool lossless, int fps, char* err, size_t errSize) {
  const AVCodec* codec =
      gVideo.webm ? webmPictureEncoder() : avcodec_find_encoder_by_name(lossless ? "ffv1" : "libx264");
  if (!codec) {
    videoError(err, errSize,
               gVideo.webm ? "no AV1 (libsvtav1) or VP9 (libvpx-vp9) encoder"
               : lossless  ? "no FFV1 encoder"
                           : "no H.264 encoder (libx264)",
               0);
    return false;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  gVideo.videoCodec = c;
  c->width = gVideo.width;
  c->height = gVideo.height;
  c->time_base = AVRational{1, fps};
  c->framerate = AVRational{fps, 1};
  c->gop_size = fps * 2;
  c->pix_fmt = lossless ? AV_PIX_FMT_0RGB32 : AV_PIX_FMT_YUV420P;
  c->color_range = AVCOL_RANGE_MPEG;
  if (gVideo.webm) {
    webmSetUpPicture(c);
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
  } else if (!lossless) {
    // A 16-bit picture has hard edges and a fine dither pattern: a low CRF keeps
    // the pattern instead of smearing it into blocks. The pattern costs bits,
    // and x264's time grows with them; superfast keeps a whole-show export at
    // about twice real time on this kind of machine, veryfast at about 1.3 times.
    av_opt_set(c->priv_data, "preset", "superfast", 0);
    av_opt_set(c->priv_data, "crf", "16", 0);
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
  } else {
    c->level = 3;
  }
  c->thread_count = 0;
  if (gVideo.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(c, codec, nullptr);
  if (rc < 0) {
    videoError(err, errSize, "cannot open the video encoder", rc);
    return false;
  }
  gVideo.videoStream = avformat_new_stream(gVideo.format, nullptr);
  gVideo.videoStream->time_base = c->time_base;
  gVideo.videoStream->avg_frame_rate = c->framerate;
  gVideo.videoStream->r_frame_rate = c->framerate;
  avcodec_parameters_from_context(gVideo.videoStream->codecpar, c);

  gVideo.rgbFrame = av_frame_alloc();
  gVideo.rgbFrame->format = AV_PIX_FMT_RGB24;
  gVideo.rgbFrame->width = 640;
  gVideo.rgbFrame->height = 480;
  av_frame_get_buffer(gVideo.rgbFrame, 0);
  gVideo.outFrame = av_frame_alloc();
  gVideo.outFrame->format = c->pix_fmt;
  gVideo.outFrame->width = gVideo.width;
  gVideo.outFrame->height = gVideo.height;
  av_frame_get_buffer(gVideo.outFrame, 0);
  if (lossless) return true;  // FFV1 takes the RGB pixels themselves

  // Colour conversion at the show's own resolution into full-resolution YUV;
  // the whole-factor enlargement then copies samples, so no filter ever mixes
  // two show pixels (for even factors not even in the subsampled chroma).
  gVideo.yuvFrame = av_frame_alloc();
  gVideo.yuvFrame->format = AV_PIX_FMT_YUV444P;
  gVideo.yuvFrame->width = 640;
  gVideo.yuvFrame->height = 480;
  av_frame_get_buffer(gVideo.yuvFrame, 0);
  gVideo.sws = sws_getContext(640, 480, AV_PIX_FMT_RGB24, 640, 480, AV_PIX_FMT_YUV444P, SWS_POINT | SWS_ACCURATE_RND,
                              nullptr, nullptr, nullptr);
  if (!gVideo.sws) {
    videoError(err, errSize, "cannot set up the colour conversion", 0);
    return false;
  }
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
  sws_setColorspaceDetails(gVideo.sws, coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
  return true;
}

static bool videoOpenSound(bool lossless, int rate, char* err, size_t errSize) {
  const AVCodec* codec = gVideo.webm ? webmSoundEncoder() : avcodec_find_encoder_by_name(lossless ? "flac" : "aac");
  if (!codec) {
    videoError(err, errSize, gVideo.webm ? "no Opus encoder (libopus)" : lossless ? "no FLAC encoder" : "no AAC encoder",
               0);
    return false;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  gVideo.audioCodec = c;
  c->sample_rate = rate;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  c->sample_fmt = lossless ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_FLTP;
  c->time_base = AVRational{1, rate};
  if (!lossless) c->bit_rate = 256000;
  if (gVideo.webm) webmSetUpSound(c);
  if (gVideo.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int rc = avcodec_open2(c, codec, nullptr);
  if (rc < 0) {
    videoError(err, errSize, "cannot open the audio encoder", rc);
    return false;
  }
  gVideo.audioStream = avformat_new_stream(gVideo.format, nullptr);
  gVideo.audioStream->time_base = c->time_base;
  avcodec_parameters_from_context(gVideo.audioStream->codecpar, c);

  rc = swr_alloc_set_opts2(&gVideo.swr, &c->ch_layout, c->sample_fmt, rate, &stereo, AV_SAMPLE_FMT_S16, rate, 0,
                           nullptr);
  if (rc < 0 || swr_init(gVideo.swr) < 0) {
    videoError(err, errSize, "cannot set up the sample conversion", rc);
    return false;
  }
  gVideo.fifo = av_audio_fifo_alloc(c->sample_fmt, 2, 4096);
  gVideo.audioFrame = av_frame_alloc();
  return true;
}

bool videoOpen(const char* path, bool lossless, int scale, int fps, int rate, char* err, size_t errSize) {
  memset(&gVideo, 0, sizeof gVideo);
  gVideo.scale = scale;
  gVideo.lossless = lossless;
  gVideo.width = 640 * scale;
  gVideo.height = 480 * scale;
  if (lossless && webmChosen(av_guess_format(nullptr, path, nullptr))) {
    videoError(err, errSize, "WebM holds only lossy AV1 or VP9 with Opus; for lossless video use a .mkv name", 0);
    return false;
  }
  int rc = avformat_alloc_output_context2(&gVideo.format, nullptr, lossless ? "matroska" : nullptr, path);
  if (rc < 0 || !gVideo.format) rc = avformat_alloc_output_context2(&gVideo.format, nullptr, "mp4", path);
  if (rc < 0 || !gVideo.format) {
    videoError(err, errSize, "cannot choose a container for this file name", rc);
    return false;
  }
  gVideo.webm = !lossless && webmChosen(gVideo.format->oformat);
  gVideo.packet = av_packet_alloc();
  if (!videoOpenPicture(lossless, fps, err, errSize) || !videoOpenSound(lossless, rate, err, errSize)) {
    videoClose();
    return false;
  }
  rc = avio_open(&gVideo.format->pb, path, AVIO_FLAG_WRITE);
  if (rc < 0) {
    videoError(err, errSize, "cannot write the video file", rc);
    videoClose();
    return false;
  }
  AVDictionary* options = nullptr;
  // Index at the front, so a file cut short by a full disk still opens.
  if (!lossless) av_dict_set(&options, "movflags", "+faststart", 0);
  rc = avformat_write_header(gVideo.format, &options);
  av_dict_free(&options);
  if (rc < 0) {
    videoError(err, errSize, "cannot write the video header", rc);
    videoClose();
    return false;
  }
  gVideo.headerWritten = true;
  return true;
}

// Lossless: the widened pixels, each repeated scale x scale times.
static void videoFillRgb32(const uint16_t* front) {
  int scale = gVideo.scale;
  uint8_t* base = gVideo.outFrame->data[0];
  int stride = gVideo.outFrame->linesize[0];
  for (int y = 0; y < 480; y++) {
    uint8_t* row = base + (size_t)y * scale * stride;
    uint32_t* out = (uint32_t*)row;
    const uint16_t* in = front + y * 640;
    for (int x = 0; x < 640; x++) {
      uint8_t r, g, b;
      pngWiden565(in[x], &r, &g, &b);
      uint32_t v = 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
      for (int k = 0; k < scale; k++) *out++ = v;
    }
    for (int k = 1; k < scale; k++) memcpy(row + (size_t)k * stride, row, (size_t)gVideo.width * 4);
  }
}

// One plane of the 640x480 YUV picture enlarged into a plane of w x h samples,
// each output sample taking the show pixel it falls in (by its top-left corner).
static void videoEnlargePlane(const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int w, int h, int step) {
  // step: output samples per show pixel, times 2 for the subsampled chroma
  static int columns[640 * 8];
  for (int x = 0; x < w; x++) columns[x] = x * 2 / step;
  const uint8_t* previous = nullptr;
  uint8_t* previousOut = nullptr;
  for (int y = 0; y < h; y++) {
    const uint8_t* in = src + (size_t)(y * 2 / step) * srcStride;
    uint8_t* out = dst + (size_t)y * dstStride;
    if (in == previous) {
      memcpy(out, previousOut, (size_t)w);
      continue;
    }
    for (int x = 0; x < w; x++) out[x] = in[columns[x]];
    previous = in;
    previousOut = out;
  }
}

bool videoWritePicture(const uint16_t* front) {
  if (gVideo.failed || !gVideo.headerWritten) return false;
  av_frame_make_writable(gVideo.outFrame);
  if (gVideo.lossless) {
    videoFillRgb32(front);
  } else {
    uint8_t* rgb = gVideo.rgbFrame->data[0];
    int rgbStride = gVideo.rgbFrame->linesize[0];
    for (int y = 0; y < 480; y++) {
      uint8_t* out = rgb + (size_t)y * rgbStride;
      const uint16_t* in = front + y * 640;
      for (int x = 0; x < 640; x++, out += 3) pngWiden565(in[x], &out[0], &out[1], &out[2]);
    }
    sws_scale(gVideo.sws, gVideo.rgbFrame->data, gVideo.rgbFrame->linesize, 0, 480, gVideo.yuvFrame->data,
              gVideo.yuvFrame->linesize);
    int s2 = gVideo.scale * 2;
    videoEnlargePlane(gVideo.yuvFrame->data[0], gVideo.yuvFrame->linesize[0], gVideo.outFrame->data[0],
                      gVideo.outFrame->linesize[0], gVideo.width, gVideo.height, s2);
    for (int p = 1; p < 3; p++)
      videoEnlargePlane(gVideo.yuvFrame->data[p], gVideo.yuvFrame->linesize[p], gVideo.outFrame->data[p],
                        gVideo.outFrame->linesize[p], gVideo.width / 2, gVideo.height / 2, gVideo.scale);
  }
  gVideo.outFrame->pts = gVideo.videoPts++;
  if (avcodec_send_frame(gVideo.videoCodec, gVideo.outFrame) < 0 ||
      !videoDrain(gVideo.videoCodec, gVideo.videoStream)) {
    gVideo.failed = true;
    return false;
  }
  return true;
}

// Sends whole codec frames from the fifo; with flush, the remainder too.
static bool videoSendSound(bool flush) {
  AVCodecContext* c = gVideo.audioCodec;
  int frameSize = c->frame_size > 0 ? c->frame_size : 1024;
  while (av_audio_fifo_size(gVideo.fifo) >= frameSize || (flush && av_audio_fifo_size(gVideo.fifo) > 0)) {
    int n = av_audio_fifo_size(gVideo.fifo);
    if (n > frameSize) n = frameSize;
    AVFrame* f = gVideo.audioFrame;
    av_frame_unref(f);
    f->nb_samples = n;
    f->format = c->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    f->sample_rate = c->sample_rate;
    if (av_frame_get_buffer(f, 0) < 0) return false;
    av_audio_fifo_read(gVideo.fifo, (void**)f->data, n);
    f->pts = gVideo.audioPts;
    gVideo.audioPts += n;
    if (avcodec_send_frame(c, f) < 0 || !videoDrain(c, gVideo.audioStream)) return false;
  }
  return true;
}

bool videoWriteSound(const int16_t* samples, int frames) {
  if (gVideo.failed || !gVideo.headerWritten) return false;
  if (frames <= 0) return true;
  uint8_t* converted[2] = {nullptr, nullptr};
  if (av_samples_alloc(converted, nullptr, 2, frames, gVideo.audioCodec->sample_fmt, 0) < 0) {
    gVideo.failed = true;
    return false;
  }
  const uint8_t* in[1] = {(const uint8_t*)samples};
  int got = swr_convert(gVideo.swr, converted, frames, in, frames);
  if (got > 0) av_audio_fifo_write(gVideo.fifo, (void**)converted, got);
  av_freep(&converted[0]);
  if (got < 0 || !videoSendSound(false)) {
    gVideo.failed = true;
    return false;
  }
  return true;
}

void videoClose(void) {
  if (gVideo.headerWritten) {
    // Finish what we can even after a failure, so the file plays up to there.
    if (!gVideo.failed) {
      videoSendSound(true);
      avcodec_send_frame(gVideo.audioCodec, nullptr);
      videoDrain(gVideo.audioCodec, gVideo.audioStream);
      avcodec_send_frame(gVideo.videoCodec, nullptr);
      videoDrain(gVideo.videoCodec, gVideo.videoStream);
    }
    av_write_trailer(gVideo.format);
    gVideo.headerWritten = false;
  }
  if (gVideo.format && gVideo.format->pb) avio_closep(&gVideo.format->pb);
  avcodec_free_context(&gVideo.videoCodec);
  avcodec_free_context(&gVideo.audioCodec);
  if (gVideo.format) avformat_free_context(gVideo.format);
  gVideo.format = nullptr;
  sws_freeContext(gVideo.sws);
  gVideo.sws = nullptr;
  swr_free(&gVideo.swr);
  if (gVideo.fifo) av_audio_fifo_free(gVideo.fifo);
  gVideo.fifo = nullptr;
  av_frame_free(&gVideo.rgbFrame);
  av_frame_free(&gVideo.outFrame);
  av_frame_free(&gVideo.yuvFrame);
  av_frame_free(&gVideo.audioFrame);
  av_packet_free(&gVideo.packet);
}

bool videoFailed(void) { return gVideo.failed; }
