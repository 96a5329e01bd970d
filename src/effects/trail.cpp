#include "trail.h"

#include <cstdlib>

#include "glide.h"
#include "mesh.h"

void trailInit(Trail* trail, int32_t length, int32_t scale, const float* follow, const float* anchor) {
  trail->follow = follow;
  trail->anchor = anchor;
  trail->scale = scale;
  // A history of one point has no colour ramp (0 / 0): refused.
  if (length < 1) {
    trail->points = nullptr;
    trail->length = 0;
    return;
  }
  trail->length = length;
  trail->points = (TrailPoint*)malloc(((size_t)length + 1) * sizeof(TrailPoint));
  float sx = (float)scale * follow[0];
  float sy = (float)scale * follow[1];
  float sz = (float)scale * follow[2];
  for (int32_t i = 0; i <= length; i++) {
    TrailPoint* p = &trail->points[i];
    p->x = sx;
    p->y = sy;
    p->z = sz;
    // Dim blue-grey at the anchor, fading to black at the far end.
    float f = (float)i / (float)length;
    p->r = 75.0f - f * 75.0f;
    p->g = 75.0f - f * 75.0f;
    p->b = 105.0f - f * 105.0f;
  }
}

void trailFollow(Trail* trail) {
  if (!trail->points) return;
  TrailPoint* p = trail->points;
  for (int32_t i = trail->length; i >= 1; i--) {
    p[i].x = p[i - 1].x;
    p[i].y = p[i - 1].y;
    p[i].z = p[i - 1].z;
  }
  p[0].x = (float)trail->scale * trail->follow[0];
  p[0].y = (float)trail->scale * trail->follow[1];
  p[0].z = (float)trail->scale * trail->follow[2];
}

// The trails' own perspective: the eye 800 units in front of camera space's
// origin, 500 pixels of focal length. Bands take 1 / (800 - z) as their depth;
// the lines get the same, so that no field reaches the device undefined.
static void trailProject(ScreenVertex* out, const float* p, float r, float g, float b) {
  float k = 500.0f / (p[2] + 800.0f);
  out->x = p[0] * k + 320.0f;
  out->y = p[1] * k + 240.0f;
  out->oow = 1.0f / (800.0f - p[2]);
  out->r = r;
  out->g = g;
  out->b = b;
  out->sow = out->tow = 0.0f;
  out->sow1 = out->tow1 = 0.0f;
}

static int32_t trailMin(int32_t a, int32_t b) { return a < b ? a : b; }

void trailsDrawBand(const Trail* trails, int32_t count, int32_t steps) {
  for (int32_t k = 0; k < count; k++) {
    const Trail* tk = &trails[k];
    const Trail* tm = &trails[k + 1 == count ? 0 : k + 1];
    // The last joint reads point steps - 1: hold steps to what both trails keep.
    int32_t n = steps;
    n = tk->points ? trailMin(n, tk->length + 1) : 0;
    n = tm->points ? trailMin(n, tm->length + 1) : 0;
    if (n <= 1) continue;

    ScreenVertex a, b, d, e;
    trailProject(&a, tk->anchor, 0, 0, 0);
    trailProject(&b, tm->anchor, 0, 0, 0);
    const TrailPoint* pk = tk->points;
    const TrailPoint* pm = tm->points;
    float jk[3] = {tk->anchor[0] + pk[0].x, tk->anchor[1] + pk[0].y, tk->anchor[2] + pk[0].z};
    float jm[3] = {tm->anchor[0] + pm[0].x, tm->anchor[1] + pm[0].y, tm->anchor[2] + pm[0].z};
    const TrailPoint* ck = &pk[0];
    const TrailPoint* cm = &pm[0];
    for (int32_t t = 1; t < n; t++) {
      trailProject(&d, jk, ck->r, ck->g, ck->b);
      trailProject(&e, jm, cm->r, cm->g, cm->b);
      // Each quad splits along the diagonal from the previous joint on the
      // second trail to the current joint on the first; the two halves wind
      // in opposite senses.
      grDrawTriangle(&a, &b, &d);
      grDrawTriangle(&e, &b, &d);
      a = d;
      b = e;
      jk[0] += pk[t].x;
      jk[1] += pk[t].y;
      jk[2] += pk[t].z;
      jm[0] += pm[t].x;
      jm[1] += pm[t].y;
      jm[2] += pm[t].z;
      ck = &pk[t];
      cm = &pm[t];
    }
  }
}

void trailDrawLines(const Trail* trail) {
  if (trail->length <= 0 || !trail->points) return;
  float p[3] = {trail->anchor[0], trail->anchor[1], trail->anchor[2]};
  ScreenVertex from, to;
  // Point 0 is not used: the polyline runs through points 1 to length.
  for (int32_t i = 0; i < trail->length; i++) {
    const TrailPoint* s = &trail->points[i + 1];
    float q[3] = {p[0] + s->x, p[1] + s->y, p[2] + s->z};
    trailProject(&from, p, 255.0f, 255.0f, 255.0f);
    trailProject(&to, q, 255.0f, 255.0f, 255.0f);
    grDrawLine(&from, &to);
    p[0] = q[0];
    p[1] = q[1];
    p[2] = q[2];
  }
}

void trailFree(Trail* trail) {
  if (trail->points) free(trail->points);
  trail->points = nullptr;
}
