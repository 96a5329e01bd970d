// Copying, freeing and the vertex normals of a mesh.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mesh.h"

// A heap copy of count records of size bytes; null for none.
static void* meshDup(const void* src, int32_t count, size_t size) {
  if (count <= 0 || !src) return nullptr;
  void* p = malloc((size_t)count * size);
  if (p) memcpy(p, src, (size_t)count * size);
  return p;
}

void meshCopy(const Mesh* source, Mesh* destination) {
  *destination = *source;
  int32_t n = source->vertexCount, m = source->faceCount;
  destination->vertices = (MeshVertex*)meshDup(source->vertices, n, sizeof(MeshVertex));
  destination->viewVertices = (MeshVertex*)meshDup(source->viewVertices, n, sizeof(MeshVertex));
  destination->screenVertices = (ScreenVertex*)meshDup(source->screenVertices, n, sizeof(ScreenVertex));
  destination->faces = (MeshFace*)meshDup(source->faces, m, sizeof(MeshFace));
  // A source without normals gives a copy without normals.
  destination->normals = (MeshNormal*)meshDup(source->normals, n, sizeof(MeshNormal));
}

void meshFree(Mesh* mesh) {
  free(mesh->faces);
  free(mesh->vertices);
  free(mesh->viewVertices);
  free(mesh->screenVertices);
  free(mesh->normals);
}

void meshComputeNormals(Mesh* mesh) {
  int32_t n = mesh->vertexCount > 0 ? mesh->vertexCount : 0;
  MeshNormal* normals = (MeshNormal*)calloc(n ? (size_t)n : 1, sizeof(MeshNormal));
  mesh->normals = normals;
  if (!normals || n == 0) return;
  int32_t* counts = (int32_t*)calloc((size_t)n, sizeof(int32_t));
  if (!counts) return;

  // One pass over the faces in order: each vertex collects the cross
  // products of its faces in face order, once per face, as a loop over the
  // faces of each vertex would.
  const MeshVertex* v = mesh->vertices;
  for (int32_t j = 0; j < mesh->faceCount; j++) {
    const MeshFace* f = &mesh->faces[j];
    const MeshVertex* A = &v[f->a];
    const MeshVertex* B = &v[f->b];
    const MeshVertex* C = &v[f->c];
    float e1x = B->x - A->x, e1y = B->y - A->y, e1z = B->z - A->z;
    float e2x = C->x - A->x, e2y = C->y - A->y, e2z = C->z - A->z;
    float cx = e1y * e2z - e1z * e2y;
    float cy = e1z * e2x - e1x * e2z;
    float cz = e1x * e2y - e1y * e2x;
    int32_t corners[3] = {f->a, f->b, f->c};
    for (int k = 0; k < 3; k++) {
      int32_t i = corners[k];
      if ((k >= 1 && i == corners[0]) || (k == 2 && i == corners[1])) continue;
      normals[i].x += cx;
      normals[i].y += cy;
      normals[i].z += cz;
      counts[i]++;
    }
  }

  for (int32_t i = 0; i < n; i++) {
    MeshNormal* nm = &normals[i];
    if (counts[i] > 0) {
      float k = (float)counts[i];
      nm->x /= k;
      nm->y /= k;
      nm->z /= k;
    }
    float len = sqrtf(nm->x * nm->x + nm->y * nm->y + nm->z * nm->z);
    // A vertex of no face (or only of faces without area) has no direction:
    // it keeps (0, 0, 0) instead of 0 / 0.
    if (len == 0.0f) {
      nm->x = nm->y = nm->z = 0.0f;
      continue;
    }
    nm->x = -nm->x / len;
    nm->y = -nm->y / len;
    nm->z = -nm->z / len;
  }
  free(counts);
}
