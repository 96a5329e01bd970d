/*
 * Demuxes a container and decodes one video and one audio stream through a single pull loop.
 * readerStep moves a packet from the file to its decoder; readerTake then drains that decoder,
 * queueing pictures as packed RGB24 in `ready` and adding audio to a running sample count.
 * readerNext and readerSamples both drive readerStep, so they share one file position, and the
 * count also grows while pictures are being taken. framePsnr stands apart and works on plain pixel
 * buffers.
 */
#include "framereader.h"

#include <cmath>
#include <deque>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// The null defaults let readerClose run on a reader whose opening stopped at any step.
struct FrameReader {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec[2] = {nullptr, nullptr};  // video, audio
  int stream[2] = {-1, -1};
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  std::deque<std::vector<uint8_t>> ready;  // decoded pictures not yet taken
  int64_t samples = 0;
  bool ended = false;
};

// Takes what decoder k has ready.
static void readerTake(FrameReader* r, int k) {
  // One packet may give no frame, one or several. Any nonzero result (more input needed, fully
  // drained, or an error) ends the loop.
  while (avcodec_receive_frame(r->codec[k], r->frame) == 0) {
    AVFrame* f = r->frame;
    if (k == 1) {
      r->samples += f->nb_samples;
      continue;
    }
    // The context is reused while size and pixel format stay the same and rebuilt when they
    // change. Input and output sizes are equal, so only the colour format is converted.
    r->sws = sws_getCachedContext(r->sws, f->width, f->height, (AVPixelFormat)f->format, f->width, f->height,
                                  AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    // swscale assumes BT.601 coefficients by default, which would shift the colours of BT.709
    // video. The trailing 0, 1 << 16, 1 << 16 are neutral brightness, contrast and saturation in
    // 16.16 fixed point.
    if (f->colorspace == AVCOL_SPC_BT709) {
      const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
      sws_setColorspaceDetails(r->sws, bt709, f->color_range == AVCOL_RANGE_JPEG, bt709, 1, 0, 1 << 16, 1 << 16);
    }
    // Rows are packed without padding, as framePsnr expects: a 1280 x 960 picture takes 3840 bytes
    // a row.
    std::vector<uint8_t> rgb((size_t)f->width * f->height * 3);
    uint8_t* dst[1] = {rgb.data()};
    int stride[1] = {f->width * 3};
    sws_scale(r->sws, f->data, f->linesize, 0, f->height, dst, stride);
    r->ready.push_back(std::move(rgb));
  }
}

// Feeds one packet (or, at the end, the flush) to its decoder.
static bool readerStep(FrameReader* r) {
  if (r->ended) return false;
  if (av_read_frame(r->format, r->packet) < 0) {
    for (int k = 0; k < 2; k++) {
      // A null packet starts draining, which releases the frames a decoder still holds back.
      avcodec_send_packet(r->codec[k], nullptr);
      readerTake(r, k);
    }
    // Still returns true, because the flush may have queued pictures that readerNext has to see;
    // the next call returns false.
    r->ended = true;
    return true;
  }
  for (int k = 0; k < 2; k++)
    if (r->packet->stream_index == r->stream[k]) {
      avcodec_send_packet(r->codec[k], r->packet);
      readerTake(r, k);
    }
  // Packets of other streams come through here too; each one's reference is dropped before the
  // next read.
  av_packet_unref(r->packet);
  return true;
}

FrameReader* readerOpen(const std::string& path, std::string* why) {
  FrameReader* r = new FrameReader;
  auto fail = [&](const char* what) {
    *why = path + ": " + what;
    readerClose(r);
    return nullptr;
  };
  if (avformat_open_input(&r->format, path.c_str(), nullptr, nullptr) < 0) return fail("cannot open");
  if (avformat_find_stream_info(r->format, nullptr) < 0) return fail("cannot read the streams");
  r->stream[0] = av_find_best_stream(r->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  r->stream[1] = av_find_best_stream(r->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (r->stream[0] < 0 || r->stream[1] < 0) return fail("no video and audio stream");
  for (int k = 0; k < 2; k++) {
    AVCodecParameters* par = r->format->streams[r->stream[k]]->codecpar;
    const AVCodec* dec = avcodec_find_decoder(par->codec_id);
    if (!dec) return fail("no decoder");
    r->codec[k] = avcodec_alloc_context3(dec);
    avcodec_parameters_to_context(r->codec[k], par);
    if (avcodec_open2(r->codec[k], dec, nullptr) < 0) return fail("cannot open a decoder");
  }
  r->packet = av_packet_alloc();
  r->frame = av_frame_alloc();
  return r;
}

bool readerNext(FrameReader* r, std::vector<uint8_t>* rgb) {
  // A step may deliver only sound or nothing at all, so it repeats until a picture is queued.
  while (r->ready.empty())
    if (!readerStep(r)) return false;
  *rgb = std::move(r->ready.front());
  r->ready.pop_front();
  return true;
}

// Pictures are dropped after each step, so reading on for the sound does not pile them up.
int64_t readerSamples(FrameReader* r) {
  while (readerStep(r)) r->ready.clear();
  return r->samples;
}

int readerWidth(const FrameReader* r) { return r->format->streams[r->stream[0]]->codecpar->width; }
int readerHeight(const FrameReader* r) { return r->format->streams[r->stream[0]]->codecpar->height; }
int readerVideoCodec(const FrameReader* r) { return r->format->streams[r->stream[0]]->codecpar->codec_id; }
int readerAudioCodec(const FrameReader* r) { return r->format->streams[r->stream[1]]->codecpar->codec_id; }
double readerFrameRate(const FrameReader* r) { return av_q2d(r->format->streams[r->stream[0]]->avg_frame_rate); }

void readerClose(FrameReader* r) {
  if (!r) return;
  sws_freeContext(r->sws);
  av_frame_free(&r->frame);
  av_packet_free(&r->packet);
  for (auto& c : r->codec) avcodec_free_context(&c);
  avformat_close_input(&r->format);
  delete r;
}

double framePsnr(const uint8_t* picture, int w, int h, const uint8_t* reference, int k) {
  double sq = 0;
  // With w = 1280 and k = 2 a reference row has 640 pixels, and picture pixel (5, 3) is held
  // against reference pixel (2, 1).
  int rw = w / k;
  for (int y = 0; y < h; y++) {
    const uint8_t* p = picture + (size_t)y * w * 3;
    const uint8_t* q = reference + (size_t)(y / k) * rw * 3;
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        double e = (double)p[x * 3 + c] - q[(x / k) * 3 + c];
        sq += e * e;
      }
  }
  // Equal pictures would divide by zero below. For scale, a mean squared error of 1 gives about
  // 48.1 dB.
  if (sq == 0) return 99;
  return 10 * log10(255.0 * 255.0 / (sq / ((double)w * h * 3)));
}
