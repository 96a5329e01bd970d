// What the host offers the show and the platform layers beyond files and the
// trace: the wall-clock seed, the clean stop, and the console key.
#pragma once

#include <cstdint>

// Whole seconds of the wall clock (time(NULL)), or the value fixed by
// --clock SECONDS. The particle fountain seeds its random generator from it;
// nothing else in the show reads the calendar.
uint32_t hostWallClockSeconds(void);
void hostFixWallClock(uint32_t seconds);

// Clean stop. Esc, the window's close button, SIGINT/SIGTERM and --max-seconds
// request it; the request is honoured at the next buffer swap, music poll or
// event pump, which every loop of the show reaches at least once per frame,
// so the show stops from any point, music waits included. Stopping runs the
// stop handlers newest first (the exporter finishes its file there, the audio
// device closes, the window goes, the terminal is restored) and then exits the
// process with the requested status.
void hostRequestStop(int exitStatus);
// The same, asked for by the user (Esc, the close button, a signal): the stop
// handlers then finish at once rather than completely (see hostStopByUser).
void hostRequestUserStop(int exitStatus);
bool hostStopByUser(void);
bool hostStopRequested(void);
void hostHonourStop(void);  // stops now if a stop was requested
[[noreturn]] void hostStopNow(int exitStatus);
// An output (the video, frames, contact sheet or trace) failed and its message
// has been printed: whatever ends the program, its exit status is not 0.
void hostNoteFailure(void);
bool hostFailureNoted(void);
int hostExitStatus(int status);  // status, or 1 in its place when it is 0 after a failure
typedef void (*HostStopHandler)(void* user);
void hostAtStop(HostStopHandler handler, void* user);  // up to 16 handlers
void hostRunStopHandlers(void);  // runs and forgets them (also used on normal exit)

// Waits for one key on the terminal, without echo and without Enter. Returns at
// once when standard input is not a terminal. Closes the window first: the
// display is gone by the time the show asks for the key.
void hostKeyWait(void);
