// The show's files: paths as the show spells them ("Graphics\Text1.pcx",
// "3dobjects\star.d3o") mapped into one data tree. Backslashes become
// slashes, each component is matched case-insensitively against what is on
// disk, and no path can leave the data directory.
#pragma once

#include <cstddef>
#include <cstdio>

// Sets the data tree's root (default "."). The string is copied.
void hostSetDataDir(const char* dir);
const char* hostDataDir(void);

// Maps a show path to a path on disk, written into out (size bytes).
// False when the path is absolute, climbs out with "..", is too long, or
// (when mustExist) names nothing; out is then "".
bool hostMapPath(const char* showPath, char* out, size_t size, bool mustExist);

// fopen on the mapped path; reading modes need the file to exist, writing
// modes create the last component (existing directories are matched by case).
// A file opened for reading is opened without blocking (a FIFO cannot hang the
// show) and must be a regular file no larger than its kind allows (see
// hostFileSizeLimit); otherwise the result is null and hostFileProblem says why.
FILE* hostFileOpen(const char* showPath, const char* mode);

// Why the last hostFileOpen for reading gave null although something is there
// ("it is a directory, not a file", "it is 70000000 bytes, more than the ..."),
// or null when nothing was there (or the last open succeeded).
const char* hostFileProblem(void);

// The largest file, in bytes, that the show reads under this name: by its
// ending (a module 64 MiB, a picture 16 MiB, a mesh 64 MiB, a texture 1 MiB),
// 64 MiB for any other.
long long hostFileSizeLimit(const char* showPath);
