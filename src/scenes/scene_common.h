// What the scene files share: the music poll, the locked-frame-buffer copy,
// the environment projection of scenes 5 and 6, and the small schedules
// (drift, turning angles, zoom) kept as functions so they can be checked
// frame by frame without running a scene.
#pragma once

#include <cstdint>

#include "glide.h"
#include "mesh.h"
#include "midas.h"
#include "show.h"
#include "texture.h"
#include "host.h"
#include "trig.h"
// 2D layer and sprite effects
#include "filter.h"
#include "fountain.h"
#include "image.h"
#include "lfb.h"
#include "presets.h"
#include "scroll.h"
#include "sprite.h"
#include "swarm.h"
#include "trail.h"

// Reads the music position into gMusicStatus.
void scenePoll(void);

// Locks the back buffer for writing through the pixel pipeline, copies a
// w x h picture to (x, y) and unlocks.
void sceneBlit(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t* pixels);


// Sphere-map projection: flat projection of each camera-space vertex, with
// texture coordinates 0..254 taken from the x and y of its turned normal.
void sceneEnvProject(Mesh* mesh);

// Every face, in order, through the screen clipper; nothing is culled.
void sceneDrawFaces(Mesh* mesh);

// Flower drift: returns the distance to move now and leaves the next one in
// *step (0.9 of it, truncated). 50, 45, 40, ... 1, then 0 for ever.
int32_t flowerDriftStep(int32_t* step);

// The three turning steps age by one: oldest <- middle, middle <- newest,
// newest <- a random turn of -5..+4 degrees, as 355..359 or 0..4.
void sceneTurnShift(float angles[3]);

// Scene 5: counts a frame down; at zero shifts the angles and draws a new
// countdown of 15..34 frames. True when the angles changed.
bool backdropAngleStep(float angles[3], int32_t* countdown);

// Scene 6: one zoom step. Returns true and the move in *move when the camera
// is to move this frame; false once the countdown has run out.
bool ballZoomStep(int32_t* countdown, float* speed, int32_t* move);

// Scene 3: the translucency used by this frame (frame counted from 0), and
// the value carried into the next one.
int32_t starTranslucencyStep(float* translucency, int32_t frame);

// Scene 3: the turn step flips between 4 and 357 degrees every 26 frames.
void starMirrorStep(float* turnStep, int32_t* counter);

// Scene 8: the second picture's fade; returns the level to set this frame,
// or -1 once the fade has reached its top and nothing is set.
int32_t finaleFadeStep(float* fade);

// Scene 2's greeting text, 616 capitals and spaces.
extern const char gGreeting[];
