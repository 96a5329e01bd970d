// The two pictures that show someone:
//   monster: a horned, glowing-eyed head in red smoke, behind the tumbling
//            flower of the fifth scene.
//   Robot:   a robot bust filling the whole screen; its antenna tip sits where
//            the seventh scene's fountain springs from (x 245, y 218), so the
//            sparks come out of the antenna.
#include <cmath>

#include "sdf.h"

namespace {

// ---------------------------------------------------------------- monster

// Horn: a chain of tapering capsules curving out, up and back.
float hornDistance(Vec3 p, float side) {
  float d = 1e9f;
  Vec3 prev = v3(0.55f * side, 0.55f, 0.05f);
  float r0 = 0.24f;
  for (int i = 1; i <= 7; ++i) {
    float s = static_cast<float>(i) / 7.0f;
    Vec3 cur = v3((0.55f + 1.25f * s - 0.35f * s * s) * side, 0.55f + 0.55f * s + 0.85f * s * s, 0.05f + 0.45f * s);
    float r1 = 0.24f * (1.0f - 0.9f * s);
    d = fminf(d, sdCone(p, prev, cur, r0, r1));
    prev = cur;
    r0 = r1;
  }
  return d;
}

const Vec3 kEyeL = {-0.36f, 0.16f, -0.78f};
const Vec3 kEyeR = {0.36f, 0.16f, -0.78f};

Hit monsterScene(Vec3 p) {
  // Skull, brow ridge, cheeks and the heavy jaw, blended into one head.
  float head = sdEllipsoid(p - v3(0.0f, 0.15f, 0.0f), v3(0.95f, 0.85f, 0.9f));
  head = opSmoothUnion(head, sdCapsule(p, v3(-0.6f, 0.34f, -0.66f), v3(0.6f, 0.34f, -0.66f), 0.16f), 0.15f);
  head = opSmoothUnion(head, sdEllipsoid(p - v3(0.0f, -0.42f, -0.45f), v3(0.78f, 0.45f, 0.6f)), 0.25f);
  head = opSmoothUnion(head, sdEllipsoid(p - v3(0.0f, 0.0f, -0.86f), v3(0.2f, 0.22f, 0.16f)), 0.12f);  // snout
  // Open mouth.
  float mouth = sdEllipsoid(p - v3(0.0f, -0.45f, -0.9f), v3(0.52f, 0.14f, 0.5f));
  head = opSmoothSub(head, mouth, 0.05f);
  // Eye sockets.
  head = opSmoothSub(head, sdSphere(p - kEyeL, 0.17f), 0.06f);
  head = opSmoothSub(head, sdSphere(p - kEyeR, 0.17f), 0.06f);
  // Wrinkled skin.
  head += 0.018f * fbm3(p * 7.0f, 3, 5);
  Hit h = {head, 0};
  // Teeth along the upper and lower lips.
  float teeth = 1e9f;
  for (int i = 0; i < 8; ++i) {
    float a = (static_cast<float>(i) - 3.5f) / 3.5f;
    float x = a * 0.42f, z = -0.93f + 0.28f * a * a;
    float len = 0.13f + 0.07f * (i == 1 || i == 6 ? 1.0f : 0.0f);
    teeth = fminf(teeth, sdCone(p, v3(x, -0.33f, z), v3(x, -0.33f - len, z - 0.01f), 0.035f, 0.004f));
    teeth = fminf(teeth, sdCone(p, v3(x * 0.9f, -0.58f, z + 0.04f), v3(x * 0.9f, -0.58f + len * 0.7f, z + 0.03f), 0.03f, 0.004f));
  }
  h = hitMin(h, Hit{teeth, 1});
  Hit eyes = {fminf(sdSphere(p - kEyeL - v3(0, 0, 0.02f), 0.12f), sdSphere(p - kEyeR - v3(0, 0, 0.02f), 0.12f)), 2};
  h = hitMin(h, eyes);
  Hit horns = {fminf(hornDistance(p, -1.0f), hornDistance(p, 1.0f)), 3};
  return hitMin(h, horns);
}

const Vec3 kMonsterKey = normalize(v3(-0.6f, 0.7f, -0.5f));
const Vec3 kMonsterRim = normalize(v3(0.7f, 0.3f, 0.8f));

Vec3 monsterBackground(float x, float y) {
  float u = x / 640.0f, v = y / 280.0f;
  float smoke = fbm2(u * 5.0f, v * 2.5f, 5, 61);
  float glow = std::exp(-((u - 0.5f) * (u - 0.5f) * 6.0f + (v - 0.45f) * (v - 0.45f) * 9.0f));
  Vec3 c = mix(v3(0.02f, 0.0f, 0.01f), v3(0.22f, 0.03f, 0.02f), glow);
  return c * (0.7f + 0.9f * saturate(smoke + 0.5f)) + v3(0.3f, 0.08f, 0.01f) * glow * glow * 0.5f;
}

struct MonsterView {
  Camera cam;
};

Vec3 monsterPixel(float x, float y, const void* user) {
  const MonsterView* m = static_cast<const MonsterView*>(user);
  Vec3 d = cameraRay(&m->cam, x, y);
  int mat = -1;
  float t = march(monsterScene, m->cam.eye, d, 12.0f, 140, &mat);
  if (t < 0.0f) return monsterBackground(x, y);
  Vec3 p = m->cam.eye + d * t;
  Vec3 n = sceneNormal(monsterScene, p);
  float ao = ambientOcclusion(monsterScene, p, n);
  float key = saturate(dot(n, kMonsterKey));
  float shadow = softShadow(monsterScene, p + n * 0.01f, kMonsterKey, 4.0f, 12.0f);
  float rim = std::pow(saturate(dot(n, kMonsterRim)), 2.0f) + std::pow(1.0f - saturate(-dot(n, d)), 4.0f) * 0.6f;
  float wrap = saturate((dot(n, kMonsterKey) + 0.4f) / 1.4f);
  Vec3 r = reflect(d, n);
  float spec = std::pow(saturate(dot(r, kMonsterKey)), 24.0f) * shadow;
  Vec3 col;
  switch (mat) {
    case 0: {  // scaly green-grey skin, darker in the folds
      float patch = fbm3(p * 3.0f, 4, 8);
      Vec3 skin = mix(v3(0.08f, 0.16f, 0.07f), v3(0.30f, 0.34f, 0.16f), saturate(patch + 0.5f));
      float scales = 0.85f + 0.15f * std::sin(p.x * 60.0f) * std::sin(p.y * 60.0f);
      col = skin * scales * (v3(1.2f, 0.95f, 0.7f) * key * shadow + v3(0.35f, 0.1f, 0.08f) * wrap * 0.5f) * ao +
            v3(0.9f, 0.3f, 0.6f) * rim * 0.35f * ao + v3(0.6f) * spec * 0.4f;
      // The eyes light their sockets.
      float nearEye = fminf(length(p - kEyeL), length(p - kEyeR));
      col += v3(1.0f, 0.6f, 0.1f) * std::exp(-nearEye * 9.0f) * 0.8f;
      break;
    }
    case 1:  // yellowed teeth
      col = v3(0.85f, 0.78f, 0.55f) * (0.25f + 0.9f * key * shadow) * ao + v3(spec * 0.8f);
      break;
    case 2: {  // glowing eyes with a slit pupil
      Vec3 c = p.x < 0.0f ? kEyeL : kEyeR;
      float slit = smoothstepf(0.012f, 0.025f, std::fabs(p.x - c.x));
      col = mix(v3(0.1f, 0.0f, 0.0f), v3(2.4f, 1.5f, 0.2f), slit) + v3(spec * 2.0f);
      break;
    }
    default: {  // horns: ringed bone, pale at the tips
      float rings = 0.8f + 0.2f * std::sin(p.y * 40.0f);
      Vec3 bone = mix(v3(0.25f, 0.2f, 0.15f), v3(0.85f, 0.8f, 0.7f), saturate(p.y - 0.7f));
      col = bone * rings * (0.15f + 1.1f * key * shadow) * ao + v3(0.9f, 0.3f, 0.6f) * rim * 0.3f + v3(spec * 0.6f);
      break;
    }
  }
  return col;
}

// ---------------------------------------------------------------- Robot

// The robot is built around its antenna tip: kTip is where the tip lands
// for the camera below (x 245, y 218 of the 640x480 picture).
const float kRobotFocal = 1.8f;
const float kRobotEyeZ = -7.0f;
const Vec3 kTip = {-75.0f / 240.0f * 7.0f / 1.8f, 22.0f / 240.0f * 7.0f / 1.8f, 0.0f};
const Vec3 kHead = {kTip.x, kTip.y - 1.75f, 0.0f};

Hit robotScene(Vec3 p) {
  Vec3 h = p - kHead;
  // Head: a rounded box with ears, a visor brow and a grille mouth.
  float head = sdRoundBox(h, v3(1.25f, 0.9f, 0.8f), 0.18f);
  float brow = sdRoundBox(h - v3(0.0f, 0.38f, -0.8f), v3(1.05f, 0.08f, 0.08f), 0.04f);
  head = fminf(head, brow);
  for (int i = 0; i < 2; ++i) {
    float s = i ? 1.0f : -1.0f;
    head = opSmoothSub(head, sdSphere(h - v3(0.5f * s, 0.02f, -0.92f), 0.3f), 0.03f);  // eye sockets
  }
  float grille = sdRoundBox(h - v3(0.0f, -0.5f, -0.8f), v3(0.6f, 0.14f, 0.06f), 0.03f);
  head = opSmoothSub(head, grille, 0.02f);
  Hit hit = {head, 0};
  // Grille bars.
  float bars = 1e9f;
  for (int i = 0; i < 7; ++i)
    bars = fminf(bars, sdRoundBox(h - v3(-0.51f + 0.17f * i, -0.5f, -0.74f), v3(0.035f, 0.13f, 0.04f), 0.01f));
  hit = hitMin(hit, Hit{bars, 1});
  // Ears: short cylinders along x with a bolt.
  Vec3 e = v3(std::fabs(h.x) - 1.38f, h.y, h.z);
  float ear = sdCylinder(v3(e.y, e.x, e.z), 0.32f, 0.12f) - 0.02f;
  ear = fminf(ear, sdCylinder(v3(e.y, e.x - 0.14f, e.z), 0.12f, 0.08f));
  hit = hitMin(hit, Hit{ear, 1});
  // Eyes: glowing lenses.
  float eyes = fminf(sdSphere(h - v3(-0.5f, 0.02f, -0.82f), 0.2f), sdSphere(h - v3(0.5f, 0.02f, -0.82f), 0.2f));
  hit = hitMin(hit, Hit{eyes, 2});
  // Antenna: a mast from the top of the head with a ball at the tip.
  float mast = sdCapsule(p, kHead + v3(0.0f, 0.95f, 0.0f), kTip - v3(0.0f, 0.1f, 0.0f), 0.045f);
  mast = fminf(mast, sdCylinder(p - kHead - v3(0.0f, 1.03f, 0.0f), 0.18f, 0.06f));
  hit = hitMin(hit, Hit{mast, 1});
  hit = hitMin(hit, Hit{sdSphere(p - kTip, 0.12f), 3});
  // Neck rings and the torso with a chest panel.
  Vec3 n = p - (kHead - v3(0.0f, 1.25f, 0.0f));
  float neck = sdCylinder(n, 0.42f + 0.05f * std::sin(n.y * 40.0f), 0.3f);
  hit = hitMin(hit, Hit{neck, 1});
  Vec3 t = p - (kHead - v3(0.0f, 3.0f, 0.2f));
  float torso = sdRoundBox(t, v3(2.3f, 1.5f, 1.0f), 0.35f);
  float panel = sdRoundBox(t - v3(0.0f, 0.3f, -1.0f), v3(1.1f, 0.65f, 0.06f), 0.05f);
  torso = opSmoothSub(torso, panel, 0.02f);
  hit = hitMin(hit, Hit{torso, 0});
  // Shoulders.
  float shoulders = fminf(sdSphere(t - v3(-2.35f, 0.95f, 0.0f), 0.7f), sdSphere(t - v3(2.35f, 0.95f, 0.0f), 0.7f));
  hit = hitMin(hit, Hit{shoulders, 4});
  // Chest lamps and a dial inside the panel.
  float lamps = 1e9f;
  for (int i = 0; i < 4; ++i) lamps = fminf(lamps, sdSphere(t - v3(-0.8f + 0.32f * i, 0.65f, -0.97f), 0.09f));
  hit = hitMin(hit, Hit{lamps, 5});
  float dial = sdCylinder(v3(t.x - 0.55f, t.z + 0.98f, t.y - 0.1f), 0.32f, 0.04f);
  hit = hitMin(hit, Hit{dial, 6});
  return hit;
}

const Vec3 kRobotKey = normalize(v3(-0.5f, 0.6f, -0.7f));

Vec3 robotSky(Vec3 d) {
  // The room: a deep blue workshop wall, brighter behind the robot.
  Vec3 c = mix(v3(0.02f, 0.03f, 0.08f), v3(0.12f, 0.22f, 0.45f), saturate(0.6f - d.y));
  return c + v3(0.9f, 0.6f, 0.3f) * std::pow(saturate(d.y), 3.0f) * 0.5f;
}

Vec3 robotBackground(float x, float y) {
  float u = (x - 245.0f) / 480.0f, v = (y - 260.0f) / 480.0f;
  float glow = std::exp(-(u * u + v * v) * 5.0f);
  Vec3 c = mix(v3(0.005f, 0.008f, 0.03f), v3(0.05f, 0.08f, 0.2f), glow);
  // Panels and light strips on the wall behind.
  float gx = std::fabs(std::fmod(x + 1000.0f, 80.0f) - 40.0f), gy = std::fabs(std::fmod(y + 1000.0f, 60.0f) - 30.0f);
  float lines = fmaxf(smoothstepf(38.5f, 40.0f, gx), smoothstepf(28.5f, 30.0f, gy));
  c = c * (1.0f - 0.35f * lines);
  float strip = std::exp(-std::pow((y - 120.0f) / 3.0f, 2.0f)) + std::exp(-std::pow((y - 330.0f) / 2.0f, 2.0f)) * 0.5f;
  c += v3(0.2f, 0.55f, 0.9f) * strip * 0.25f;
  // Stars through a round window on the right.
  float wx = x - 520.0f, wy = y - 150.0f;
  float wr = std::sqrt(wx * wx + wy * wy);
  if (wr < 90.0f) {
    Vec3 space = v3(0.0f, 0.0f, 0.02f);
    float s = noiseHash(static_cast<int>(x / 2.0f), static_cast<int>(y / 2.0f), 1, 7);
    if (s > 0.97f) space += v3(1.0f) * (s - 0.97f) * 30.0f;
    float planet = std::sqrt((wx + 20.0f) * (wx + 20.0f) + (wy - 30.0f) * (wy - 30.0f));
    if (planet < 38.0f) space = mix(v3(0.9f, 0.45f, 0.2f), v3(0.3f, 0.1f, 0.05f), saturate((wx + wy) / 60.0f + 0.5f));
    c = space;
  }
  float frame = std::fabs(wr - 93.0f);
  if (frame < 5.0f) c = v3(0.35f, 0.4f, 0.5f) * (1.0f - frame / 6.0f);
  return c;
}

Vec3 robotPixel(float x, float y, const void* user) {
  const Camera* cam = static_cast<const Camera*>(user);
  Vec3 d = cameraRay(cam, x, y);
  int mat = -1;
  float t = march(robotScene, cam->eye, d, 20.0f, 150, &mat);
  // The antenna's ball glows whether or not a ray hits it.
  float tipGlow = 0.0f;
  {
    Vec3 toTip = kTip - cam->eye;
    float along = dot(toTip, d);
    float miss = length(toTip - d * along);
    tipGlow = 0.05f / (miss * miss + 0.004f);
  }
  if (t < 0.0f) return robotBackground(x, y) + v3(1.0f, 0.9f, 0.5f) * tipGlow * 0.08f;
  Vec3 p = cam->eye + d * t;
  Vec3 n = sceneNormal(robotScene, p);
  float ao = ambientOcclusion(robotScene, p, n);
  float diff = saturate(dot(n, kRobotKey));
  float shadow = softShadow(robotScene, p + n * 0.01f, kRobotKey, 6.0f, 14.0f);
  Vec3 r = reflect(d, n);
  float spec = std::pow(saturate(dot(r, kRobotKey)), 60.0f) * shadow;
  float fres = std::pow(1.0f - saturate(-dot(d, n)), 4.0f);
  float rim = std::pow(1.0f - saturate(-dot(d, n)), 3.0f);
  Vec3 col;
  switch (mat) {
    case 0:    // painted steel, slightly worn
    case 4: {  // shoulders in the accent colour
      Vec3 paint = mat == 0 ? v3(0.55f, 0.60f, 0.68f) : v3(0.75f, 0.25f, 0.12f);
      paint = paint * (0.9f + 0.1f * fbm3(p * 6.0f, 3, 2));
      col = paint * (0.12f + 1.1f * diff * shadow) * ao + robotSky(r) * (0.25f + 0.6f * fres) * ao + v3(spec * 1.2f) +
            v3(0.2f, 0.45f, 0.9f) * rim * 0.35f;
      break;
    }
    case 1: {  // dark chrome parts
      col = v3(0.12f) * (0.2f + diff * shadow) * ao + robotSky(r) * 0.8f * ao + v3(spec * 1.5f);
      break;
    }
    case 2: {  // eyes: glowing cyan lenses
      float c = std::pow(saturate(-dot(d, n)), 3.0f);
      col = v3(0.1f, 0.8f, 1.0f) * (0.6f + 2.0f * c) + v3(spec * 2.0f);
      break;
    }
    case 3:  // the antenna ball
      col = v3(2.5f, 2.2f, 1.2f);
      break;
    case 5: {  // chest lamps, alternating colours
      int i = static_cast<int>(std::floor((p.x - kHead.x + 0.96f) / 0.32f));
      Vec3 lamp = (i & 1) ? v3(1.5f, 0.25f, 0.1f) : v3(0.3f, 1.5f, 0.3f);
      col = lamp + v3(spec);
      break;
    }
    default: {  // dial: pale face with a needle
      Vec3 c = p - (kHead - v3(0.0f, 3.0f, 0.2f)) - v3(0.55f, 0.1f, 0.0f);
      float needle = std::fabs(c.x * 0.8f - c.y * 0.6f) < 0.02f && c.x > -0.05f && c.x < 0.25f ? 1.0f : 0.0f;
      col = mix(v3(0.85f, 0.85f, 0.7f) * (0.3f + 0.8f * diff), v3(0.6f, 0.05f, 0.05f), needle);
      break;
    }
  }
  return col + v3(1.0f, 0.85f, 0.5f) * tipGlow * 0.03f * saturate(dot(n, normalize(kTip - p)));
}

}  // namespace

bool makeCreatures(const Output* out) {
  Picture pic;
  if (!pictureAlloc(&pic, 640, 280)) return false;
  MonsterView m;
  m.cam = cameraLookAt(v3(0.0f, -0.55f, -4.2f), v3(0.0f, 0.32f, 0.0f), 2.75f, 640, 280);
  pictureRender(&pic, monsterPixel, &m, 4);
  pictureToneMap(&pic, 1.3f);
  bool ok = pictureSavePcx(out, "monster", &pic, false);
  pictureFree(&pic);

  if (!pictureAlloc(&pic, 640, 480)) return false;
  // Looking straight down +z from z = -7, so that kTip lands on (245, 218).
  Camera cam = cameraLookAt(v3(0.0f, 0.0f, kRobotEyeZ), v3(0.0f, 0.0f, 0.0f), kRobotFocal, 640, 480);
  pictureRender(&pic, robotPixel, &cam, 4);
  pictureToneMap(&pic, 1.2f);
  ok = pictureSavePcx(out, "Robot", &pic, false) && ok;
  pictureFree(&pic);
  return ok;
}
