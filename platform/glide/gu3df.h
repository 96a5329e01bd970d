// The 3DF reader on a file already in memory (the file calls read the file
// and hand it here; the fuzzer calls these directly).
#pragma once

#include <cstddef>

#include "glide.h"

// As gu3dfGetInfo and gu3dfLoad, on size bytes at data. Never reads outside them.
bool glide3dfParseInfo(const unsigned char* data, size_t size, Gu3dfInfo* info);
bool glide3dfParseLoad(const unsigned char* data, size_t size, Gu3dfInfo* info);
