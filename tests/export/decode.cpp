/*
 * Demuxes an exported file, decodes its video and its audio in one pass, and gathers RGB pictures,
 * raw sample bytes and a sample count; a separate reader loads a PNG into the same packed RGB
 * layout, so the two can be compared byte for byte. Packets go to their stream's decoder in file
 * order, and one lambda collects whatever comes out.
 */
#include "decode.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

// Frames, bytes and the sample count are added to what d already holds, so pass a fresh Decoded. A
// failed ASSERT returns from here only; the calling test goes on with d partly filled.
void decodeFile(const std::string& path, Decoded* d) {
  AVFormatContext* fmt = nullptr;
  ASSERT_EQ(avformat_open_input(&fmt, path.c_str(), nullptr, nullptr), 0);
  ASSERT_GE(avformat_find_stream_info(fmt, nullptr), 0);
  int vi = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  int ai = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  ASSERT_GE(vi, 0);
  ASSERT_GE(ai, 0);
  AVCodecContext* ctx[2] = {nullptr, nullptr};
  int index[2] = {vi, ai};
  for (int k = 0; k < 2; k++) {
    AVCodecParameters* par = fmt->streams[index[k]]->codecpar;
    ctx[k] = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(ctx[k], par);
    ASSERT_EQ(avcodec_open2(ctx[k], avcodec_find_decoder(par->codec_id), nullptr), 0);
  }
  d->videoCodec = fmt->streams[vi]->codecpar->codec_id;
  d->audioCodec = fmt->streams[ai]->codecpar->codec_id;
  d->frameRate = fmt->streams[vi]->avg_frame_rate;
  d->width = fmt->streams[vi]->codecpar->width;
  d->height = fmt->streams[vi]->codecpar->height;
  // AAC starts with encoder priming; the container says how much to drop.
  int64_t skip = fmt->streams[ai]->codecpar->initial_padding;
  // With a negative start time the priming is dropped by time stamp in take(), so subtracting the
  // padding as well would count it twice.
  if (fmt->streams[ai]->start_time != AV_NOPTS_VALUE && fmt->streams[ai]->start_time < 0) skip = 0;
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  // Empties decoder k until it wants more input; one packet may yield no frame or several.
  auto take = [&](int k) {
    while (avcodec_receive_frame(ctx[k], frame) == 0) {
      if (k == 0) {
        sws = sws_getCachedContext(sws, frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                   frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
        // swscale assumes BT.601 unless told otherwise, which would shift the colours of BT.709
        // video. Input is limited range, output full range.
        if (frame->colorspace == AVCOL_SPC_BT709) {
          const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
          sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
        }
        std::vector<uint8_t> rgb((size_t)frame->width * frame->height * 3);
        uint8_t* dst[1] = {rgb.data()};
        int stride[1] = {frame->width * 3};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        d->frames.push_back(std::move(rgb));
      } else {
        // Samples stamped before 0 are the encoder's priming, for a file
        // (a fragmented MP4) that marks it only by negative time stamps.
        int drop = 0;
        // For example, a 1024-sample frame stamped 312 samples before 0 loses 312 and counts 712;
        // one stamped 1024 or more before 0 is dropped whole.
        if (frame->pts != AV_NOPTS_VALUE && frame->pts < 0) {
          int64_t early = av_rescale_q(-frame->pts, fmt->streams[ai]->time_base, AVRational{1, frame->sample_rate});
          drop = early < frame->nb_samples ? (int)early : frame->nb_samples;
        }
        d->audioSamples += frame->nb_samples - drop;
        int sampleBytes = av_get_bytes_per_sample((AVSampleFormat)frame->format);
        bool planar = av_sample_fmt_is_planar((AVSampleFormat)frame->format);
        int planes = planar ? frame->ch_layout.nb_channels : 1;
        int interleaved = planar ? 1 : frame->ch_layout.nb_channels;
        // Byte offsets within one plane, bytes being the end and not a length: dropping 100
        // samples of 16-bit stereo skips 400 bytes interleaved, or 200 in each plane when planar.
        int from = drop * sampleBytes * interleaved, bytes = frame->nb_samples * sampleBytes * interleaved;
        for (int c = 0; c < planes; c++)
          d->audioBytes.insert(d->audioBytes.end(), frame->data[c] + from, frame->data[c] + bytes);
      }
    }
  };
  while (av_read_frame(fmt, pkt) >= 0) {
    for (int k = 0; k < 2; k++)
      if (pkt->stream_index == index[k]) {
        avcodec_send_packet(ctx[k], pkt);
        take(k);
      }
    av_packet_unref(pkt);
  }
  // A null packet starts draining; without it the frames a decoder still holds back would be
  // missing from the end.
  for (int k = 0; k < 2; k++) {
    avcodec_send_packet(ctx[k], nullptr);
    take(k);
  }
  d->audioSamples -= skip;
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  for (auto& c : ctx) avcodec_free_context(&c);
  avformat_close_input(&fmt);
}


bool readPngRgb(const std::string& path, std::vector<uint8_t>* rgb, int* width, int* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  // The size depends on the format, so that must be set first; the row stride of 0 below means
  // rows without padding.
  rgb->resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr)) return false;
  *width = (int)image.width;
  *height = (int)image.height;
  return true;
}
