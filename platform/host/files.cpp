/*
 * Looks up the show's file names under one data root and opens them, refusing a plain read of
 * anything that is not a regular file within its size limit. An open maps the name first,
 * rebuilding it component by component from what is on disk, then checks the opened descriptor
 * before wrapping it in a stream. The reason for a refusal sits in one static buffer that the next
 * open clears, so it must be read before then. Reading a whole stream is a separate step that
 * reports its problem through its own argument.
 */
#include "files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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
  // If several entries differ only in case, the first in directory order wins.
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

// With root "." and graphics/TEXT1.PCX on disk, "Graphics\Text1.pcx" becomes
// "./graphics/TEXT1.PCX".
bool hostMapPath(const char* showPath, char* out, size_t size, bool mustExist) {
  if (size) out[0] = 0;
  if (!showPath || !*showPath || !out || size == 0) return false;
  std::string p = showPath;
  for (char& c : p)
    if (c == '\\') c = '/';
  if (p[0] == '/' || (p.size() > 1 && p[1] == ':')) return false;  // absolute or drive letter

  std::string result = gDataDir;
  size_t start = 0;
  // The <= lets a trailing slash yield one last empty part, so "a/" is refused below.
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
      // Uses the spelling on disk, so the next component is searched in a directory that exists.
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

static char gProblem[160];  // why the last read open failed on something that is there

const char* hostFileProblem(void) { return gProblem[0] ? gProblem : nullptr; }

#define MIB (1024LL * 1024)

// Far above anything the show's own files need, far below what would hurt.
static const struct {
  const char* ending;
  long long limit;
  const char* kind;
} kSizeLimits[] = {
    {".xm", 64 * MIB, "a module"},   {".pcx", 16 * MIB, "a picture"}, {".tga", 16 * MIB, "a picture"},
    {".d3o", 64 * MIB, "a mesh"},    {".asc", 64 * MIB, "a mesh"},    {".3df", 1 * MIB, "a texture"},
};
static const long long kOtherLimit = 64 * MIB;

// Index into kSizeLimits by ending, ignoring case, or -1 for a null name or another ending.
static int hostFileKind(const char* showPath) {
  size_t n = showPath ? strlen(showPath) : 0;
  for (int i = 0; i < (int)(sizeof kSizeLimits / sizeof kSizeLimits[0]); i++) {
    size_t m = strlen(kSizeLimits[i].ending);
    if (n >= m && strcasecmp(showPath + n - m, kSizeLimits[i].ending) == 0) return i;
  }
  return -1;
}

long long hostFileSizeLimit(const char* showPath) {
  int k = hostFileKind(showPath);
  return k < 0 ? kOtherLimit : kSizeLimits[k].limit;
}

static const char* hostFileTypeName(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Takes over f and closes it on success and failure alike. The data gets no terminating zero, and
// an empty file gives a non-null buffer with *size 0.
char* hostFileReadAll(FILE* f, long long limit, size_t* size, const char** problem) {
  size_t cap = 1 << 20, n = 0;
  char* data = (char*)malloc(cap);
  *problem = data ? nullptr : "out of memory";
  while (data) {
    n += fread(data + n, 1, cap - n, f);
    // A short read means end of file or an error; ferror tells them apart below, before fclose
    // ends the stream.
    if (n < cap) break;
    if ((long long)n > limit) {
      *problem = "it grew past the size its kind may have while it was read";
      break;
    }
    char* grown = (char*)realloc(data, cap * 2);
    // A failed realloc leaves the old block allocated, so data is still freed below.
    if (!grown) {
      *problem = "out of memory";
      break;
    }
    data = grown;
    cap *= 2;
  }
  if (!*problem && ferror(f)) *problem = "it cannot be read";
  fclose(f);
  if (*problem) {
    free(data);
    return nullptr;
  }
  *size = n;
  return data;
}

FILE* hostFileOpen(const char* showPath, const char* mode) {
  char path[4096];
  bool reading = mode && mode[0] == 'r';
  gProblem[0] = 0;
  if (!hostMapPath(showPath, path, sizeof path, reading)) return nullptr;
  // Writing and "+" modes skip the type and size checks.
  if (!reading || strchr(mode, '+')) return fopen(path, mode);

  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno != ENOENT) snprintf(gProblem, sizeof gProblem, "%s", strerror(errno));
    return nullptr;
  }
  struct stat st;
  // Checks the descriptor rather than the path, so the answer is about the very file that will be
  // read.
  if (fstat(fd, &st) != 0) {
    snprintf(gProblem, sizeof gProblem, "%s", strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    snprintf(gProblem, sizeof gProblem, "it is %s, not a file", hostFileTypeName(st.st_mode));
  } else if ((long long)st.st_size > hostFileSizeLimit(showPath)) {
    // A 70000000-byte .xm exceeds 64 MiB (67108864) and reads "more than the 64 MiB a module may
    // have".
    int k = hostFileKind(showPath);
    snprintf(gProblem, sizeof gProblem, "it is %lld bytes, more than the %lld MiB %s may have",
             (long long)st.st_size, hostFileSizeLimit(showPath) / MIB, k < 0 ? "a data file" : kSizeLimits[k].kind);
  } else {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE* f = fdopen(fd, mode);
    // From here the stream owns fd; each refusal above falls through to close(fd) instead.
    if (f) return f;
    snprintf(gProblem, sizeof gProblem, "%s", strerror(errno));
  }
  close(fd);
  return nullptr;
}
