// Orvendel, the world of the show's closing pictures: ray-marched fractal
// mountains under a dusk sky with a ringed planet, a lake in the valley.
//   Orvendel2: the wide view that closes the first scene.
//   Orvendel:  the last picture, dived into until a few pixels fill the
//              view, so its centre holds the setting sun over the lake.
#include <cmath>

#include "sdf.h"

namespace {

// Height of the lake's surface. Rays that go down are cut off here, so ground lower than this is
// never drawn and low terrain reads as water.
const float kWater = -0.05f;

// Ridged fractal terrain, heights roughly -0.3..2.
float terrainHeight(float x, float z, int octaves) {
  // Each octave peaks where its noise crosses zero, which gives sharp ridges, and it only ever
  // adds height. A call with fewer octaves therefore returns ground that is never higher than a
  // call with more; the sun shadow in shadeLand relies on this.
  float h = 0.0f, amp = 1.0f, freq = 0.22f;
  for (int i = 0; i < octaves; ++i) {
    float n = 1.0f - std::fabs(noise2(x * freq, z * freq, 11 + i));
    h += amp * n * n;
    amp *= 0.47f;
    freq *= 2.05f;
  }
  return h * 1.25f - 0.85f;
}

struct Land {
  Camera cam;
  Vec3 sunDir;
  Vec3 planetPos;
  float planetRadius;
  float valleyWidth;  // flattens a valley along the view for the lake
  // When false, the four tower fields below may stay unset, since towerHit returns before reading
  // them.
  bool tower;         // a spire on the lake, standing against the sun
  float towerX, towerZ, towerRadius, towerTop;
};

// Ray against the spire, an upright cylinder from the water to towerTop.
float towerHit(const Land* L, Vec3 o, Vec3 d) {
  // Solves a*t^2 + 2*b*t + c = 0 in plan view and takes the nearer root only. A vertical ray has a
  // = 0 and is turned away before the division. The top has no cap, so a ray that enters through
  // it misses. -1 means no hit.
  if (!L->tower) return -1.0f;
  float ox = o.x - L->towerX, oz = o.z - L->towerZ;
  float a = d.x * d.x + d.z * d.z, b = ox * d.x + oz * d.z, c = ox * ox + oz * oz - L->towerRadius * L->towerRadius;
  float disc = b * b - a * c;
  if (a <= 0.0f || disc < 0.0f) return -1.0f;
  float t = (-b - std::sqrt(disc)) / a;
  float y = o.y + d.y * t;
  return t > 0.0f && y > kWater && y < L->towerTop ? t : -1.0f;
}

float landHeight(const Land* L, float x, float z, int octaves) {
  float h = terrainHeight(x, z, octaves);
  // A valley along the camera's view keeps the lake and the sun in sight.
  float dx = x - L->cam.eye.x;
  float valley = smoothstepf(0.0f, L->valleyWidth, std::fabs(dx));
  // On the valley's axis only a quarter of the terrain's height is left: h = 0.85 gives -0.35 *
  // 0.75 + 0.85 * 0.25 = -0.05, just the water level, so lower ground there is under the lake.
  // From valleyWidth outwards the terrain is unchanged.
  return mixf(-0.35f, h, 0.25f + 0.75f * valley);
}

// Expects a unit d. Colours may go well above 1, as the sun's disc does; pictureToneMap brings
// them into range later.
Vec3 skyColour(const Land* L, Vec3 d, bool withPlanet) {
  float up = d.y;
  Vec3 zenith = v3(0.05f, 0.03f, 0.16f), mid = v3(0.35f, 0.12f, 0.38f), horizon = v3(1.25f, 0.55f, 0.28f);
  Vec3 c = up > 0.0f ? mix(mix(horizon, mid, saturate(up * 4.0f)), zenith, saturate(up * 1.6f - 0.1f)) : horizon;
  float s = saturate(dot(d, L->sunDir));
  c += v3(1.6f, 0.9f, 0.45f) * std::pow(s, 24.0f) * 0.9f + v3(1.0f, 0.45f, 0.2f) * std::pow(s, 4.0f) * 0.35f;
  c += v3(8.0f, 6.5f, 4.5f) * smoothstepf(0.9993f, 0.9996f, s);  // the sun's disc
  // Stars in the upper sky.
  if (up > 0.12f) {
    // The sky is cut into cells by compass angle and height. A cell holds a star only if its hash
    // passes 0.985, and the star's peak grows from 0 at that threshold to 0.015 * 90 = 1.35 at a
    // hash of 1.
    float u = std::atan2(d.x, d.z) * 300.0f, v = up * 300.0f;
    int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
    float hsh = noiseHash(iu, iv, 3, 5);
    if (hsh > 0.985f) {
      float fu = u - std::floor(u) - 0.5f, fv = v - std::floor(v) - 0.5f;
      float b = std::exp(-(fu * fu + fv * fv) * 30.0f) * (hsh - 0.985f) * 90.0f;
      c += v3(0.9f, 0.9f, 1.0f) * b * saturate((up - 0.12f) * 5.0f);
    }
  }
  // Faint high cloud bands.
  if (up > 0.0f) {
    // Dividing by the height lays the noise on a flat ceiling, so the bands crowd together towards
    // the horizon; the 0.1 keeps the division finite there. The bands fade out at up = 0.5.
    float cl = fbm2(d.x / (up + 0.1f) * 1.5f, d.z / (up + 0.1f) * 1.5f + 3.0f, 4, 21);
    c = mix(c, c * 1.35f + v3(0.1f, 0.04f, 0.06f), saturate(cl * 1.5f) * saturate(1.0f - up * 2.0f));
  }
  if (withPlanet) {
    // Ringed planet: the ball, then its ring plane.
    Vec3 oc = L->cam.eye - L->planetPos;
    // The quadratic leaves out its leading factor because d has length 1. The ray starts at the
    // camera even for directions reflected by the lake.
    float b = dot(oc, d), c2 = dot(oc, oc) - L->planetRadius * L->planetRadius;
    float disc = b * b - c2;
    float tPlanet = disc > 0.0f ? -b - std::sqrt(disc) : -1.0f;
    Vec3 ringN = normalize(v3(0.25f, 1.0f, -0.35f));
    float tRing = -dot(oc, ringN) / dot(d, ringN);
    Vec3 planetCol = v3(0.0f);
    bool planet = tPlanet > 0.0f;
    if (planet) {
      Vec3 p = L->cam.eye + d * tPlanet;
      Vec3 n = normalize(p - L->planetPos);
      float lit = saturate(dot(n, normalize(v3(-0.8f, 0.35f, -0.5f))) * 0.9f + 0.06f);
      float bands = 0.5f + 0.5f * std::sin(dot(p - L->planetPos, ringN) / L->planetRadius * 14.0f +
                                           2.0f * fbm3(p / L->planetRadius * 3.0f, 3, 9));
      Vec3 base = mix(v3(0.55f, 0.35f, 0.55f), v3(0.95f, 0.75f, 0.55f), bands);
      float rim = std::pow(1.0f - saturate(-dot(n, d)), 3.0f);
      planetCol = base * lit + v3(0.5f, 0.3f, 0.6f) * rim * 0.6f;
    }
    // The ring counts only where it passes before the ball or where the ball is missed. Where it
    // is drawn, the ball's colour is already blended in, so planet is cleared to keep the last
    // line from painting over it.
    if (tRing > 0.0f && (!planet || tRing < tPlanet)) {
      Vec3 p = L->cam.eye + d * tRing;
      float r = length(p - L->planetPos) / L->planetRadius;
      if (r > 1.35f && r < 2.3f) {
        float ringBands = 0.55f + 0.45f * std::sin(r * 40.0f) * std::sin(r * 13.0f + 1.0f);
        float a = ringBands * smoothstepf(1.35f, 1.45f, r) * (1.0f - smoothstepf(2.15f, 2.3f, r)) * 0.8f;
        Vec3 ringCol = v3(1.0f, 0.85f, 0.7f) * 0.9f;
        Vec3 behind = planet ? planetCol : c;
        c = mix(behind, ringCol, a);
        planet = false;
      }
    }
    if (planet) c = planetCol;
  }
  return c;
}

Vec3 shadeLand(const Land* L, Vec3 o, Vec3 d, int depth) {
  float t = 0.05f, tmax = 60.0f;
  bool hitGround = false;
  // A level or rising ray never meets the lake; the huge value lets the comparisons below work
  // without a special case.
  float waterT = d.y < 0.0f ? (kWater - o.y) / d.y : 1e9f;
  for (int i = 0; i < 220 && t < tmax && t < waterT; ++i) {
    Vec3 p = o + d * t;
    float h = landHeight(L, p.x, p.z, 6);
    float gap = p.y - h;
    // The tolerance grows with distance, 0.02 units at t = 10, as far detail is smaller on screen.
    // The step takes only part of the gap because the height above the ground overstates the
    // distance to a steep slope.
    if (gap < 0.002f * t) {
      hitGround = true;
      break;
    }
    t += fmaxf(gap * 0.55f, 0.004f * t);
  }
  // Fog takes the sky's colour just above the horizon in the ray's own compass direction, so
  // distant land melts into the glow behind it.
  Vec3 fogCol = skyColour(L, normalize(v3(d.x, 0.02f, d.z)), false);
  float tt = towerHit(L, o, d);
  if (tt > 0.0f && (!hitGround || tt < t) && tt < waterT) {
    // Dark stone against the light, its edges lit by the sun behind it, and
    // a beacon near the top.
    Vec3 p = o + d * tt;
    Vec3 n = normalize(v3(p.x - L->towerX, 0.0f, p.z - L->towerZ));
    float rim = std::pow(1.0f - std::fabs(dot(n, d)), 4.0f);
    float rings = 0.85f + 0.15f * std::sin(p.y * 90.0f);
    Vec3 col = v3(0.03f, 0.02f, 0.05f) * rings + v3(1.6f, 0.8f, 0.4f) * rim * 1.2f;
    float beacon = std::exp(-std::pow((p.y - (L->towerTop - 0.03f)) / 0.012f, 2.0f));
    col += v3(2.0f, 0.3f, 0.2f) * beacon;
    // At the 9 units where the spire stands this gives about 0.47, so only some 12 percent of haze
    // is mixed in and it stays dark against the sun.
    float fog = 1.0f - std::exp(-tt * 0.07f);
    return mix(col, v3(0.9f, 0.45f, 0.3f), fog * 0.25f);
  }
  if (hitGround) {
    Vec3 p = o + d * t;
    // The normal uses nine octaves where the march used six, which adds fine relief to the shading
    // alone. The sampling distance widens with t to keep far slopes from turning noisy.
    float e = 0.004f * (1.0f + t * 0.3f);
    float hx = landHeight(L, p.x + e, p.z, 9) - landHeight(L, p.x - e, p.z, 9);
    float hz = landHeight(L, p.x, p.z + e, 9) - landHeight(L, p.x, p.z - e, 9);
    Vec3 n = normalize(v3(-hx, 2.0f * e, -hz));
    float slope = n.y;
    Vec3 rock = mix(v3(0.22f, 0.10f, 0.12f), v3(0.45f, 0.25f, 0.22f), 0.5f + 0.5f * fbm2(p.x * 3.0f, p.z * 3.0f, 3, 4));
    Vec3 moss = v3(0.10f, 0.22f, 0.20f);
    Vec3 frost = v3(0.85f, 0.80f, 0.95f);
    Vec3 albedo = mix(rock, moss, smoothstepf(0.75f, 0.9f, slope) * (1.0f - smoothstepf(0.6f, 1.2f, p.y)));
    albedo = mix(albedo, frost, smoothstepf(0.8f, 0.95f, slope) * smoothstepf(0.9f, 1.3f, p.y));
    // Sun shadow by a short march towards the sun.
    float shadow = 1.0f;
    float st = 0.02f;
    for (int i = 0; i < 40; ++i) {
      Vec3 q = p + L->sunDir * st;
      float g = q.y - landHeight(L, q.x, q.z, 4);
      if (g < 0.0f) {
        shadow = 0.0f;
        break;
      }
      // The smallest ratio of clearance to distance gives a soft edge: darkening starts when the
      // ray clears the ground by less than an eighth of the way travelled.
      shadow = fminf(shadow, 8.0f * g / st);
      st += fmaxf(g * 0.5f, 0.03f);
    }
    float diff = saturate(dot(n, L->sunDir)) * saturate(shadow);
    Vec3 col = albedo * (v3(1.5f, 0.85f, 0.5f) * diff * 1.6f + v3(0.25f, 0.18f, 0.4f) * (0.5f + 0.5f * n.y));
    float fog = 1.0f - std::exp(-t * 0.035f);
    return mix(col, fogCol, fog);
  }
  if (waterT < tmax && d.y < 0.0f) {
    Vec3 p = o + d * waterT;
    // Ripples bend the reflection a little.
    float rx = fbm2(p.x * 6.0f, p.z * 2.0f, 3, 31) * 0.04f, rz = fbm2(p.x * 6.0f + 5.0f, p.z * 2.0f, 3, 32) * 0.04f;
    Vec3 n = normalize(v3(rx, 1.0f, rz));
    Vec3 r = reflect(d, n);
    // A reflected ray starts slightly above the water so that it doesn't meet the same surface at
    // once. If it reaches water again it gets black, which ends the recursion after one bounce.
    Vec3 refl = depth > 0 ? v3(0.0f) : shadeLand(L, p + v3(0.0f, 0.01f, 0.0f), r, depth + 1);
    float fresnel = 0.25f + 0.75f * std::pow(1.0f - saturate(-d.y), 5.0f);
    // The reflection's share runs from 0.31 looking straight down to 0.95 at a grazing angle.
    Vec3 col = mix(v3(0.02f, 0.04f, 0.08f), refl, fresnel * 0.85f + 0.1f);
    float fog = 1.0f - std::exp(-waterT * 0.07f);
    return mix(col, fogCol, fog * 0.8f);
  }
  return skyColour(L, d, true);
}

// Called from several threads at once with the same Land, so it must only read it.
Vec3 landPixel(float x, float y, const void* user) {
  const Land* L = static_cast<const Land*>(user);
  return shadeLand(L, L->cam.eye, cameraRay(&L->cam, x, y), 0);
}

bool renderLand(const Output* out, const char* name, Land* L, float exposure) {
  Picture pic;
  if (!pictureAlloc(&pic, L->cam.width, L->cam.height)) return false;
  pictureRender(&pic, landPixel, L, 4);
  pictureToneMap(&pic, exposure);
  bool ok = pictureSavePcx(out, name, &pic, false);
  pictureFree(&pic);
  return ok;
}

}  // namespace

bool makeLandscapes(const Output* out) {
  Land wide;
  Vec3 eye = v3(0.3f, 0.0f, 0.0f);
  eye.y = terrainHeight(eye.x, eye.z, 7) + 0.55f;
  // shadeLand needs the eye above the water, or the distance to the lake would come out negative.
  if (eye.y < kWater + 0.4f) eye.y = kWater + 0.4f;
  wide.cam = cameraLookAt(eye, eye + v3(0.15f, 0.02f, 1.0f), 1.25f, 640, 280);
  wide.sunDir = normalize(v3(-0.35f, 0.09f, 1.0f));
  wide.planetPos = eye + normalize(v3(0.55f, 0.3f, 1.0f)) * 400.0f;
  wide.planetRadius = 48.0f;
  wide.valleyWidth = 1.2f;
  wide.tower = false;
  bool ok = renderLand(out, "Orvendel2", &wide, 1.0f);

  Land dive;
  Vec3 eye2 = v3(-3.0f, 0.0f, -6.0f);
  eye2.y = kWater + 0.35f;
  Vec3 sun = normalize(v3(0.0f, 0.045f, 1.0f));
  dive.cam = cameraLookAt(eye2, eye2 + sun, 1.6f, 640, 280);
  dive.sunDir = sun;  // the sun sits in the middle of the picture
  dive.planetPos = eye2 + normalize(v3(-0.5f, 0.28f, 1.0f)) * 400.0f;
  dive.planetRadius = 30.0f;
  dive.valleyWidth = 1.6f;
  dive.tower = true;
  // The spire stands 9 units away along the sun's compass direction, hence the division by the
  // horizontal length.
  dive.towerX = eye2.x + sun.x / std::sqrt(sun.x * sun.x + sun.z * sun.z) * 9.0f;
  dive.towerZ = eye2.z + sun.z / std::sqrt(sun.x * sun.x + sun.z * sun.z) * 9.0f;
  dive.towerRadius = 0.1f;
  // The line of sight to the sun is at about 0.30 + 0.40 = 0.70 there, so the top ends 0.02 above
  // the picture's centre and the spire cuts into the sun's disc.
  dive.towerTop = eye2.y + sun.y * 9.0f + 0.02f;
  // The call comes before ok, so this picture is made even if the first one failed.
  ok = renderLand(out, "Orvendel", &dive, 1.0f) && ok;
  return ok;
}
