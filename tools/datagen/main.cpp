// retrace-datagen <outdir> [--preview <dir>] [--fonts <dir>]
// Writes the show's data tree: Graphics/*.pcx, 3dObjects/*.d3o and
// textures/*.3df, the same bytes on every run.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>

#include "datagen.h"
#include "files.h"

namespace {

// A directory that already exists counts as success, so the tool can run again over an old tree.
// Parent directories are not created.
bool makeDir(const char* path) {
  if (mkdir(path, 0777) == 0) return true;
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool makeTree(const char* root) {
  char path[1024];
  // The root has to come first, as the subdirectories are made inside it.
  bool ok = makeDir(root);
  const char* subdirs[] = {"Graphics", "3dObjects", "textures"};
  for (const char* sub : subdirs) {
    snprintf(path, sizeof path, "%s/%s", root, sub);
    ok = makeDir(path) && ok;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Output out = {nullptr, nullptr};
  const char* fonts = "/usr/share/fonts/truetype/dejavu";
  for (int i = 1; i < argc; ++i) {
    // An option without its value fails this test and, as it starts with a dash, ends in the usage
    // message; so does a second output directory.
    if (strcmp(argv[i], "--preview") == 0 && i + 1 < argc)
      out.preview = argv[++i];
    else if (strcmp(argv[i], "--fonts") == 0 && i + 1 < argc)
      fonts = argv[++i];
    else if (!out.root && argv[i][0] != '-')
      out.root = argv[i];
    else {
      fprintf(stderr, "usage: retrace-datagen <outdir> [--preview <dir>] [--fonts <dir>]\n");
      return 2;
    }
  }
  if (!out.root) {
    fprintf(stderr, "usage: retrace-datagen <outdir> [--preview <dir>] [--fonts <dir>]\n");
    return 2;
  }
  if (!makeTree(out.root) || (out.preview && !makeDir(out.preview))) {
    fprintf(stderr, "retrace-datagen: cannot make the directories under %s\n", out.root);
    return 1;
  }
  // The mesh writer opens its files through the show's path mapping.
  hostSetDataDir(out.root);
  auto start = std::chrono::steady_clock::now();
  struct Step {
    const char* what;
    bool (*run)(const Output*);
  };
  auto lap = start;
  // Lettering runs outside the table because it also needs the font directory.
  bool ok = makeLettering(&out, fonts);
  if (!ok) fprintf(stderr, "retrace-datagen: lettering failed\n");
  const Step steps[] = {{"meshes", makeMeshes},       {"textures", makeTextures}, {"landscapes", makeLandscapes},
                        {"creatures", makeCreatures}, {"abstracts", makeAbstracts}};
  char times[256];
  int used = snprintf(times, sizeof times, "lettering %.2f",
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - lap).count());
  for (const Step& s : steps) {
    lap = std::chrono::steady_clock::now();
    // A failed step is reported but doesn't stop the later ones; it only turns the exit status to
    // 1.
    if (!s.run(&out)) {
      fprintf(stderr, "retrace-datagen: %s failed\n", s.what);
      ok = false;
    }
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - lap).count();
    // snprintf returns the length it wanted to write, so used can pass the buffer's size once the
    // text is cut. The test then stops further appending, which would otherwise write beyond the
    // end.
    if (used > 0 && used < static_cast<int>(sizeof times))
      used += snprintf(times + used, sizeof times - static_cast<size_t>(used), ", %s %.2f", s.what, took);
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("retrace-datagen: data tree in %s, %.2f s (%s)\n", out.root, secs, times);
  // 0 means everything was written, 1 that a step or directory failed, 2 wrong arguments.
  return ok ? 0 : 1;
}
