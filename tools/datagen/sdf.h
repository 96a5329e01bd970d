// Signed-distance shapes, blending and ray marching for the rendered pictures.
#pragma once

#include "datagen.h"

static inline float sdSphere(Vec3 p, float r) { return length(p) - r; }

static inline float sdEllipsoid(Vec3 p, Vec3 r) {
  float k0 = length(v3(p.x / r.x, p.y / r.y, p.z / r.z));
  float k1 = length(v3(p.x / (r.x * r.x), p.y / (r.y * r.y), p.z / (r.z * r.z)));
  return k1 > 0.0f ? k0 * (k0 - 1.0f) / k1 : -fminf(r.x, fminf(r.y, r.z));
}

static inline float sdRoundBox(Vec3 p, Vec3 half, float r) {
  Vec3 q = vabs(p) - half + v3(r);
  return length(vmax(q, 0.0f)) + fminf(fmaxf(q.x, fmaxf(q.y, q.z)), 0.0f) - r;
}

static inline float sdCapsule(Vec3 p, Vec3 a, Vec3 b, float r) {
  Vec3 pa = p - a, ba = b - a;
  float h = saturate(dot(pa, ba) / dot(ba, ba));
  return length(pa - ba * h) - r;
}

// Capsule whose radius runs from ra at a to rb at b.
static inline float sdCone(Vec3 p, Vec3 a, Vec3 b, float ra, float rb) {
  Vec3 pa = p - a, ba = b - a;
  float h = saturate(dot(pa, ba) / dot(ba, ba));
  return length(pa - ba * h) - mixf(ra, rb, h);
}

static inline float sdTorus(Vec3 p, float major, float minor) {
  float q = std::sqrt(p.x * p.x + p.z * p.z) - major;
  return std::sqrt(q * q + p.y * p.y) - minor;
}

// Cylinder along y, centred, half height h.
static inline float sdCylinder(Vec3 p, float r, float h) {
  float dx = std::sqrt(p.x * p.x + p.z * p.z) - r, dy = std::fabs(p.y) - h;
  return fminf(fmaxf(dx, dy), 0.0f) + length(v3(fmaxf(dx, 0.0f), fmaxf(dy, 0.0f), 0.0f));
}

static inline float sdOctahedron(Vec3 p, float s) {
  p = vabs(p);
  return (p.x + p.y + p.z - s) * 0.57735027f;
}

static inline float opSmoothUnion(float a, float b, float k) {
  float h = saturate(0.5f + 0.5f * (b - a) / k);
  return mixf(b, a, h) - k * h * (1.0f - h);
}

static inline float opSmoothSub(float d, float cut, float k) {
  float h = saturate(0.5f - 0.5f * (d + cut) / k);
  return mixf(d, -cut, h) + k * h * (1.0f - h);
}

// A scene: distance and the material id of the nearest surface.
struct Hit {
  float d;
  int mat;
};

typedef Hit (*SceneFn)(Vec3 p);

static inline Hit hitMin(Hit a, Hit b) { return a.d < b.d ? a : b; }

// Marches from o along unit d up to tmax; returns t or -1.
static inline float march(SceneFn scene, Vec3 o, Vec3 d, float tmax, int steps, int* mat) {
  float t = 0.0f;
  for (int i = 0; i < steps && t < tmax; ++i) {
    Hit h = scene(o + d * t);
    if (h.d < 0.0005f * (1.0f + t)) {
      *mat = h.mat;
      return t;
    }
    t += h.d * 0.8f;
  }
  return -1.0f;
}

static inline Vec3 sceneNormal(SceneFn scene, Vec3 p) {
  const float e = 0.0015f;
  float dx = scene(p + v3(e, 0, 0)).d - scene(p - v3(e, 0, 0)).d;
  float dy = scene(p + v3(0, e, 0)).d - scene(p - v3(0, e, 0)).d;
  float dz = scene(p + v3(0, 0, e)).d - scene(p - v3(0, 0, e)).d;
  return normalize(v3(dx, dy, dz));
}

static inline float softShadow(SceneFn scene, Vec3 o, Vec3 d, float tmax, float k) {
  float res = 1.0f, t = 0.02f;
  for (int i = 0; i < 48 && t < tmax; ++i) {
    float h = scene(o + d * t).d;
    if (h < 0.0005f) return 0.0f;
    res = fminf(res, k * h / t);
    t += clampf(h, 0.01f, 0.25f);
  }
  return saturate(res);
}

static inline float ambientOcclusion(SceneFn scene, Vec3 p, Vec3 n) {
  float occ = 0.0f, w = 1.0f;
  for (int i = 1; i <= 5; ++i) {
    float h = 0.04f * static_cast<float>(i);
    occ += (h - scene(p + n * h).d) * w;
    w *= 0.7f;
  }
  return saturate(1.0f - 2.5f * occ);
}

// Pinhole camera: pixel (x, y) of a w x h picture to a ray direction. Screen
// y grows downwards, world y upwards.
struct Camera {
  Vec3 eye, forward, right, up;
  float focal;  // in units of half the picture height
  int width, height;
};

static inline Camera cameraLookAt(Vec3 eye, Vec3 target, float focal, int width, int height) {
  Camera c;
  c.eye = eye;
  c.forward = normalize(target - eye);
  c.right = normalize(cross(v3(0.0f, 1.0f, 0.0f), c.forward));
  c.up = cross(c.forward, c.right);
  c.focal = focal;
  c.width = width;
  c.height = height;
  return c;
}

static inline Vec3 cameraRay(const Camera* c, float x, float y) {
  float half = 0.5f * static_cast<float>(c->height);
  float nx = (x - 0.5f * static_cast<float>(c->width)) / half;
  float ny = (y - half) / half;
  return normalize(c->forward * c->focal + c->right * nx - c->up * ny);
}
