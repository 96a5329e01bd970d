// Meshes: the record, its d3o file, the text importer, normals, the per-frame
// pipeline (turn, place, camera, cull, light, project, draw) and the
// screen-space clippers.
#pragma once

#include <cstdint>

// A model vertex: position, colour 0-255, texture coordinates 0-255 in texels.
struct MeshVertex {
  float x, y, z;
  float r, g, b;
  float u, v;
};

// A projected vertex, in the layout registered with the Glide device.
struct ScreenVertex {
  float x, y;        // screen pixels, origin top left
  float oow;         // one over w; also the w-buffer depth
  float r, g, b;     // 0-255 after lighting
  float sow, tow;    // u and v times oow, texture unit 0
  float sow1, tow1;  // texture unit 1, always 0 here
};

struct MeshFace {
  int32_t a, b, c;  // vertex indices
  int32_t texture;  // slot in gTextures
  uint8_t visible;  // set by meshCull
};

struct MeshNormal {
  float x, y, z;
};

struct Mesh {
  uint8_t hidden;        // whole mesh out of range (meshCull)
  uint8_t headerPad[3];  // bytes 1-3 of a d3o header, carried along
  float x, y, z;         // world position of the origin
  int32_t vertexCount;
  int32_t faceCount;
  MeshVertex* vertices;          // model space, turned in place
  MeshVertex* viewVertices;      // world, then camera space (x, y, z only)
  ScreenVertex* screenVertices;  // what Glide receives
  MeshFace* faces;
  float lightX, lightY, lightZ;  // light vector for meshLight
  uint8_t reserved[28];          // carried to and from d3o files
  uint32_t addressSlots[5];      // the writing program's pointers, as stored in d3o files
  MeshNormal* normals;           // unit vertex normals, or null
};

// Culling distances.
extern int32_t gFarZ;   // 9000: a mesh at a larger world z is hidden
extern int32_t gNearZ;  // 130: faces need one vertex at least this deep

// Files and records. A d3o file that is missing, shorter than its counts or
// with a face index outside its vertices, and a text export that ends early,
// leave the mesh empty (counts 0, no arrays) after one console message.
void meshLoadD3o(Mesh* mesh, const char* path, float scale, const char* textureName);
void meshSaveD3o(Mesh* mesh, const char* path);
bool meshImportAsc(const char* path, Mesh* mesh, float scale, int flags);
void meshCopy(const Mesh* source, Mesh* destination);
void meshFree(Mesh* mesh);
void meshComputeNormals(Mesh* mesh);

// Pipeline.
void meshSetPosition(Mesh* mesh, int32_t x, int32_t y, int32_t z);
void meshMove(Mesh* mesh, int32_t dx, int32_t dy, int32_t dz);
bool meshRotate(Mesh* mesh, int32_t a, int32_t b, int32_t c);
bool meshRotateNormals(Mesh* mesh, int32_t a, int32_t b, int32_t c);
void meshToWorld(Mesh* mesh);
void meshToCamera(Mesh* mesh);
void meshCull(Mesh* mesh);
bool meshLight(Mesh* mesh);
bool meshDrawTextured(Mesh* mesh);
bool meshDrawWire(Mesh* mesh);
void meshDrawEdges(Mesh* mesh);
bool meshRenderTextured(Mesh* mesh, int32_t a, int32_t b, int32_t c);
bool meshRenderWire(Mesh* mesh, int32_t a, int32_t b, int32_t c);
void meshTransform(Mesh* mesh, int32_t a, int32_t b, int32_t c);

// The two projections of camera-space depth z, centred on (320, 240):
// screen x = scale * x + 320, screen y = scale * y + 240.
// Cubic: scale (2000 / (z + 500) - 1.6)^3, oow 1 / (2000 - z). Flat: scale
// 500 / (z + 800). At the depths that divide by zero the scale is 0 (the
// point sits on the centre) and the cubic oow is 0 (the far end of depth).
float meshCubicScale(float z);
float meshCubicOow(float z);
float meshFlatScale(float z);

// Screen-space clipping against gClipMinX..gClipMaxY (inclusive).
void clipDrawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c);
void clipEdge(const ScreenVertex* p, const ScreenVertex* q, ScreenVertex* r, int code);
bool lineVisible(const ScreenVertex* p, const ScreenVertex* q);
bool clipQuad(ScreenVertex* tl, ScreenVertex* tr, ScreenVertex* bl, ScreenVertex* br, float k);
