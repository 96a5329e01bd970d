// compare REFERENCE VIDEO: every picture of VIDEO against the picture of the
// same number in REFERENCE (an exact export, at the show's own size or any
// whole fraction of VIDEO's), and both sound lengths. Prints the figures that
// judge a sharing export; exits 1 when the files cannot be read or their
// frame counts differ. With a third argument N and a fourth OUT.png, also
// writes picture N of VIDEO as a PNG, to look at; with --each, prints every
// frame's PSNR.
#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "framereader.h"

int main(int argc, char** argv) {
  bool each = argc == 4 && !strcmp(argv[3], "--each");
  if (argc != 3 && argc != 5 && !each) {
    fprintf(stderr, "usage: %s REFERENCE VIDEO [N OUT.png | --each]\n", argv[0]);
    return 2;
  }
  std::string why;
  FrameReader* ref = readerOpen(argv[1], &why);
  FrameReader* vid = ref ? readerOpen(argv[2], &why) : nullptr;
  if (!vid) {
    fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  int w = readerWidth(vid), h = readerHeight(vid), k = w / readerWidth(ref);
  if (k < 1 || readerWidth(ref) * k != w || readerHeight(ref) * k != h) {
    fprintf(stderr, "%s is %dx%d, not a whole multiple of the reference\n", argv[2], w, h);
    return 1;
  }
  std::vector<uint8_t> a, b;
  std::vector<double> psnr;
  int worst = -1;
  long frames = 0, refFrames = 0;
  while (true) {
    bool ga = readerNext(ref, &a), gb = readerNext(vid, &b);
    refFrames += ga;
    frames += gb;
    if (!ga || !gb) break;
    if (argc == 5 && psnr.size() == (size_t)atol(argv[3])) {
      png_image image = {};
      image.version = PNG_IMAGE_VERSION;
      image.width = w;
      image.height = h;
      image.format = PNG_FORMAT_RGB;
      png_image_write_to_file(&image, argv[4], 0, b.data(), 0, nullptr);
    }
    double p = framePsnr(b.data(), w, h, a.data(), k);
    if (each) printf("%zu %.2f\n", psnr.size(), p);
    if (worst < 0 || p < psnr[worst]) worst = (int)psnr.size();
    psnr.push_back(p);
  }
  while (readerNext(ref, &a)) refFrames++;
  while (readerNext(vid, &b)) frames++;
  long long refSamples = readerSamples(ref), samples = readerSamples(vid);
  struct stat st = {};
  stat(argv[2], &st);
  std::vector<double> sorted = psnr;
  std::sort(sorted.begin(), sorted.end());
  long below = std::count_if(psnr.begin(), psnr.end(), [](double p) { return p < 36.0; });
  printf("frames %ld (reference %ld), samples %lld (reference %lld)\n", frames, refFrames, samples, refSamples);
  printf("size %.2f MB (%.0f kbit/s over %.2f s)\n", st.st_size / 1e6, st.st_size * 8 / 1e3 / (frames / 60.0),
         frames / 60.0);
  if (!sorted.empty())
    printf("psnr min %.2f dB at frame %d, 1st percentile %.2f, median %.2f; %ld frames below 36 dB\n", psnr[worst],
           worst, sorted[sorted.size() / 100], sorted[sorted.size() / 2], below);
  readerClose(ref);
  readerClose(vid);
  return frames == refFrames ? 0 : 1;
}
