// Runs a fuzz target over every file of its kept corpus, so that each
// build (the sanitizer one included) replays what the fuzzer found.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  int files = 0;
  for (int a = 1; a < argc; a++) {
    DIR* d = opendir(argv[a]);
    if (!d) {
      fprintf(stderr, "no corpus directory %s\n", argv[a]);
      return 1;
    }
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::string path = std::string(argv[a]) + "/" + e->d_name;
      FILE* f = fopen(path.c_str(), "rb");
      if (!f) continue;
      std::vector<uint8_t> bytes;
      int c;
      while ((c = fgetc(f)) != EOF) bytes.push_back((uint8_t)c);
      fclose(f);
      LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
      files++;
    }
    closedir(d);
  }
  fprintf(stderr, "replayed %d inputs\n", files);
  return files > 0 ? 0 : 1;
}
