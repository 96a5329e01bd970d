// The show's files: paths as the show spells them ("Graphics\Text1.pcx",
// "3dobjects\star.d3o") mapped into one data tree. Backslashes become
// slashes, each component is matched case-insensitively against what is on
// disk, and no path can leave the data directory.
#pragma once

#include <cstddef>
#include <cstdio>

#include "host.h"

// Sets the data tree's root (default "."). The string is copied.
void hostSetDataDir(const char* dir);

// Maps a show path to a path on disk, written into out (size bytes).
// False when the path is absolute, climbs out with "..", is too long, or
// (when mustExist) names nothing; out is then "".
bool hostMapPath(const char* showPath, char* out, size_t size, bool mustExist);

// hostFileOpen (host.h) is fopen on the mapped path; reading modes need the
// file to exist, writing modes create the last component (existing
// directories are matched by case).
