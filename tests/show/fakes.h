#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> gCalls;  // every board and scene call, in order
extern bool gFakeBoardPresent;           // grGet answers a board
