// Runs a fuzz target over every file of its kept corpus, so that ordinary
// builds replay what fuzzing found. Usage: <exe> <corpus directory>.
#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
    return 2;
  }
  DIR* d = opendir(argv[1]);
  if (!d) {
    fprintf(stderr, "no corpus at %s\n", argv[1]);
    return 2;
  }
  int count = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string path = std::string(argv[1]) + "/" + e->d_name;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) continue;
    std::vector<uint8_t> bytes;
    int c;
    while ((c = getc(f)) != EOF) bytes.push_back((uint8_t)c);
    fclose(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    count++;
  }
  closedir(d);
  printf("replayed %d inputs\n", count);
  return count > 0 ? 0 : 1;
}
