// d3o files: an 84-byte little-endian dump of the Mesh record (with 32-bit
// address slots that nobody follows), then n 32-byte vertices, then m
// 20-byte faces. Read and written field by field, whatever our own layout.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "mesh.h"
#include "texture.h"

enum { kHeaderBytes = 84, kVertexBytes = 32, kFaceBytes = 20 };

// The cast comes before each shift because a uint8_t promotes to int, where 0x80 << 24 no longer
// fits. Bytes 54 00 00 00 (hex) give 84.
static uint32_t d3oGetU32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
static int32_t d3oGetI32(const uint8_t* p) { return (int32_t)d3oGetU32(p); }
static float d3oGetF32(const uint8_t* p) {
  uint32_t bits = d3oGetU32(p);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}
static void d3oPutU32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}
static void d3oPutF32(uint8_t* p, float f) {
  uint32_t bits;
  memcpy(&bits, &f, 4);
  d3oPutU32(p, bits);
}

// Reads a whole file into a fresh heap block; null when it cannot be opened.
static uint8_t* d3oReadAll(const char* path, size_t* size) {
  FILE* f = hostFileOpen(path, "rb");
  if (!f) return nullptr;
  size_t cap = 65536, len = 0;
  uint8_t* buf = (uint8_t*)malloc(cap);
  while (buf) {
    // Only a short read ends the loop. A file of exactly 65536 bytes fills the block, so the block
    // doubles and the next read, returning 0, stops it.
    len += fread(buf + len, 1, cap - len, f);
    if (len < cap) break;
    // Held in a separate pointer, because a failed realloc leaves the old block allocated and it
    // must still be freed.
    uint8_t* grown = (uint8_t*)realloc(buf, cap * 2);
    if (!grown) {
      free(buf);
      buf = nullptr;
      break;
    }
    buf = grown;
    cap *= 2;
  }
  fclose(f);
  *size = len;
  return buf;
}

// The load failed: the mesh holds nothing, so it draws nothing and nothing
// reads past an array.
static void d3oMakeEmpty(Mesh* mesh, const char* path, const char* why) {
  printf("Can't load mesh (%s): %s\n", path, why);
  mesh->vertexCount = 0;
  mesh->faceCount = 0;
  mesh->vertices = nullptr;
  mesh->viewVertices = nullptr;
  mesh->screenVertices = nullptr;
  mesh->faces = nullptr;
  mesh->normals = nullptr;
}

// Runs the size, count and index checks on the raw bytes and copies fields only once all have
// passed, so a bad file never leaves a half-filled mesh. The array pointers are overwritten, not
// freed, so a mesh that owns arrays must be released before loading.
void meshLoadD3o(Mesh* mesh, const char* path, float scale, const char* textureName) {
  int32_t slot = textureName ? texFindOrLoad(textureName) : 0;

  size_t size = 0;
  uint8_t* file = d3oReadAll(path, &size);
  if (!file) {
    d3oMakeEmpty(mesh, path, "file missing");
    return;
  }
  if (size < kHeaderBytes) {
    free(file);
    d3oMakeEmpty(mesh, path, "file shorter than its header");
    return;
  }
  const uint8_t* h = file;
  int32_t n = d3oGetI32(h + 16);
  int32_t m = d3oGetI32(h + 20);
  if (n < 0 || m < 0) {
    free(file);
    d3oMakeEmpty(mesh, path, "negative vertex or face count");
    return;
  }
  // 64-bit sums: counts near 2^31 cannot wrap past the size check.
  uint64_t need = kHeaderBytes + (uint64_t)n * kVertexBytes + (uint64_t)m * kFaceBytes;
  // Three vertices and one face need 84 + 96 + 20 = 200 bytes. Bytes beyond that are accepted and
  // ignored.
  if (need > size) {
    free(file);
    d3oMakeEmpty(mesh, path, "file shorter than its counts announce");
    return;
  }
  const uint8_t* fp = h + kHeaderBytes + (size_t)n * kVertexBytes;
  // The drawing passes index the vertex arrays with these values unchecked, so one bad index
  // rejects the whole file. With n = 0, any face at all fails here.
  for (int32_t j = 0; j < m; j++, fp += kFaceBytes) {
    for (int k = 0; k < 3; k++) {
      int32_t index = d3oGetI32(fp + 4 * k);
      if (index < 0 || index >= n) {
        free(file);
        d3oMakeEmpty(mesh, path, "face index out of range");
        return;
      }
    }
  }

  mesh->hidden = h[0];
  memcpy(mesh->headerPad, h + 1, 3);
  mesh->x = d3oGetF32(h + 4);
  mesh->y = d3oGetF32(h + 8);
  mesh->z = d3oGetF32(h + 12);
  mesh->vertexCount = n;
  mesh->faceCount = m;
  // Kept as plain numbers so that meshSaveD3o can write them back. The fifth slot sits apart at
  // offset 80, after the reserved bytes.
  for (int k = 0; k < 4; k++) mesh->addressSlots[k] = d3oGetU32(h + 24 + 4 * k);
  mesh->lightX = d3oGetF32(h + 40);
  mesh->lightY = d3oGetF32(h + 44);
  mesh->lightZ = d3oGetF32(h + 48);
  memcpy(mesh->reserved, h + 52, 28);
  mesh->addressSlots[4] = d3oGetU32(h + 80);

  // Zeroed memory matters for screenVertices: the pipeline passes never write sow1 and tow1, so
  // they keep the 0 set here.
  mesh->vertices = (MeshVertex*)calloc((size_t)n, sizeof(MeshVertex));
  mesh->viewVertices = (MeshVertex*)calloc((size_t)n, sizeof(MeshVertex));
  mesh->screenVertices = (ScreenVertex*)calloc((size_t)n, sizeof(ScreenVertex));
  mesh->faces = (MeshFace*)calloc((size_t)m, sizeof(MeshFace));

  const uint8_t* vp = h + kHeaderBytes;
  for (int32_t i = 0; i < n; i++, vp += kVertexBytes) {
    MeshVertex* v = &mesh->vertices[i];
    v->x = d3oGetF32(vp + 0);
    v->y = d3oGetF32(vp + 4);
    v->z = d3oGetF32(vp + 8);
    v->r = d3oGetF32(vp + 12);
    v->g = d3oGetF32(vp + 16);
    v->b = d3oGetF32(vp + 20);
    v->u = d3oGetF32(vp + 24);
    v->v = d3oGetF32(vp + 28);
  }
  fp = h + kHeaderBytes + (size_t)n * kVertexBytes;
  for (int32_t j = 0; j < m; j++, fp += kFaceBytes) {
    MeshFace* f = &mesh->faces[j];
    f->a = d3oGetI32(fp + 0);
    f->b = d3oGetI32(fp + 4);
    f->c = d3oGetI32(fp + 8);
    f->texture = slot;  // the file's value is never used
    f->visible = fp[16];
  }
  free(file);

  // Only the model coordinates are scaled; the world position and light vector stay as stored.
  // This comes before the normals are computed, so they are taken from the final shape.
  if (scale != 1.0f) {
    for (int32_t i = 0; i < n; i++) {
      mesh->vertices[i].x *= scale;
      mesh->vertices[i].y *= scale;
      mesh->vertices[i].z *= scale;
    }
  }
  meshComputeNormals(mesh);
}

// Writes the vertices as they stand now, so the load scale and any meshRotate, which turns them in
// place, end up in the file. Normals are not stored; meshLoadD3o has them computed afresh.
void meshSaveD3o(Mesh* mesh, const char* path) {
  FILE* f = hostFileOpen(path, "wb");
  if (!f) {
    printf("Can't write mesh (%s)\n", path);
    return;
  }
  // A count without its array is written as 0, so the header agrees with the number of records
  // that follow.
  int32_t n = mesh->vertexCount > 0 && mesh->vertices ? mesh->vertexCount : 0;
  int32_t m = mesh->faceCount > 0 && mesh->faces ? mesh->faceCount : 0;

  uint8_t h[kHeaderBytes];
  memset(h, 0, sizeof h);
  h[0] = mesh->hidden;
  memcpy(h + 1, mesh->headerPad, 3);
  d3oPutF32(h + 4, mesh->x);
  d3oPutF32(h + 8, mesh->y);
  d3oPutF32(h + 12, mesh->z);
  d3oPutU32(h + 16, (uint32_t)n);
  d3oPutU32(h + 20, (uint32_t)m);
  for (int k = 0; k < 4; k++) d3oPutU32(h + 24 + 4 * k, mesh->addressSlots[k]);
  d3oPutF32(h + 40, mesh->lightX);
  d3oPutF32(h + 44, mesh->lightY);
  d3oPutF32(h + 48, mesh->lightZ);
  memcpy(h + 52, mesh->reserved, 28);
  d3oPutU32(h + 80, mesh->addressSlots[4]);
  fwrite(h, 1, sizeof h, f);

  for (int32_t i = 0; i < n; i++) {
    const MeshVertex* v = &mesh->vertices[i];
    uint8_t b[kVertexBytes];
    d3oPutF32(b + 0, v->x);
    d3oPutF32(b + 4, v->y);
    d3oPutF32(b + 8, v->z);
    d3oPutF32(b + 12, v->r);
    d3oPutF32(b + 16, v->g);
    d3oPutF32(b + 20, v->b);
    d3oPutF32(b + 24, v->u);
    d3oPutF32(b + 28, v->v);
    fwrite(b, 1, sizeof b, f);
  }
  for (int32_t j = 0; j < m; j++) {
    const MeshFace* face = &mesh->faces[j];
    uint8_t b[kFaceBytes];
    // Bytes 17 to 19 belong to no field; clearing the buffer writes them as 0 rather than as stack
    // leftovers.
    memset(b, 0, sizeof b);
    d3oPutU32(b + 0, (uint32_t)face->a);
    d3oPutU32(b + 4, (uint32_t)face->b);
    d3oPutU32(b + 8, (uint32_t)face->c);
    d3oPutU32(b + 12, (uint32_t)face->texture);
    b[16] = face->visible;
    fwrite(b, 1, sizeof b, f);
  }
  fflush(f);
  fclose(f);
  printf("\n");
}
