// Small 3-vector arithmetic for the generator's renderers and mesh builders.
#pragma once

#include <cmath>

// The helpers below brace-initialise this aggregate in x, y, z order, so reordering the fields
// would silently change their results.
struct Vec3 {
  float x, y, z;
};

static inline Vec3 v3(float x, float y, float z) { return Vec3{x, y, z}; }
static inline Vec3 v3(float s) { return Vec3{s, s, s}; }
static inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
static inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
static inline Vec3 operator-(Vec3 a) { return {-a.x, -a.y, -a.z}; }
// Multiplies component by component; use dot or cross for the vector products.
static inline Vec3 operator*(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
static inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
static inline Vec3 operator*(float s, Vec3 a) { return {a.x * s, a.y * s, a.z * s}; }
static inline Vec3 operator/(Vec3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
static inline Vec3& operator+=(Vec3& a, Vec3 b) {
  a = a + b;
  return a;
}
static inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Argument order sets the sign: x cross y gives +z, and swapping them gives -z.
static inline Vec3 cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
static inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }
// A zero vector comes back unchanged instead of dividing by zero, so callers can't assume a
// unit-length result.
static inline Vec3 normalize(Vec3 a) {
  float l = length(a);
  return l > 0.0f ? a / l : a;
}
static inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
static inline float saturate(float v) { return clampf(v, 0.0f, 1.0f); }
// t is not clamped, so values outside 0..1 extrapolate: mixf(2, 4, 1.5) gives 5.
static inline float mixf(float a, float b, float t) { return a + (b - a) * t; }
static inline Vec3 mix(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
// The edges must differ, but may descend: with e0 = 1, e1 = 0 and x = 0.25, t is 0.75 and the
// result 0.84375.
static inline float smoothstepf(float e0, float e1, float x) {
  float t = saturate((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
// n must be unit length, and i points along the direction of travel: (1, -1, 0) off (0, 1, 0)
// gives (1, 1, 0).
static inline Vec3 reflect(Vec3 i, Vec3 n) { return i - n * (2.0f * dot(i, n)); }
static inline Vec3 vabs(Vec3 a) { return {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }
static inline Vec3 vmax(Vec3 a, float s) { return {std::fmax(a.x, s), std::fmax(a.y, s), std::fmax(a.z, s)}; }
static inline Vec3 vexp(Vec3 a) { return {std::exp(a.x), std::exp(a.y), std::exp(a.z)}; }

// Rotations about the axes, angle in radians.
static inline Vec3 rotX(Vec3 p, float a) {
  float c = std::cos(a), s = std::sin(a);
  return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}
// The minus sits on the z row, unlike in rotX and rotZ, to stay right-handed: a positive quarter
// turn takes +z to +x.
static inline Vec3 rotY(Vec3 p, float a) {
  float c = std::cos(a), s = std::sin(a);
  return {p.x * c + p.z * s, p.y, -p.x * s + p.z * c};
}
static inline Vec3 rotZ(Vec3 p, float a) {
  float c = std::cos(a), s = std::sin(a);
  return {p.x * c - p.y * s, p.x * s + p.y * c, p.z};
}

static const float kPi = 3.14159265358979f;
