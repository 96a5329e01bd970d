// The 3DF reader on a file already in memory (the file calls read the file
// and hand it here; the fuzzer calls these directly).
#pragma once

#include <cstddef>

#include "glide.h"

// As gu3dfGetInfo and gu3dfLoad, on size bytes at data. Never reads outside them.
bool glide3dfParseInfo(const unsigned char* data, size_t size, Gu3dfInfo* info);
bool glide3dfParseLoad(const unsigned char* data, size_t size, Gu3dfInfo* info);

// Why the last gu3dfGetInfo or gu3dfLoad failed on a file that is there (a
// directory, a bad header, texel data cut short), or null when the file was
// missing or the call succeeded. A load cut short keeps what the file holds
// and leaves the missing texels zero.
const char* glide3dfProblem(void);
