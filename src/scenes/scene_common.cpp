/*
 * Refreshes the music status the scenes' loops wait on, draws pictures and environment-mapped
 * meshes, and steps the animations. sceneEnvProject must run after the camera transform and before
 * sceneDrawFaces, which reads the screen vertices it fills. The step functions keep their progress
 * in the caller's variables and advance once per call, so their pace follows the frame rate.
 */
#include "scene_common.h"

#include <cstdlib>

void scenePoll(void) { MIDASgetPlayStatus(gPlayHandle, &gMusicStatus); }

void sceneBlit(int32_t x, int32_t y, int32_t w, int32_t h, uint16_t* pixels) {
  GrLfbInfo_t info;
  info.size = sizeof(info);
  // FXTRUE sends the pixels through the pixel pipeline, so chroma key and blending apply to them.
  grLfbLock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER, GR_LFBWRITEMODE_565, GR_ORIGIN_UPPER_LEFT, FXTRUE, &info);
  lfbBlit((uint16_t)x, (uint16_t)y, w, h, pixels, info.lfbPtr);
  grLfbUnlock(GR_LFB_WRITE_ONLY, GR_BUFFER_BACKBUFFER);
}

void sceneEnvProject(Mesh* mesh) {
  if (mesh->normals == nullptr) return;  // a mesh that failed to load has nothing to project
  for (int32_t i = 0; i < mesh->vertexCount; i++) {
    const MeshVertex* v = &mesh->viewVertices[i];
    const MeshNormal* n = &mesh->normals[i];
    ScreenVertex* s = &mesh->screenVertices[i];
    float a = 500.0f / (v->z + 800.0f);
    s->x = a * v->x + 320.0f;
    s->y = a * v->y + 240.0f;
    s->oow = 1.0f / (500.0f - v->z);
    // the normal's x and y, -1..1, pick texels 0..254
    s->sow = (n->x * 127.0f + 127.0f) * s->oow;
    s->tow = (n->y * 127.0f + 127.0f) * s->oow;
  }
}

void sceneDrawFaces(Mesh* mesh) {
  for (int32_t f = 0; f < mesh->faceCount; f++) {
    const MeshFace* face = &mesh->faces[f];
    clipDrawTriangle(&mesh->screenVertices[face->a], &mesh->screenVertices[face->b],
                     &mesh->screenVertices[face->c]);
  }
}

// Truncation brings the drift to rest: 50, 45, 40, 36 and on down to 0.
int32_t flowerDriftStep(int32_t* step) {
  int32_t move = *step;
  *step = (int32_t)(*step * 0.9);
  return move;
}

// The new angle is 355 to 359 or 0 to 4, a small turn either way.
void sceneTurnShift(float angles[3]) {
  angles[0] = angles[1];
  angles[1] = angles[2];
  angles[2] = (float)((showRandom() % 10 + 355) % 360);
}

bool backdropAngleStep(float angles[3], int32_t* countdown) {
  if (*countdown != 0) {
    (*countdown)--;
    return false;
  }
  sceneTurnShift(angles);
  *countdown = showRandom() % 20 + 15;
  return true;
}

bool ballZoomStep(int32_t* countdown, float* speed, int32_t* move) {
  // the rush stops dead 21 frames before the countdown runs out
  if (*countdown == 21) *speed = 0.0f;
  // move stays unwritten here, so the caller must test the result first.
  if (*countdown == 0) return false;
  *move = (int32_t)*speed;
  (*countdown)--;
  *speed = *speed * 1.187f;
  return true;
}

int32_t starTranslucencyStep(float* translucency, int32_t frame) {
  int32_t level = (int32_t)*translucency;
  // the picture holds at 20 for its first frames, then firms up by 1 every two frames
  if (*translucency < 255.0f && frame > 50) *translucency = *translucency + 0.5f;
  return level;
}

// Flips on every 26th call: 4 becomes 357, then 4 again.
void starMirrorStep(float* turnStep, int32_t* counter) {
  if (*counter == 25) {
    *turnStep = 361.0f - *turnStep;
    *counter = 0;
  } else {
    (*counter)++;
  }
}

int32_t finaleFadeStep(float* fade) {
  // -1 tells the caller to keep the last level, 190 for a fade begun at 0.
  if (*fade >= 190.0f) return -1;
  *fade = *fade + 0.8f;
  return (int32_t)*fade;
}
