// The per-frame passes over a mesh: turn, place, camera, cull, light,
// project and draw. Every pass is one loop over the vertices or the faces and
// allocates nothing.
#include "glide.h"
#include "mesh.h"
#include "texture.h"
#include "trig.h"

// Light factor: the single-precision value nearest 1/2598, so a unit normal
// against a light of length 1500 gives about 0.577.
static const float kLightFactor = 0.00038491146f;

void meshSetPosition(Mesh* mesh, int32_t x, int32_t y, int32_t z) {
  mesh->x = (float)x;
  mesh->y = (float)y;
  mesh->z = (float)z;
}

void meshMove(Mesh* mesh, int32_t dx, int32_t dy, int32_t dz) {
  mesh->x += (float)dx;
  mesh->y += (float)dy;
  mesh->z += (float)dz;
}

// Three turns, always in this order: x-y plane by the first angle, x-z by
// the second, y-z by the third. stride is in floats between vectors.
static void meshTurn(float* p, int32_t count, int32_t stride, float ca, float sa, float cb, float sb,
                     float cc, float sc) {
  for (int32_t i = 0; i < count; i++, p += stride) {
    float x = p[0], y = p[1], z = p[2];
    float x1 = x * ca - y * sa;
    float y1 = y * ca + x * sa;
    float x2 = x1 * cb - z * sb;
    float z2 = x1 * sb + z * cb;
    float y3 = y1 * cc - z2 * sc;
    float z3 = z2 * cc + y1 * sc;
    p[0] = x2;
    p[1] = y3;
    p[2] = z3;
  }
}

bool meshRotate(Mesh* mesh, int32_t a, int32_t b, int32_t c) {
  if (a == 0 && b == 0 && c == 0) return false;
  if (mesh->vertexCount > 0)
      meshTurn(&mesh->vertices->x, mesh->vertexCount, 8, gCosTable[a], gSinTable[a], gCosTable[b], gSinTable[b],
             gCosTable[c], gSinTable[c]);
  return true;
}

bool meshRotateNormals(Mesh* mesh, int32_t a, int32_t b, int32_t c) {
  if (a == 0 && b == 0 && c == 0) return false;
  if (mesh->normals && mesh->vertexCount > 0)
    meshTurn(&mesh->normals->x, mesh->vertexCount, 3, gCosTable[a], gSinTable[a], gCosTable[b], gSinTable[b],
             gCosTable[c], gSinTable[c]);
  return true;
}

void meshToWorld(Mesh* mesh) {
  for (int32_t i = 0; i < mesh->vertexCount; i++) {
    mesh->viewVertices[i].x = mesh->vertices[i].x + mesh->x;
    mesh->viewVertices[i].y = mesh->vertices[i].y + mesh->y;
    mesh->viewVertices[i].z = mesh->vertices[i].z + mesh->z;
  }
}

void meshToCamera(Mesh* mesh) {
  for (int32_t i = 0; i < mesh->vertexCount; i++) {
    mesh->viewVertices[i].x -= gCameraPos[0];
    mesh->viewVertices[i].y -= gCameraPos[1];
    mesh->viewVertices[i].z -= gCameraPos[2];
  }
  // The negated camera angles, applied in the same order as a model turn.
  int32_t a = gCameraAngles[0], b = gCameraAngles[1], c = gCameraAngles[2];
  if (mesh->vertexCount > 0)
    meshTurn(&mesh->viewVertices->x, mesh->vertexCount, 8, gCosNegTable[a], gSinNegTable[a], gCosNegTable[b],
             gSinNegTable[b], gCosNegTable[c], gSinNegTable[c]);
}

void meshCull(Mesh* mesh) {
  mesh->hidden = (mesh->z > (float)gFarZ || mesh->z < (float)(gNearZ - 500)) ? 1 : 0;
  float nearZ = (float)gNearZ;
  const MeshVertex* vv = mesh->viewVertices;
  for (int32_t j = 0; j < mesh->faceCount; j++) {
    MeshFace* f = &mesh->faces[j];
    f->visible = (vv[f->a].z >= nearZ || vv[f->b].z >= nearZ || vv[f->c].z >= nearZ) ? 1 : 0;
  }
}

bool meshLight(Mesh* mesh) {
  if (mesh->hidden) return false;
  if (!mesh->normals) return true;
  float lx = mesh->lightX, ly = mesh->lightY, lz = mesh->lightZ;
  for (int32_t i = 0; i < mesh->vertexCount; i++) {
    const MeshNormal* nm = &mesh->normals[i];
    float k = (nm->y * ly + nm->z * lz + nm->x * lx) * kLightFactor;
    ScreenVertex* s = &mesh->screenVertices[i];
    if (k < 0.0f) {
      s->r = s->g = s->b = 0.0f;
    } else {
      s->r = mesh->vertices[i].r * k;
      s->g = mesh->vertices[i].g * k;
      s->b = mesh->vertices[i].b * k;
    }
  }
  return true;
}

// The cubic projection: d = 2000 / (z + 500) - 1.6, s = d^3. Camera z -500
// has no scale; such a vertex is put on the screen centre. Camera z 2000 has
// no depth; it gets oow 0, the far end of the w-buffer. Every other depth
// projects as the formula says.
float meshCubicScale(float z) {
  double den = (double)z + 500.0;
  if (den == 0.0) return 0.0f;
  double d = 2000.0 / den - 1.6;
  return (float)(d * d * d);
}

float meshCubicOow(float z) {
  float den = 2000.0f - z;
  if (den == 0.0f) return 0.0f;
  return 1.0f / den;
}

// The flat projection of the edge drawing: s = 500 / (z + 800); camera z
// -800 lands on the screen centre.
float meshFlatScale(float z) {
  double den = (double)z + 800.0;
  if (den == 0.0) return 0.0f;
  return (float)(500.0 / den);
}

static void meshProjectCubic(Mesh* mesh, bool textured) {
  for (int32_t i = 0; i < mesh->vertexCount; i++) {
    const MeshVertex* v = &mesh->viewVertices[i];
    ScreenVertex* s = &mesh->screenVertices[i];
    float scale = meshCubicScale(v->z);
    s->x = scale * v->x + 320.0f;
    s->y = scale * v->y + 240.0f;
    s->oow = meshCubicOow(v->z);
    if (textured) {
      s->sow = mesh->vertices[i].u * s->oow;
      s->tow = mesh->vertices[i].v * s->oow;
    }
  }
}

bool meshDrawTextured(Mesh* mesh) {
  if (mesh->hidden) return false;
  grColorCombine(GR_COMBINE_FUNCTION_SCALE_OTHER, GR_COMBINE_FACTOR_LOCAL, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_TEXTURE, FXFALSE);
  meshProjectCubic(mesh, true);
  ScreenVertex* sv = mesh->screenVertices;
  for (int32_t j = 0; j < mesh->faceCount; j++) {
    const MeshFace* f = &mesh->faces[j];
    if (f->visible != 1) continue;
    // A slot number from outside the table draws with slot 0.
    int32_t t = (f->texture >= 0 && f->texture < TEXTURE_SLOTS) ? f->texture : 0;
    TextureSlot* slot = &gTextures[t];
    grTexSource(GR_TMU0, slot->startAddress, GR_MIPMAPLEVELMASK_BOTH, &slot->info);
    clipDrawTriangle(&sv[f->a], &sv[f->b], &sv[f->c]);
  }
  return true;
}

bool meshDrawWire(Mesh* mesh) {
  if (mesh->hidden) return false;
  grColorCombine(GR_COMBINE_FUNCTION_LOCAL, GR_COMBINE_FACTOR_ZERO, GR_COMBINE_LOCAL_ITERATED,
                 GR_COMBINE_OTHER_CONSTANT, FXFALSE);
  meshProjectCubic(mesh, false);
  ScreenVertex* sv = mesh->screenVertices;
  // Only each face's first edge; the others show where they are the first
  // edge of a neighbour.
  for (int32_t j = 0; j < mesh->faceCount; j++) {
    const MeshFace* f = &mesh->faces[j];
    if (lineVisible(&sv[f->a], &sv[f->b])) grDrawLine(&sv[f->a], &sv[f->b]);
  }
  return true;
}

void meshDrawEdges(Mesh* mesh) {
  for (int32_t i = 0; i < mesh->vertexCount; i++) {
    const MeshVertex* v = &mesh->viewVertices[i];
    ScreenVertex* s = &mesh->screenVertices[i];
    float scale = meshFlatScale(v->z);
    s->x = scale * v->x + 320.0f;
    s->y = scale * v->y + 240.0f;
  }
  ScreenVertex* sv = mesh->screenVertices;
  for (int32_t j = 0; j < mesh->faceCount; j++) {
    const MeshFace* f = &mesh->faces[j];
    grDrawLine(&sv[f->a], &sv[f->b]);
    grDrawLine(&sv[f->b], &sv[f->c]);
    grDrawLine(&sv[f->c], &sv[f->a]);
  }
}

void meshTransform(Mesh* mesh, int32_t a, int32_t b, int32_t c) {
  meshRotate(mesh, a, b, c);
  meshRotateNormals(mesh, a, b, c);
  meshToWorld(mesh);
  meshToCamera(mesh);
}

bool meshRenderTextured(Mesh* mesh, int32_t a, int32_t b, int32_t c) {
  meshTransform(mesh, a, b, c);
  meshCull(mesh);
  meshLight(mesh);
  return meshDrawTextured(mesh);
}

bool meshRenderWire(Mesh* mesh, int32_t a, int32_t b, int32_t c) {
  meshTransform(mesh, a, b, c);
  meshCull(mesh);
  meshLight(mesh);
  return meshDrawWire(mesh);
}
