#include "files.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

static std::string gDataDir = ".";  // root of the data tree

void hostSetDataDir(const char* dir) { gDataDir = (dir && *dir) ? dir : "."; }

const char* hostDataDir(void) { return gDataDir.c_str(); }

// Finds the entry of directory dir whose name equals name ignoring case; an
// exact match wins over a case-folded one so that distinct files stay apart.
static bool findEntry(const std::string& dir, const std::string& name, std::string* found) {
  struct stat st;
  std::string exact = dir + "/" + name;
  if (stat(exact.c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool ok = false;
  while (dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      *found = e->d_name;
      ok = true;
      break;
    }
  }
  closedir(d);
  return ok;
}

bool hostMapPath(const char* showPath, char* out, size_t size, bool mustExist) {
  if (size) out[0] = 0;
  if (!showPath || !*showPath || !out || size == 0) return false;
  std::string p = showPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p[0] == '/' || (p.size() > 1 && p[1] == ':')) return false;  // absolute or drive letter

  std::string result = gDataDir;
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    std::string part = p.substr(start, end - start);
    bool last = end == p.size();
    start = end + 1;
    if (part.empty() || part == ".") {
      if (last) return false;  // a path must name a file
      continue;
    }
    if (part == "..") return false;
    std::string found;
    if (findEntry(result, part, &found)) {
      result += "/" + found;
    } else if (last && !mustExist) {
      result += "/" + part;
    } else {
      return false;
    }
    if (last) break;
  }
  if (result.size() + 1 > size) return false;
  memcpy(out, result.c_str(), result.size() + 1);
  return true;
}

FILE* hostFileOpen(const char* showPath, const char* mode) {
  char path[4096];
  bool reading = mode && mode[0] == 'r';
  if (!hostMapPath(showPath, path, sizeof path, reading)) return nullptr;
  return fopen(path, mode);
}
