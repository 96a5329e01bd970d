#include "export.h"

#include <errno.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contact.h"
#include "host.h"
#include "pngsave.h"
#include "video.h"
#include "webm.h"

extern "C" {
#include <libavutil/log.h>
}

static ExportOptions gOptions;     // what exportOpen was given
static std::string gFramesDir;     // empty: no frame dumps
static std::string gContactPath;   // empty: no contact sheet
static bool gOpen;                 // between exportOpen and exportClose
static bool gFailed;               // an output failed; ticks are refused
static int64_t gTicks;             // video frames written
static int64_t gAudioFrames;       // stereo audio frames written
static double gStartWall;          // wall-clock seconds at exportOpen
static double gLastProgress;       // wall-clock seconds of the last progress line

// The files are written on a worker thread, so the show draws its next frames
// while the encoder works on the last ones. Ticks wait in a small ring; the
// show waits only when the ring is full.
#define EXPORT_QUEUE 8
struct ExportTickCopy {
  std::vector<uint16_t> frame;  // the host's frame size
  int16_t audio[EXPORT_SAMPLES_PER_TICK * 2];
  int frames;
  int64_t index;
};
static ExportTickCopy* gQueue;         // EXPORT_QUEUE slots
static int gQueueHead, gQueueCount;    // oldest waiting slot, slots waiting
static bool gQueueClosing;             // no more ticks: the worker drains and ends
static bool gQueueDropping;            // ... or leaves what waits unwritten
static bool gWorkerFailed;             // a write failed on the worker
static std::mutex gQueueLock;
static std::condition_variable gQueueChanged;
static std::thread gWorker;

// Writes one tick to the video file and the frame directory; false on failure.
// The video's failure is told when it is closed, with where the file ends.
static bool exportWrite(const ExportTickCopy* t) {
  if (gOptions.videoPath) {
    // The sound first: a picture is written after the sound up to its end.
    if (!videoWriteSound(t->audio, t->frames) || !videoWritePicture(t->frame.data())) return false;
  }
  if (!gFramesDir.empty()) {
    char path[4096];
    snprintf(path, sizeof path, "%s/frame-%06lld.png", gFramesDir.c_str(), (long long)t->index);
    errno = 0;
    const int w = hostFrameWidth(), h = hostFrameHeight();
    if (!pngSave565(path, t->frame.data(), w, h, w)) {
      fprintf(stderr, "\nretrace: cannot write %s: %s\n", path, errno ? strerror(errno) : "the PNG writer failed");
      hostNoteFailure();
      return false;
    }
  }
  return true;
}

static void exportWorker(void) {
  std::unique_lock<std::mutex> lock(gQueueLock);
  while (true) {
    gQueueChanged.wait(lock, [] { return gQueueCount > 0 || gQueueClosing; });
    if (gQueueCount == 0 || gQueueDropping) return;
    ExportTickCopy* t = &gQueue[gQueueHead];
    lock.unlock();
    bool ok = !gWorkerFailed && exportWrite(t);
    lock.lock();
    if (!ok && !gQueueDropping) gWorkerFailed = true;  // a stop's interrupted write is no failure
    gQueueHead = (gQueueHead + 1) % EXPORT_QUEUE;
    gQueueCount--;
    gQueueChanged.notify_all();
  }
}

static double exportWallSeconds(void) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// A file we may create: its directory exists and takes new files.
static bool exportCanCreate(const char* path, char* err, size_t errSize) {
  std::string dir = path;
  size_t slash = dir.rfind('/');
  dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : dir.substr(0, slash));
  if (access(dir.c_str(), W_OK) != 0) {
    snprintf(err, errSize, "cannot write %s: %s", path, strerror(errno));
    return false;
  }
  struct stat st;
  if (stat(path, &st) == 0 && (S_ISDIR(st.st_mode) || access(path, W_OK) != 0)) {
    snprintf(err, errSize, "cannot write %s: %s", path, S_ISDIR(st.st_mode) ? "it is a directory" : strerror(errno));
    return false;
  }
  return true;
}

bool exportOpen(const ExportOptions* options, char* err, size_t errSize) {
  gOptions = *options;
  av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the viewer
  gFramesDir.clear();
  gContactPath.clear();
  gFailed = false;
  gTicks = gAudioFrames = 0;
  if (gOptions.scale < 1 || gOptions.scale > 8) {
    snprintf(err, errSize, "the record scale must be a whole number from 1 to 8");
    return false;
  }
  // The name's ending chooses the container: refused before anything is made.
  if (gOptions.videoPath && !videoCheckName(gOptions.videoPath, gOptions.lossless, err, errSize)) return false;
  if (gOptions.contactSheetPath && !exportCanCreate(gOptions.contactSheetPath, err, errSize)) return false;
  if (gOptions.framesDir) {
    if (mkdir(gOptions.framesDir, 0777) != 0 && errno != EEXIST) {
      snprintf(err, errSize, "cannot create %s: %s", gOptions.framesDir, strerror(errno));
      return false;
    }
    struct stat st;
    if (stat(gOptions.framesDir, &st) != 0 || !S_ISDIR(st.st_mode) || access(gOptions.framesDir, W_OK) != 0) {
      snprintf(err, errSize, "cannot write frames into %s", gOptions.framesDir);
      return false;
    }
    gFramesDir = gOptions.framesDir;
  }
  if (gOptions.videoPath) {
    if (!exportCanCreate(gOptions.videoPath, err, errSize)) return false;
    char why[256];
    webmSetQuality(gOptions.quality);
    videoSetLanes(gOptions.lanes);
    if (!videoOpen(gOptions.videoPath, gOptions.lossless, gOptions.scale, EXPORT_FPS, EXPORT_RATE, why, sizeof why)) {
      snprintf(err, errSize, "%s: %s", gOptions.videoPath, why);
      return false;
    }
  }
  if (gOptions.contactSheetPath) {
    gContactPath = gOptions.contactSheetPath;
    contactBegin(gOptions.contactInterval);
  }
  gStartWall = exportWallSeconds();
  gLastProgress = 0;
  if (gOptions.videoPath || !gFramesDir.empty()) {
    gQueue = new ExportTickCopy[EXPORT_QUEUE];
    for (int k = 0; k < EXPORT_QUEUE; k++) gQueue[k].frame.resize((size_t)hostFrameWidth() * hostFrameHeight());
    gQueueHead = gQueueCount = 0;
    gQueueClosing = gQueueDropping = gWorkerFailed = false;
    gWorker = std::thread(exportWorker);
  }
  gOpen = true;
  return true;
}

static void exportProgress(int scene, double showSeconds, bool last) {
  if (!gOptions.progress || !isatty(2)) return;
  double now = exportWallSeconds();
  if (!last && now - gLastProgress < 0.25) return;
  gLastProgress = now;
  double elapsed = now - gStartWall;
  double speed = elapsed > 0 ? showSeconds / elapsed : 0;
  char percent[16] = "";
  char left[32] = "";
  if (gOptions.expectedSeconds > 0) {
    double p = showSeconds / gOptions.expectedSeconds * 100;
    snprintf(percent, sizeof percent, " %3.0f%%", p > 100 ? 100 : p);
    if (speed > 0) {
      double rest = (gOptions.expectedSeconds - showSeconds) / speed;
      snprintf(left, sizeof left, ", %.0f s left", rest > 0 ? rest : 0);
    }
  }
  fprintf(stderr, "\rrecording: scene %d, %02d:%05.2f%s, %.1fx real time%s   %s", scene, (int)(showSeconds / 60),
          showSeconds - 60 * (int)(showSeconds / 60), percent, speed, left, last ? "\n" : "");
  fflush(stderr);
}

bool exportTick(const uint16_t* front, const int16_t* audio, int frames, int scene, double showSeconds) {
  if (!gOpen || gFailed) return false;
  if (gQueue) {
    std::unique_lock<std::mutex> lock(gQueueLock);
    gQueueChanged.wait(lock, [] { return gQueueCount < EXPORT_QUEUE || gWorkerFailed; });
    if (gWorkerFailed) {
      gFailed = true;
      return false;
    }
    ExportTickCopy* t = &gQueue[(gQueueHead + gQueueCount) % EXPORT_QUEUE];
    lock.unlock();  // only this thread fills free slots
    memcpy(t->frame.data(), front, t->frame.size() * sizeof(uint16_t));
    if (frames > EXPORT_SAMPLES_PER_TICK) frames = EXPORT_SAMPLES_PER_TICK;
    memcpy(t->audio, audio, (size_t)frames * 2 * sizeof(int16_t));
    t->frames = frames;
    t->index = gTicks;
    lock.lock();
    gQueueCount++;
    gQueueChanged.notify_all();
  }
  if (!gContactPath.empty()) contactTick(front, scene, showSeconds);
  gTicks++;
  gAudioFrames += frames;
  exportProgress(scene, showSeconds, false);
  return true;
}

static bool exportFinish(bool now) {
  if (!gOpen) return true;
  gOpen = false;
  if (gQueue) {
    {
      std::lock_guard<std::mutex> lock(gQueueLock);
      gQueueClosing = true;
      gQueueDropping = now;
    }
    gQueueChanged.notify_all();
    if (now && gOptions.videoPath) videoInterrupt();  // the worker may wait for an encoder
    gWorker.join();
    delete[] gQueue;
    gQueue = nullptr;
  }
  exportProgress(0, (double)gTicks / EXPORT_FPS, true);
  bool ok = !gWorkerFailed;  // the frames' own failure is told already; the video's below
  if (gOptions.videoPath && !(now ? videoCloseNow() : videoClose())) {
    int64_t frames = videoFramesInFile();
    fprintf(stderr, "retrace: writing %s failed: %s; ", gOptions.videoPath, videoErrorText());
    if (frames > 0)
      fprintf(stderr, "the file keeps its first %lld frames (%.2f s), up to the last whole piece written\n",
              (long long)frames, (double)frames / EXPORT_FPS);
    else
      fprintf(stderr, "it holds no frame\n");
    ok = false;
  }
  if (!gContactPath.empty()) {
    errno = 0;
    if (!contactWrite(gContactPath.c_str())) {
      fprintf(stderr, "retrace: cannot write %s: %s\n", gContactPath.c_str(),
              errno ? strerror(errno) : "no thumbnail was taken");
      ok = false;
    }
    contactEnd();
  }
  if (!ok) hostNoteFailure();
  if (ok && now && gOptions.videoPath)
    fprintf(stderr, "retrace: stopped; %s holds the first %lld frames (%.2f s)\n", gOptions.videoPath,
            (long long)videoFramesInFile(), (double)videoFramesInFile() / EXPORT_FPS);
  return ok;
}

bool exportClose(void) { return exportFinish(false); }
bool exportCloseNow(void) { return exportFinish(true); }

void exportSetExpectedSeconds(double seconds) { gOptions.expectedSeconds = seconds; }

int64_t exportVideoFrames(void) { return gTicks; }
int64_t exportAudioFrames(void) { return gAudioFrames; }
