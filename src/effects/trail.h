// Trails: tentacles that remember, frame by frame, the direction of a vector
// they follow, drawn as a ring of shaded bands or as white lines. They project
// with a fixed perspective of their own, from camera space.
#pragma once

#include <cstdint>

struct TrailPoint {
  float x, y, z;  // one segment: scale times the followed vector when it was newest
  float r, g, b;  // colour of the joint that ends this segment, fixed per index
};

struct Trail {
  TrailPoint* points;   // length + 1 points, point 0 the newest; owned by the trail
  const float* follow;  // x, y, z of the followed vector; owned by the caller
  const float* anchor;  // x, y, z of the trail's start in camera space; owned by the caller
  int32_t length;       // points less one
  int32_t scale;        // followed vector to segment
};

// A length below 1 is refused: the trail gets no history and draws nothing.
void trailInit(Trail* trail, int32_t length, int32_t scale, const float* follow, const float* anchor);
void trailFollow(Trail* trail);
// The ring of bands between trails[0..count-1], the last joined back to the
// first; steps joints per band edge, the anchor included, cut to what the two
// trails of a band hold.
void trailsDrawBand(const Trail* trails, int32_t count, int32_t steps);
void trailDrawLines(const Trail* trail);
void trailFree(Trail* trail);
