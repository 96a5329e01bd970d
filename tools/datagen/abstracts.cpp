// Two pictures that are looked at from their middle outwards:
//   Scene3Tzl: a spiral arm of the Mandelbrot set, shaded as embossed metal
//              and coloured by escape time; zoomed about its centre by a new
//              random amount every frame, so it is self-similar there.
//   Zephal:    a gem held in two golden rings above a mirror floor among
//              pillars, dived into about its centre.
#include <cmath>

#include "sdf.h"

namespace {

// ---------------------------------------------------------------- Scene3Tzl

struct Fractal {
  double cx, cy, halfHeight;
  int width, height;
};

Vec3 fractalPixel(float x, float y, const void* user) {
  const Fractal* f = static_cast<const Fractal*>(user);
  double cr = f->cx + (x - 0.5 * f->width) / (0.5 * f->height) * f->halfHeight;
  double ci = f->cy + (y - 0.5 * f->height) / (0.5 * f->height) * f->halfHeight;
  double zr = 0.0, zi = 0.0, dr = 0.0, di = 0.0;
  const int maxIter = 1200;
  int i = 0;
  double r2 = 0.0;
  for (; i < maxIter; ++i) {
    // Derivative for the distance estimate: dz = 2 z dz + 1.
    double ndr = 2.0 * (zr * dr - zi * di) + 1.0, ndi = 2.0 * (zr * di + zi * dr);
    dr = ndr;
    di = ndi;
    double nzr = zr * zr - zi * zi + cr;
    zi = 2.0 * zr * zi + ci;
    zr = nzr;
    r2 = zr * zr + zi * zi;
    if (r2 > 1e6) break;
  }
  if (i == maxIter) return v3(1.4f, 1.2f, 0.9f);
  double smooth = i + 1.0 - std::log2(std::log(r2) * 0.5);
  // Embossed light from the normal of the potential.
  double zlen2 = r2;
  double ur = (zr * dr + zi * di) / zlen2, ui = (zi * dr - zr * di) / zlen2;  // z / dz
  double ul = std::sqrt(ur * ur + ui * ui);
  ur /= ul;
  ui /= ul;
  float light = static_cast<float>(ur * -0.6 + ui * -0.8);
  float emboss = 0.55f + 0.45f * light;
  double dist = std::sqrt(r2 / (dr * dr + di * di)) * 0.5 * std::log(r2);
  float edge = saturate(static_cast<float>(dist / (f->halfHeight / f->height) * 0.08));
  float t = static_cast<float>(smooth * 0.045);
  // Cosine palette: deep blue through violet and gold to white.
  Vec3 col = v3(0.5f + 0.5f * std::cos(6.2832f * (t + 0.62f)), 0.5f + 0.5f * std::cos(6.2832f * (t * 1.05f + 0.42f)),
                0.5f + 0.5f * std::cos(6.2832f * (t * 1.1f + 0.18f)));
  col = col * col * 1.3f;
  col = col * (0.25f + 0.75f * emboss) + v3(1.0f, 0.9f, 0.7f) * std::pow(saturate(light), 12.0f) * 0.5f;
  // Filaments glow, open ground falls to a deep blue.
  float glow = (1.0f - edge) * (1.0f - edge);
  return col * (0.06f + 1.3f * glow) + v3(0.01f, 0.02f, 0.08f);
}

// ---------------------------------------------------------------- Zephal

const Vec3 kRingAxisA = normalize(v3(0.3f, 1.0f, 0.2f));

Vec3 alongAxis(Vec3 p, Vec3 axis) {
  // Frame with y along the axis.
  Vec3 t = normalize(cross(axis, v3(0.0f, 0.0f, 1.0f)));
  Vec3 b = cross(t, axis);
  return v3(dot(p, t), dot(p, axis), dot(p, b));
}

const Vec3 kGemPos = {0.0f, 1.25f, 0.0f};

Hit zephalScene(Vec3 p) {
  Hit floorHit = {p.y, 0};
  Vec3 g = p - kGemPos;
  // Gem: an octahedron stretched upright and turned.
  Vec3 gr = rotY(g, 0.4f);
  gr.y *= 0.62f;
  Hit gem = {sdOctahedron(gr, 0.42f) * 0.8f, 1};
  Hit ringA = {sdTorus(alongAxis(g, kRingAxisA), 0.78f, 0.045f), 2};
  Hit ringB = {sdTorus(alongAxis(g, normalize(v3(-0.9f, 0.3f, 0.35f))), 0.95f, 0.04f), 2};
  // Pillars on an arc behind and beside the gem, none between it and the camera.
  float pillar = 1e9f;
  for (int i = 0; i < 9; ++i) {
    float a = -0.12f * kPi + 1.24f * kPi * static_cast<float>(i) / 8.0f;
    Vec3 q = p - v3(std::cos(a) * 4.2f, 0.0f, 2.0f + std::sin(a) * 4.2f);
    if (q.x * q.x + q.z * q.z > 1.0f) {
      pillar = fminf(pillar, std::sqrt(q.x * q.x + q.z * q.z) - 0.4f);
      continue;
    }
    float fluting = 0.012f * std::sin(std::atan2(q.z, q.x) * 12.0f);
    float one = sdCylinder(q - v3(0.0f, 1.6f, 0.0f), 0.22f + fluting, 1.6f);
    one = fminf(one, sdRoundBox(q - v3(0.0f, 3.25f, 0.0f), v3(0.32f, 0.08f, 0.32f), 0.02f));
    one = fminf(one, sdRoundBox(q - v3(0.0f, 0.06f, 0.0f), v3(0.32f, 0.06f, 0.32f), 0.02f));
    pillar = fminf(pillar, one);
  }
  Hit pillars = {pillar, 3};
  // A low plinth under the gem.
  Hit plinth = {sdCylinder(p - v3(0.0f, 0.12f, 0.0f), 0.55f, 0.12f) - 0.02f, 4};
  return hitMin(hitMin(hitMin(floorHit, gem), hitMin(ringA, ringB)), hitMin(pillars, plinth));
}

Vec3 zephalSky(Vec3 d) {
  Vec3 c = mix(v3(0.36f, 0.13f, 0.14f), v3(0.0f, 0.01f, 0.05f), saturate(d.y * 3.0f + 0.05f));
  float glow = std::pow(saturate(dot(d, normalize(v3(0.0f, 0.2f, 1.0f)))), 20.0f);
  return c + v3(0.8f, 0.4f, 0.6f) * glow * 0.45f;
}

const Vec3 kZephalLight = normalize(v3(-0.5f, 0.8f, -0.4f));

Vec3 zephalShade(Vec3 o, Vec3 d, int depth) {
  int mat = -1;
  float t = march(zephalScene, o, d, 30.0f, 160, &mat);
  if (t < 0.0f) return zephalSky(d);
  Vec3 p = o + d * t;
  Vec3 n = sceneNormal(zephalScene, p);
  float shadow = softShadow(zephalScene, p + n * 0.01f, kZephalLight, 8.0f, 10.0f);
  float diff = saturate(dot(n, kZephalLight));
  float ao = ambientOcclusion(zephalScene, p, n);
  Vec3 r = reflect(d, n);
  float spec = std::pow(saturate(dot(r, kZephalLight)), 40.0f) * shadow;
  float fres = std::pow(1.0f - saturate(-dot(d, n)), 5.0f);
  Vec3 refl = depth < 1 ? zephalShade(p + n * 0.01f, r, depth + 1) : zephalSky(r);
  Vec3 col;
  float fog = 1.0f - std::exp(-t * 0.05f);
  switch (mat) {
    case 0: {  // polished dark marble floor with veins
      float vein = std::fabs(fbm2(p.x * 1.3f, p.z * 1.3f, 5, 41));
      Vec3 base = mix(v3(0.04f, 0.05f, 0.09f), v3(0.25f, 0.22f, 0.3f), smoothstepf(0.02f, 0.0f, vein) * 0.6f);
      float tile = (static_cast<int>(std::floor(p.x * 0.8f) + std::floor(p.z * 0.8f)) & 1) ? 1.0f : 0.8f;
      col = base * tile * (0.3f + diff * shadow) * ao + refl * (0.25f + 0.5f * fres);
      break;
    }
    case 1: {  // the gem: cyan glass lit from inside
      float inner = std::pow(saturate(-dot(d, n)), 2.0f);
      col = v3(0.1f, 0.8f, 1.0f) * (0.5f + 1.6f * inner) + refl * (0.3f + 0.7f * fres) + v3(spec * 2.0f);
      break;
    }
    case 2: {  // gold rings
      Vec3 gold = v3(1.0f, 0.72f, 0.3f);
      col = gold * (refl * 0.8f + v3(0.15f) * diff * shadow) + v3(1.0f, 0.9f, 0.6f) * spec * 1.5f;
      break;
    }
    case 3: {  // pale stone pillars
      Vec3 stone = v3(0.75f, 0.7f, 0.78f) * (0.85f + 0.15f * fbm3(p * 4.0f, 3, 12));
      col = stone * (0.15f + 0.9f * diff * shadow) * ao + zephalSky(n) * 0.15f * ao;
      break;
    }
    default: {  // plinth: dark bronze
      col = v3(0.35f, 0.22f, 0.15f) * (0.2f + diff * shadow) * ao + refl * 0.3f + v3(spec);
      break;
    }
  }
  // Light thrown by the gem onto what is near it.
  float gemGlow = 0.35f / (1.0f + 6.0f * dot(p - kGemPos, p - kGemPos));
  if (mat != 1) col += v3(0.1f, 0.6f, 0.8f) * gemGlow * ao;
  return mix(col, zephalSky(d) * 0.7f, fog);
}

struct ZephalView {
  Camera cam;
};

Vec3 zephalPixel(float x, float y, const void* user) {
  const ZephalView* z = static_cast<const ZephalView*>(user);
  Vec3 d = cameraRay(&z->cam, x, y);
  Vec3 c = zephalShade(z->cam.eye, d, 0);
  // Halo around the gem.
  Vec3 toGem = normalize(kGemPos - z->cam.eye);
  float a = saturate(dot(d, toGem));
  return c + v3(0.2f, 0.7f, 1.0f) * std::pow(a, 900.0f) * 0.5f;
}

}  // namespace

bool makeAbstracts(const Output* out) {
  Picture pic;
  if (!pictureAlloc(&pic, 640, 280)) return false;
  // A spiral in the valley between the main cardioid and the period-2 bulb.
  Fractal f = {-0.7433119, 0.1312653, 0.0011, 640, 280};
  pictureRender(&pic, fractalPixel, &f, 4);
  pictureToneMap(&pic, 1.4f);
  bool ok = pictureSavePcx(out, "Scene3Tzl", &pic, false);

  ZephalView z;
  z.cam = cameraLookAt(v3(0.0f, 1.55f, -4.2f), kGemPos, 1.7f, 640, 280);
  pictureRender(&pic, zephalPixel, &z, 4);
  pictureToneMap(&pic, 0.95f);
  ok = pictureSavePcx(out, "Zephal", &pic, false) && ok;
  pictureFree(&pic);
  return ok;
}
