#pragma once

#include <string>
#include <vector>

extern std::vector<std::string> gCalls;  // every board, scene and sound-library call, in order
extern bool gFakeBoardPresent;           // grGet answers a board

// Empties gCalls and the trig tables, so that the list shows where the tables
// are built (as "trigTablesBuild", before the first call made after it).
void fakesReset(void);
