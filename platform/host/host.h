// The seam between the show and the host it runs in. This is the only host
// header that the show, the device and the music layer include.
//
// Two kinds of call meet here. The shared services (data files, the clock,
// the trace marks, the stop request) are written once in platform/host and
// behave alike everywhere. The calls under "Each host provides" are written
// by every host for its own surroundings: platform/desktop (SDL2 window and
// audio device, the terminal) and platform/web (canvas, WebAudio, the page).
// Console text is the C library's standard output in both; a host shows it.
#pragma once

#include <cstdint>
#include <cstdio>

// ---- Data files ----
// fopen on a show path ("Graphics\Text1.pcx"), looked up in the data tree
// case-insensitively (see files.h); reading modes need the file to exist.
// A file opened for reading is opened without blocking (a FIFO cannot hang
// the show) and must be a regular file no larger than its kind allows (see
// hostFileSizeLimit); otherwise the result is null and hostFileProblem says why.
FILE* hostFileOpen(const char* showPath, const char* mode);
const char* hostDataDir(void);  // the data tree's root, for messages
// Why the last hostFileOpen for reading gave null although something is there
// ("it is a directory, not a file", "it is 70000000 bytes, more than the ..."),
// or null when nothing was there (or the last open succeeded).
const char* hostFileProblem(void);
// The largest file, in bytes, that the show reads under this name: by its
// ending (a module 64 MiB, a picture 16 MiB, a mesh 64 MiB, a texture 1 MiB),
// 64 MiB for any other.
long long hostFileSizeLimit(const char* showPath);
// Reads an open file to its end into a malloc'd buffer (the caller frees it)
// and closes it. A file can grow while it is read: reading stops one byte past
// limit, and that byte refuses the file. On failure the result is null and
// *problem says why ("out of memory", "it cannot be read", "it grew past ...").
char* hostFileReadAll(FILE* f, long long limit, size_t* size, const char** problem);

// ---- The wall-clock seed ----
// Whole seconds of the wall clock (time(NULL)), or the value fixed by
// --clock SECONDS. The particle fountain seeds its random generator from it;
// nothing else in the show reads the calendar.
uint32_t hostWallClockSeconds(void);
void hostFixWallClock(uint32_t seconds);

// ---- Where the show is ----
// Scenes report where they are; the trace writes it (see trace.h).
void traceSceneStart(int scene);  // 1..8, at the top of each scene function; phase becomes 0
void traceSceneEnd(int scene);    // just before the scene function returns
void traceSetPhase(int phase);    // phases numbered from 1; 0 while a scene sets up
int traceScene(void);             // the scene running now, 0 before the first
int tracePhase(void);
// The music layer reports each polled status here; trace lines carry the last one.
void traceSetMusic(uint32_t pattern, uint32_t row);

// ---- Time (see clock.h for the whole clock) ----
// Show time is counted in samples of the 48 kHz output and starts at 0 when
// the music starts playing.
enum ClockMode { CLOCK_MODE_VIRTUAL = 0, CLOCK_MODE_REALTIME = 1 };
ClockMode clockMode(void);
void clockStart(void);  // the music starts: show time back to 0
int64_t clockNowSamples(void);
// Called by the music layer at each play-status poll, before it reads the
// position: advances the virtual clock by the busy-wait rule, lets the host
// handle its events, honours a stop request.
void clockOnPoll(void);
// Where the virtual clock's audio comes from: the music layer hands out the
// next `frames` frames of its output in order.
typedef void (*ClockAudioSource)(void* user, int16_t* out, int frames);
void clockSetAudioSource(ClockAudioSource source, void* user);
// Told when the clock turns to real time, so that the sound starts with it.
typedef void (*ClockModeListener)(void* user, ClockMode mode);
void clockSetModeListener(ClockModeListener listener, void* user);

// ---- Stopping ----
// Clean stop. Esc, the window's close button, SIGINT/SIGTERM and --max-seconds
// request it; the request is honoured at the next buffer swap, music poll or
// event pump, which every loop of the show reaches at least once per frame,
// so the show stops from any point, music waits included. Stopping runs the
// stop handlers newest first (the exporter finishes its file there, the audio
// device closes, the window goes, the terminal is restored) and then exits
// with the requested status.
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

// The size of the pictures the device hands over: 640x480 times its render
// scale. Every frame below (presented, shown, exported) is this size, RGB565
// in rows of its width. The player sets it before the show starts; 640x480
// until then.
void hostSetFrameSize(int width, int height);
int hostFrameWidth(void);
int hostFrameHeight(void);

// ---- Each host provides ----
// Shows a frame (hostFrameWidth x hostFrameHeight); nothing when there is no display.
void hostPresent(const uint16_t* frame);
// Handles pending input (Esc requests the stop). The clock calls it every few
// milliseconds of wall time, in every mode.
void hostPump(void);
// Waits about this long, handling input meanwhile where the host must.
void hostSleep(double seconds);

// The sound output: 48 kHz, stereo, signed 16-bit. The host pulls frames
// from `pull` whenever it needs more (on a thread of its own, or not), and
// tells how many frames have been heard since it opened, from the clock of
// what is really being played; that count never decreases.
typedef void (*HostSoundPull)(void* user, int16_t* out, int frames);
bool hostSoundOpen(HostSoundPull pull, void* user);  // false: no sound, run on the wall clock
void hostSoundClose(void);
int64_t hostSoundHeard(void);
void hostSoundLock(void);  // keeps the pull out while the caller reads what it writes
void hostSoundUnlock(void);

// Waits for one key after the closing text, then returns. Returns at once
// where nobody can press one (no terminal, a page run headless). The display
// is gone by the time the show asks for the key.
void hostKeyWait(void);
