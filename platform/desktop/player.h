// The player's whole run: options, platform set-up, the show, shutdown.
// Returns the exit status (0 after a whole show or a clean stop by time,
// 1 when the show could not run, 2 for a bad command line); a clean stop
// requested by the user leaves through hostStopNow instead.
#pragma once

int playerMain(int argc, char** argv);
