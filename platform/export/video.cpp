// The video file: FFmpeg's libraries, not a child process. The file name's
// ending chooses the container and its codecs (kContainers below): H.264
// (yuv420p) with AAC in MP4 or Matroska, or with --lossless FFV1 (RGB,
// bit-exact) with FLAC in Matroska. The picture is scaled up by a whole
// factor with nearest neighbour, so chroma subsampling never smears a single
// show pixel.
//
// A file cut short must still play: the muxer writes self-contained pieces
// (fragments of an MP4 behind a sample-less index, Matroska clusters), cut
// before a keyframe at least a second apart and flushed to the file. Should a
// write fail, the file is cut back to the end of the last whole piece, so it
// plays every frame up to there and nothing damaged after it.
//
// One x264 cannot keep up with the show at the default scale: its frame
// threads stop helping at about four. So the picture is cut into runs of
// frames that each begin with a keyframe (a piece), and several encoders
// ("lanes", each on its own threads) take the pieces in turn: lane k encodes
// pieces k, k + lanes, k + 2 lanes... The packets are written in frame order,
// each after the sound up to its end, so the file is the same whatever the
// lanes' timing. The lanes' streams are alike (same settings, same headers),
// and as every piece starts with a keyframe a player sees one stream. A lane
// converts its pictures on a thread of its own, beside its encoder.
//
// FFV1 gains from lanes too (its slices wait for the slowest at every
// frame). Each FFV1 encoder holds a worst-case packet buffer of 37 bytes a
// pixel, zeroed in full (190 MB at 1280x960), which the kernel frees before
// a stop's exit is seen: in 4 kB pages about 25 ms a lane, in the huge pages
// an export runs with (main.cpp) a few. But a stop also waits for the frame
// each lane is encoding, and a second lane put some 15 ms on the median stop
// (28 -> 44 ms) for 20% more speed: FFV1 keeps one lane.
#include "video.h"

#include "host.h"
#include "pngsave.h"
#include "webm.h"
#include "yuv.h"

#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// What each file name ending holds. The picture and sound encoders of the
// default export, then those of --lossless (null: refused for this ending).
// Encoders are set up by name in kEncoders.
struct VideoContainer {
  const char* ending;
  const char* muxer;
  const char* picture;
  const char* sound;
  const char* losslessPicture;
  const char* losslessSound;
  const char* what;  // for messages: "H.264 and AAC in MP4"
};
static const VideoContainer kContainers[] = {
    {".mp4", "mp4", "libx264", "aac", nullptr, nullptr, "H.264 and AAC"},
    {".mkv", "matroska", "libx264", "aac", "ffv1", "flac", "H.264 and AAC, or FFV1 and FLAC with --lossless"},
    {".webm", "webm", "webm", "webm", nullptr, nullptr, "AV1 or VP9 and Opus, small"},
};
static const int kContainerCount = (int)(sizeof kContainers / sizeof kContainers[0]);

static const VideoContainer* videoContainerFor(const char* path) {
  size_t n = strlen(path);
  for (const VideoContainer& c : kContainers) {
    size_t m = strlen(c.ending);
    if (n > m && strcasecmp(path + n - m, c.ending) == 0) return &c;
  }
  return nullptr;
}

// "name.mp4 (H.264 and AAC), name.mkv (...)": what the table accepts.
static void videoAccepted(char* out, size_t size) {
  size_t used = 0;
  out[0] = 0;
  for (int i = 0; i < kContainerCount && used < size; i++)
    used += (size_t)snprintf(out + used, size - used, "%s%s (%s)", i ? ", " : "", kContainers[i].ending,
                             kContainers[i].what);
}

bool videoCheckName(const char* path, bool lossless, char* err, size_t errSize) {
  char accepted[256];
  videoAccepted(accepted, sizeof accepted);
  const VideoContainer* c = videoContainerFor(path);
  if (!c) {
    snprintf(err, errSize, "--record %s: the name must end in one of %s", path, accepted);
    return false;
  }
  if (lossless && !c->losslessPicture) {
    char endings[64] = "";
    size_t used = 0;
    for (const VideoContainer& k : kContainers)
      if (k.losslessPicture && used < sizeof endings)
        used += (size_t)snprintf(endings + used, sizeof endings - used, "%s%s", used ? " or " : "", k.ending);
    snprintf(err, errSize, "--record %s: --lossless needs a name ending in %s; %s holds %s", path, endings, c->ending,
             c->what);
    return false;
  }
  return true;
}

#define VIDEO_LANES_MAX 4

// One encoder and the show pictures waiting for it, on its own thread.
#define VIDEO_READY 2  // converted pictures a lane keeps ahead of its encoder

struct VideoLane {
  AVCodecContext* codec;
  AVFrame* ready[VIDEO_READY];  // converted, in the codec's format: a ring
  int readyHead, readyCount;
  uint16_t* waiting;           // capacity pictures of srcWidth x srcHeight
  int head, count, capacity;   // a ring of pictures
  int64_t sent;                // pictures given to the encoder, this lane's count
  std::deque<AVPacket*> done;  // encoded, not yet written; under gMux
  bool finish;                 // no more pictures: drain the encoder and end
  bool quit;                   // end at once
  bool started;                // its threads were started
  bool converted;              // the converter has converted all it will
  bool ended;                  // the encoder has given all it will give
  std::mutex lock;             // the ring and the flags
  std::condition_variable changed;
  std::thread converter;       // show pictures into ready ones
  std::thread thread;          // ready pictures into packets
};

struct VideoFile {
  AVFormatContext* format;
  AVStream* videoStream;
  AVStream* audioStream;
  AVCodecContext* audioCodec;
  SwrContext* swr;
  AVAudioFifo* fifo;   // converted samples waiting for a whole codec frame
  AVFrame* audioFrame;
  AVPacket* packet;    // the sound's
  int laneCount;
  int pieceFrames;     // frames from keyframe to keyframe; a lane takes one piece at a time
  bool ownTimes;       // one lane: its packets keep the encoder's times (it may reorder)
  int scale;
  bool lossless;
  int width, height;   // of the encoded picture
  int srcWidth, srcHeight;  // of the frames it is made from: the device's frame
  AVRational videoTimeBase;  // the picture encoders', a frame
  int64_t videoPts;    // pictures handed to the lanes
  int64_t audioPts;    // in samples
  bool headerWritten;
  bool closed;         // the file is finished: nothing more is written; under gMux
  bool soundEnded;     // the sound encoder has given everything
  int64_t soundThrough;  // samples the sound packets so far cover
  char path[4096];
  char error[160];     // what went wrong first
  int64_t packets;     // video packets handed to the muxer
  int64_t cutAt;       // video packets when the last piece was cut
  int64_t goodBytes;   // file length at the end of the last whole piece
  int64_t goodFrames;  // video frames in the file up to there
};

static VideoFile gVideo;  // the one open video file

// Pixels of one show picture as the device draws it.
static size_t videoPicturePixels(void) { return (size_t)gVideo.srcWidth * gVideo.srcHeight; }
// Never destroyed: after a user's stop the lanes' threads may still be
// finishing a picture while the process ends.
static VideoLane* const gLanes = new VideoLane[VIDEO_LANES_MAX]();  // its picture encoders, zeroed
static std::deque<AVPacket*>& gSound = *new std::deque<AVPacket*>;  // sound packets not yet written; under gMux
static std::atomic<bool> gFailed;          // a write or an encoder failed: everything stops
static std::mutex gMux;   // the muxer, the packets waiting for it, the first error

static void videoError(char* err, size_t size, const char* what, int code) {
  char text[128] = "";
  if (code < 0) av_strerror(code, text, sizeof text);
  snprintf(err, size, "%s%s%s", what, code < 0 ? ": " : "", text);
}

// Records the first failure: what failed and the library's reason.
static std::mutex gErrorLock;  // the first failure's text
static bool videoFail(const char* what, int code) {
  std::lock_guard<std::mutex> hold(gErrorLock);
  if (!gFailed && !gVideo.error[0]) videoError(gVideo.error, sizeof gVideo.error, what, code);
  gFailed = true;
  return false;
}

// The output's own error (a write that failed inside the buffered writer).
static int videoIoError(void) {
  AVIOContext* pb = gVideo.format ? gVideo.format->pb : nullptr;
  return pb && pb->error < 0 ? pb->error : 0;
}

// Ends the piece being written and pushes it to the file; on success the file
// up to here plays whatever happens next.
static bool videoCutPiece(void) {
  int rc = av_interleaved_write_frame(gVideo.format, nullptr);  // everything waiting to be interleaved
  if (rc >= 0) rc = av_write_frame(gVideo.format, nullptr);     // the fragment or cluster itself
  // The MP4 muxer writes its index at the first cut and keeps that piece back
  // for the next; a second cut, empty otherwise, writes it.
  if (rc >= 0) rc = av_write_frame(gVideo.format, nullptr);
  if (rc >= 0) {
    avio_flush(gVideo.format->pb);
    rc = videoIoError();
  }
  if (rc < 0) return videoFail("cannot write the video file", rc);
  gVideo.goodBytes = avio_tell(gVideo.format->pb);
  gVideo.goodFrames = gVideo.packets;
  gVideo.cutAt = gVideo.packets;
  return true;
}

// Hands one packet to the muxer (gMux held); false on a write error. A video
// packet that is a keyframe may first end the piece before it, so a piece never
// holds frames that depend on one outside it.
static bool videoMux(AVPacket* p, bool picture) {
  if (picture && (p->flags & AV_PKT_FLAG_KEY) && gVideo.packets - gVideo.cutAt >= gVideo.pieceFrames &&
      !videoCutPiece())
    return false;
  AVStream* stream = picture ? gVideo.videoStream : gVideo.audioStream;
  av_packet_rescale_ts(p, picture ? gVideo.videoTimeBase : gVideo.audioCodec->time_base, stream->time_base);
  p->stream_index = stream->index;
  int rc = av_interleaved_write_frame(gVideo.format, p);
  if (rc >= 0) rc = videoIoError();
  if (rc < 0) return videoFail("cannot write the video file", rc);
  if (picture) gVideo.packets++;
  return true;
}

// The lane whose piece holds frame n of the file.
static VideoLane* videoLaneOf(int64_t n) {
  return &gLanes[gVideo.laneCount > 1 ? (n / gVideo.pieceFrames) % gVideo.laneCount : 0];
}

// Writes, in frame order, every encoded picture whose turn has come, each
// after the sound up to its end (gMux held). A picture waits for that sound
// unless loose (a user's stop: what is there is written as it is).
static bool videoWriteReady(bool loose) {
  if (gVideo.closed || gFailed) return false;
  while (true) {
    VideoLane* lane = videoLaneOf(gVideo.packets);
    if (lane->done.empty()) break;
    int64_t end = av_rescale_q(gVideo.packets + 1, gVideo.videoTimeBase, gVideo.audioCodec->time_base);
    if (!loose && !gVideo.soundEnded && gVideo.soundThrough < end) break;
    while (!gSound.empty() && gSound.front()->pts < end) {
      AVPacket* p = gSound.front();
      gSound.pop_front();
      bool ok = videoMux(p, false);
      av_packet_free(&p);
      if (!ok) return false;
    }
    AVPacket* p = lane->done.front();
    lane->done.pop_front();
    bool ok = videoMux(p, true);
    av_packet_free(&p);
    if (!ok) return false;
  }
  return true;
}

// The sound encoder's packets, kept for their turn; false on failure.
static bool videoTakeSound(void) {
  AVCodecContext* c = gVideo.audioCodec;
  while (true) {
    int rc = avcodec_receive_packet(c, gVideo.packet);
    if (rc == AVERROR_EOF || rc == AVERROR(EAGAIN)) {
      // Pictures may wait for this sound.
      std::lock_guard<std::mutex> hold(gMux);
      if (rc == AVERROR_EOF) gVideo.soundEnded = true;
      return videoWriteReady(false) || !gVideo.closed;
    }
    if (rc < 0) return videoFail("the audio encoder failed", rc);
    AVPacket* p = av_packet_clone(gVideo.packet);
    av_packet_unref(gVideo.packet);
    if (!p) return videoFail("out of memory for the sound", 0);
    std::lock_guard<std::mutex> hold(gMux);
    gVideo.soundThrough = p->pts + p->duration;
    gSound.push_back(p);
  }
}

// A lane's encoded packets: restamped with their frame's place in the file
// (a lane's own count runs on without the other lanes' pieces) and put in
// line for the writer. False on failure.
static bool videoTakePictures(VideoLane* lane) {
  AVCodecContext* c = lane->codec;
  AVPacket* p = av_packet_alloc();
  if (!p) return videoFail("out of memory for the picture", 0);
  bool ok = true;
  while (ok) {
    int rc = avcodec_receive_packet(c, p);
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
    if (rc < 0) {
      ok = videoFail("the video encoder failed", rc);
      break;
    }
    if (!gVideo.ownTimes) {
      int lanes = gVideo.laneCount, piece = gVideo.pieceFrames;
      int64_t own = p->pts;  // pictures are given in order and never reordered
      int64_t k = lane - gLanes;
      p->pts = p->dts = ((own / piece) * lanes + k) * piece + own % piece;
      p->duration = 1;
    }
    AVPacket* kept = av_packet_clone(p);
    av_packet_unref(p);
    if (!kept) {
      ok = videoFail("out of memory for the picture", 0);
      break;
    }
    std::lock_guard<std::mutex> hold(gMux);
    if (gVideo.closed) {
      av_packet_free(&kept);
      continue;
    }
    lane->done.push_back(kept);
    ok = videoWriteReady(false);
  }
  av_packet_free(&p);
  return ok;
}

static void videoFillPicture(AVFrame* f, const uint16_t* front);

// A lane's converter: each waiting show picture into a ready one in the
// codec's format, while the encoder works on the one before (FFV1 encodes in
// the caller's time, so this would be serial with it on one thread).
static void videoLaneConvert(VideoLane* lane) {
  std::unique_lock<std::mutex> hold(lane->lock);
  while (true) {
    lane->changed.wait(hold, [lane] {
      return (lane->count > 0 && lane->readyCount < VIDEO_READY) || (lane->finish && lane->count == 0) || lane->quit ||
             gFailed;
    });
    if (lane->quit || gFailed || lane->count == 0) break;
    const uint16_t* front = lane->waiting + (size_t)lane->head * videoPicturePixels();
    AVFrame* f = lane->ready[(lane->readyHead + lane->readyCount) % VIDEO_READY];
    hold.unlock();
    // The encoder may keep a reference to the picture it was given last: a
    // new buffer then, rather than a copy of one about to be overwritten.
    bool ok = true;
    if (!av_frame_is_writable(f)) {
      int format = f->format, width = f->width, height = f->height;
      av_frame_unref(f);
      f->format = format;
      f->width = width;
      f->height = height;
      ok = av_frame_get_buffer(f, 0) >= 0;
    }
    if (ok)
      videoFillPicture(f, front);
    else
      videoFail("out of memory for the picture", 0);
    hold.lock();
    lane->head = (lane->head + 1) % lane->capacity;
    lane->count--;
    if (ok) lane->readyCount++;
    lane->changed.notify_all();
    if (!ok) break;
  }
  lane->converted = true;
  lane->changed.notify_all();
}

// A lane's encoder: the ready pictures, one at a time, into packets.
static void videoLaneRun(VideoLane* lane) {
  std::unique_lock<std::mutex> hold(lane->lock);
  while (true) {
    lane->changed.wait(hold, [lane] { return lane->readyCount > 0 || lane->converted || lane->quit || gFailed; });
    if (lane->quit || gFailed) break;
    if (lane->readyCount == 0) {  // all converted: the frames still inside the encoder
      hold.unlock();
      int rc = lane->finish ? avcodec_send_frame(lane->codec, nullptr) : 0;
      if (rc < 0)
        videoFail("the video encoder failed", rc);
      else if (lane->finish)
        videoTakePictures(lane);
      hold.lock();
      break;
    }
    AVFrame* f = lane->ready[lane->readyHead];
    hold.unlock();
    f->pts = lane->sent++;
    // Each piece a lane takes begins with a keyframe of its own.
    f->pict_type = gVideo.laneCount > 1 && f->pts % gVideo.pieceFrames == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    int rc = avcodec_send_frame(lane->codec, f);  // the encoder keeps a copy, or none
    bool ok = rc >= 0 || videoFail("the video encoder failed", rc);
    hold.lock();
    lane->readyHead = (lane->readyHead + 1) % VIDEO_READY;
    lane->readyCount--;
    lane->changed.notify_all();
    hold.unlock();
    if (ok) ok = videoTakePictures(lane);
    hold.lock();
    if (!ok) break;
  }
  lane->ended = true;
  lane->changed.notify_all();
}

static int gLaneThreads;  // threads inside each lane's encoder
static int gLanesAsked;   // videoSetLanes: 0 for the machine's choice

void videoSetLanes(int lanes) { gLanesAsked = lanes; }

// Encoder settings by encoder name; the pixel format says how the picture is
// handed over (YUV 4:2:0 through the colour tables, or 32-bit RGB).
static void videoSetupX264(AVCodecContext* c) {
  // A 16-bit picture has hard edges and a fine dither pattern: a low CRF keeps
  // the pattern instead of smearing it into blocks. The pattern costs bits,
  // and x264's time grows with them. Ultrafast takes 40% less time a frame
  // than superfast for files a third larger, at the same CRF; it is the one
  // that keeps up with the show at the default scale (no B-frames, and no
  // frame-type decision holding the encoding threads back).
  av_opt_set(c->priv_data, "preset", "ultrafast", 0);
  av_opt_set(c->priv_data, "crf", "16", 0);
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
  c->thread_count = gLaneThreads;  // x264's frame threads
  c->max_b_frames = 0;  // the lanes' pictures come out in the order they go in
}

static void videoSetupFfv1(AVCodecContext* c) {
  // Version 3 codes slices independently, each on its own thread.
  c->level = 3;
  c->slices = 24;
  c->thread_count = gLaneThreads;
  c->thread_type = FF_THREAD_SLICE;
  // A lossless second is megabytes, held by the muxer until its piece
  // is cut: a keyframe, and so a piece, every quarter second keeps what a stop
  // must still write (and a full disk loses) to a quarter of that.
  c->gop_size = c->gop_size / 4 > 0 ? c->gop_size / 4 : 1;
}

// The sharing format's picture encoder is chosen by webm.cpp (AV1, else VP9),
// so it goes by the name "webm" here.
static void videoSetupWebm(AVCodecContext* c) {
  webmSetUpPicture(c);
  c->colorspace = AVCOL_SPC_BT709;
  c->color_primaries = AVCOL_PRI_BT709;
  c->color_trc = AVCOL_TRC_BT709;
}

// lanes: at most this many encoders share the pictures, one per four
// processors (each lane's threads share the rest). The sharing format's
// encoders reorder frames and thread well on their own: one lane.
static const struct {
  const char* name;
  AVPixelFormat format;
  void (*setup)(AVCodecContext*);
  int lanes;
} kEncoders[] = {
    {"libx264", AV_PIX_FMT_YUV420P, videoSetupX264, 2},
    {"ffv1", AV_PIX_FMT_0RGB32, videoSetupFfv1, 1},
    {"webm", AV_PIX_FMT_YUV420P, videoSetupWebm, 1},
};

static bool videoOpenPicture(const char* name, int fps, char* err, size_t errSize) {
  const AVCodec* codec = strcmp(name, "webm") ? avcodec_find_encoder_by_name(name) : webmPictureEncoder();
  int setup = -1;
  for (int i = 0; i < (int)(sizeof kEncoders / sizeof kEncoders[0]); i++)
    if (!strcmp(kEncoders[i].name, name)) setup = i;
  if (!codec || setup < 0) {
    snprintf(err, errSize, "no %s encoder in this FFmpeg",
             strcmp(name, "webm") ? name : "AV1 (libsvtav1) or VP9 (libvpx-vp9)");
    return false;
  }
  int cores = (int)std::thread::hardware_concurrency();
  if (cores < 1) cores = 1;
  int lanes = cores / 4;
  if (lanes > kEncoders[setup].lanes) lanes = kEncoders[setup].lanes;
  if (gLanesAsked > 0 && kEncoders[setup].lanes > 1) lanes = gLanesAsked;
  if (lanes > VIDEO_LANES_MAX) lanes = VIDEO_LANES_MAX;
  if (lanes < 1) lanes = 1;
  // Each lane's threads hold pictures of their own, and what the process holds
  // the kernel must free before a stop's exit is seen: four threads a lane
  // encode as fast as more.
  gLaneThreads = lanes > 1 ? (cores / lanes < 4 ? cores / lanes : 4) : 0;  // one lane: as the encoder likes
  gVideo.laneCount = lanes;
  gVideo.ownTimes = lanes == 1;
  gVideo.videoTimeBase = AVRational{1, fps};
  for (int k = 0; k < lanes; k++) {
    VideoLane* lane = &gLanes[k];
    AVCodecContext* c = avcodec_alloc_context3(codec);
    lane->codec = c;
    c->width = gVideo.width;
    c->height = gVideo.height;
    c->time_base = gVideo.videoTimeBase;
    c->framerate = AVRational{fps, 1};
    c->gop_size = fps;  // a keyframe a second: a file cut short loses at most that
    c->pix_fmt = kEncoders[setup].format;
    c->color_range = AVCOL_RANGE_MPEG;
    kEncoders[setup].setup(c);
    if (gVideo.format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int rc = avcodec_open2(c, codec, nullptr);
    if (rc < 0) {
      videoError(err, errSize, "cannot open the video encoder", rc);
      return false;
    }
    // A piece from keyframe to keyframe; a lane takes a whole one.
    gVideo.pieceFrames = c->gop_size;
    bool made = true;
    for (AVFrame*& f : lane->ready) {
      f = av_frame_alloc();
      if (!f) {
        made = false;
        continue;
      }
      f->format = c->pix_fmt;
      f->width = gVideo.width;
      f->height = gVideo.height;
      made = made && av_frame_get_buffer(f, 0) >= 0;
    }
    // Room for a piece, so that a lane can take its next while still at work
    // on the last, and the others keep going meanwhile.
    lane->capacity = gVideo.pieceFrames + 4;
    lane->waiting = new (std::nothrow) uint16_t[(size_t)lane->capacity * videoPicturePixels()];
    if (!lane->waiting || !made) {
      snprintf(err, errSize, "out of memory for the picture");
      return false;
    }
  }
  AVCodecContext* c = gLanes[0].codec;
  gVideo.videoStream = avformat_new_stream(gVideo.format, nullptr);
  gVideo.videoStream->time_base = c->time_base;
  gVideo.videoStream->avg_frame_rate = c->framerate;
  gVideo.videoStream->r_frame_rate = c->framerate;
  avcodec_parameters_from_context(gVideo.videoStream->codecpar, c);
  if (c->pix_fmt == AV_PIX_FMT_YUV420P && !videoYuvMakeTables()) {
    snprintf(err, errSize, "cannot set up the colour conversion");
    return false;
  }
  return true;
}

static bool videoOpenSound(const char* name, int rate, char* err, size_t errSize) {
  const bool webm = !strcmp(name, "webm");
  const AVCodec* codec = webm ? webmSoundEncoder() : avcodec_find_encoder_by_name(name);
  if (!codec) {
    snprintf(err, errSize, "no %s encoder in this FFmpeg", webm ? "Opus (libopus)" : name);
    return false;
  }
  AVCodecContext* c = avcodec_alloc_context3(codec);
  gVideo.audioCodec = c;
  c->sample_rate = rate;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&c->ch_layout, &stereo);
  // The first format the encoder takes; 16-bit when it takes that (FLAC).
  c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; f++)
    if (*f == AV_SAMPLE_FMT_S16) c->sample_fmt = AV_SAMPLE_FMT_S16;
  c->time_base = AVRational{1, rate};
  if (!strcmp(name, "aac")) c->bit_rate = 256000;
  if (webm) webmSetUpSound(c);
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

static void videoLaneRun(VideoLane* lane);

static void videoRelease(void);

bool videoOpen(const char* path, bool lossless, int scale, int fps, int rate, char* err, size_t errSize) {
  videoRelease();  // what a stop left
  memset(&gVideo, 0, sizeof gVideo);
  gFailed = false;
  gSound.clear();
  for (int i = 0; i < VIDEO_LANES_MAX; i++) {
    VideoLane& lane = gLanes[i];
    lane.codec = nullptr;
    for (AVFrame*& f : lane.ready) f = nullptr;
    lane.readyHead = lane.readyCount = 0;
    lane.waiting = nullptr;
    lane.head = lane.count = lane.capacity = 0;
    lane.sent = 0;
    lane.done.clear();
    lane.finish = lane.quit = lane.started = lane.converted = lane.ended = false;
  }
  if (!videoCheckName(path, lossless, err, errSize)) return false;
  const VideoContainer* k = videoContainerFor(path);
  snprintf(gVideo.path, sizeof gVideo.path, "%s", path);
  gVideo.scale = scale;
  gVideo.lossless = lossless;
  gVideo.srcWidth = hostFrameWidth();
  gVideo.srcHeight = hostFrameHeight();
  gVideo.width = gVideo.srcWidth * scale;
  gVideo.height = gVideo.srcHeight * scale;
  int rc = avformat_alloc_output_context2(&gVideo.format, nullptr, k->muxer, path);
  if (rc < 0 || !gVideo.format) {
    videoError(err, errSize, "cannot set up the container", rc);
    return false;
  }
  gVideo.packet = av_packet_alloc();
  if (!videoOpenPicture(lossless ? k->losslessPicture : k->picture, fps, err, errSize) ||
      !videoOpenSound(lossless ? k->losslessSound : k->sound, rate, err, errSize)) {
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
  // An index without samples in front and a fragment per piece: every prefix
  // of whole pieces is a file that plays. The index waits for the first cut
  // (delay_moov) so that it can say how much of the sound is the encoder's
  // priming. Matroska's clusters play cut short as they are.
  if (!strcmp(k->muxer, "mp4")) {
    av_dict_set(&options, "movflags", "+frag_custom+delay_moov+default_base_moof", 0);
  }
  rc = avformat_write_header(gVideo.format, &options);
  av_dict_free(&options);
  if (rc >= 0) {
    avio_flush(gVideo.format->pb);  // a full disk shows here, before the show starts
    rc = videoIoError();
  }
  if (rc < 0) {
    videoError(err, errSize, "cannot write the video file", rc);
    videoClose();
    return false;
  }
  gVideo.goodBytes = avio_tell(gVideo.format->pb);
  gVideo.headerWritten = true;
  for (int i = 0; i < gVideo.laneCount; i++) {
    gLanes[i].started = true;
    gLanes[i].converter = std::thread(videoLaneConvert, &gLanes[i]);
    gLanes[i].thread = std::thread(videoLaneRun, &gLanes[i]);
  }
  return true;
}

// Lossless: the widened pixels, each repeated scale x scale times.
static void videoFillRgb32(AVFrame* f, const uint16_t* front) {
  int scale = gVideo.scale;
  uint8_t* base = f->data[0];
  int stride = f->linesize[0];
  for (int y = 0; y < gVideo.srcHeight; y++) {
    uint8_t* row = base + (size_t)y * scale * stride;
    uint32_t* out = (uint32_t*)row;
    const uint16_t* in = front + (size_t)y * gVideo.srcWidth;
    for (int x = 0; x < gVideo.srcWidth; x++) {
      uint8_t r, g, b;
      pngWiden565(in[x], &r, &g, &b);
      uint32_t v = 0xFF000000u | (uint32_t)r << 16 | (uint32_t)g << 8 | b;
      for (int k = 0; k < scale; k++) *out++ = v;
    }
    for (int k = 1; k < scale; k++) memcpy(row + (size_t)k * stride, row, (size_t)gVideo.width * 4);
  }
}

static void videoFillPicture(AVFrame* f, const uint16_t* front) {
  if (f->format == AV_PIX_FMT_0RGB32) {
    videoFillRgb32(f, front);
  } else {
    videoYuvFill(front, gVideo.srcWidth, gVideo.srcHeight, gVideo.scale, f->data, f->linesize);
  }
}

// The picture joins its lane's queue; the caller waits only while that is full.
bool videoWritePicture(const uint16_t* front) {
  if (gFailed || !gVideo.headerWritten) return false;
  VideoLane* lane = videoLaneOf(gVideo.videoPts);
  int at;
  {
    std::unique_lock<std::mutex> hold(lane->lock);
    lane->changed.wait(hold, [lane] { return lane->count < lane->capacity || lane->ended || lane->quit || gFailed; });
    if (lane->ended || lane->quit || gFailed) return false;
    at = (lane->head + lane->count) % lane->capacity;
  }
  // Only this thread fills free places, so the copy needs no lock.
  memcpy(lane->waiting + (size_t)at * videoPicturePixels(), front, videoPicturePixels() * sizeof(uint16_t));
  {
    std::lock_guard<std::mutex> hold(lane->lock);
    lane->count++;
  }
  lane->changed.notify_all();
  gVideo.videoPts++;
  return !gFailed;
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
    if (av_frame_get_buffer(f, 0) < 0) return videoFail("out of memory for the sound", 0);
    av_audio_fifo_read(gVideo.fifo, (void**)f->data, n);
    f->pts = gVideo.audioPts;
    gVideo.audioPts += n;
    int rc = avcodec_send_frame(c, f);
    if (rc < 0) return videoFail("the audio encoder failed", rc);
    if (!videoTakeSound()) return false;
  }
  return true;
}

bool videoWriteSound(const int16_t* samples, int frames) {
  if (gFailed || !gVideo.headerWritten) return false;
  if (frames <= 0) return true;
  uint8_t* converted[2] = {nullptr, nullptr};
  if (av_samples_alloc(converted, nullptr, 2, frames, gVideo.audioCodec->sample_fmt, 0) < 0)
    return videoFail("out of memory for the sound", 0);
  const uint8_t* in[1] = {(const uint8_t*)samples};
  int got = swr_convert(gVideo.swr, converted, frames, in, frames);
  if (got > 0) av_audio_fifo_write(gVideo.fifo, (void**)converted, got);
  av_freep(&converted[0]);
  if (got < 0) return videoFail("the sample conversion failed", got);
  return videoSendSound(false);
}

// Tells the lanes to finish their pictures (drain) or to stop after the one in
// hand; waits for them unless leave (a user's stop, the process ends next).
static void videoStopLanes(bool drain, bool leave) {
  for (int k = 0; k < gVideo.laneCount; k++) {
    VideoLane* lane = &gLanes[k];
    {
      std::lock_guard<std::mutex> hold(lane->lock);
      if (drain)
        lane->finish = true;
      else
        lane->quit = true;
    }
    lane->changed.notify_all();
  }
  for (int k = 0; k < gVideo.laneCount; k++)
    for (std::thread* t : {&gLanes[k].converter, &gLanes[k].thread}) {
      if (!t->joinable()) continue;
      if (leave)
        t->detach();
      else
        t->join();
    }
}

void videoInterrupt(void) {
  for (int k = 0; k < gVideo.laneCount; k++) {
    {
      std::lock_guard<std::mutex> hold(gLanes[k].lock);
      gLanes[k].quit = true;
    }
    gLanes[k].changed.notify_all();
  }
}

// Finishes the file: the index written and the file closed, then cut back to
// its last whole piece if a write failed. drain: the encoders give up what
// they still hold first (a normal end); else only the frames already encoded
// are written (a user's stop, which must be quick).
static void videoFinishFile(bool drain) {
  if (gVideo.headerWritten) {
    if (!gFailed && drain) {
      if (!videoSendSound(true)) videoFail("the audio encoder failed", 0);
      if (!gFailed) avcodec_send_frame(gVideo.audioCodec, nullptr);
      if (!gFailed) videoTakeSound();
      videoStopLanes(true, false);  // they write their last pictures as they go
    } else {
      videoStopLanes(false, !drain);
    }
    std::lock_guard<std::mutex> hold(gMux);
    if (!gFailed) {
      videoWriteReady(!drain);
      // The sound after the last picture.
      while (!gFailed && !gSound.empty()) {
        AVPacket* p = gSound.front();
        gSound.pop_front();
        if (drain) videoMux(p, false);
        av_packet_free(&p);
      }
    }
    gVideo.closed = true;
    if (!gFailed && !drain) videoCutPiece();
    if (!gFailed) {
      int rc = av_write_trailer(gVideo.format);
      if (rc >= 0) {
        avio_flush(gVideo.format->pb);
        rc = videoIoError();
      }
      if (rc < 0) videoFail("cannot finish the video file", rc);
    }
    if (!gFailed) gVideo.goodFrames = gVideo.packets;
    gVideo.headerWritten = false;
  }
  if (gVideo.format && gVideo.format->pb) {
    int rc = avio_closep(&gVideo.format->pb);
    if (rc < 0 && !gFailed) videoFail("cannot close the video file", rc);
  }
  // What lies past the last whole piece is a piece cut off: gone, so the file
  // ends cleanly (a device such as /dev/full cannot be cut, and has nothing).
  if (gFailed && gVideo.path[0]) (void)!truncate(gVideo.path, gVideo.goodBytes);
}

// Frees what the last file used, once its lanes have ended (after a user's
// stop they were left to end on their own).
static void videoRelease(void) {
  for (int i = 0; i < VIDEO_LANES_MAX; i++) {
    VideoLane& lane = gLanes[i];
    if (lane.converter.joinable()) lane.converter.join();
    if (lane.thread.joinable()) lane.thread.join();
    if (lane.started) {  // left by a stop to end on their own
      std::unique_lock<std::mutex> hold(lane.lock);
      lane.changed.wait(hold, [&lane] { return lane.converted && lane.ended; });
    }
    lane.started = false;
    avcodec_free_context(&lane.codec);
    for (AVFrame*& f : lane.ready) av_frame_free(&f);
    delete[] lane.waiting;
    lane.waiting = nullptr;
    for (AVPacket* p : lane.done) av_packet_free(&p);
    lane.done.clear();
  }
  for (AVPacket* p : gSound) av_packet_free(&p);
  gSound.clear();
  avcodec_free_context(&gVideo.audioCodec);
  if (gVideo.format) avformat_free_context(gVideo.format);
  gVideo.format = nullptr;
  swr_free(&gVideo.swr);
  if (gVideo.fifo) av_audio_fifo_free(gVideo.fifo);
  gVideo.fifo = nullptr;
  av_frame_free(&gVideo.audioFrame);
  av_packet_free(&gVideo.packet);
}

bool videoClose(void) {
  videoFinishFile(true);
  videoStopLanes(false, false);  // ended already, unless the file never opened
  videoRelease();
  gVideo.path[0] = 0;
  return !gFailed;
}

// A user's stop: the file finished at once; the lanes and the encoders are
// left for the process's end to take down.
bool videoCloseNow(void) {
  videoFinishFile(false);
  gVideo.path[0] = 0;
  return !gFailed;
}

bool videoFailed(void) { return gFailed; }
const char* videoErrorText(void) { return gVideo.error[0] ? gVideo.error : "unknown error"; }
int64_t videoFramesInFile(void) { return gVideo.goodFrames; }
