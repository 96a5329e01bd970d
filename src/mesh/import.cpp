// The text export of the modelling program: a heading with "Vertices:" and
// "Faces:" counts, a vertex listing and a face listing, each opened by a
// heading that ends in "list:". Read as a stream of white-space separated
// words with the same matching rules as formatted scanning, but from a block
// in memory with every word and name bounded.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "mesh.h"
#include "texture.h"

enum {
  kWordMax = 79,     // longest word kept; longer ones match nothing
  kMaterialMax = 19  // longest material name: a texture slot's name
};

struct AscReader {
  const char* text;  // the whole file, zero-terminated
  size_t size;       // bytes before the terminator
  size_t pos;
};

static bool ascIsSpace(char c) { return isspace((unsigned char)c) != 0; }

static void ascSkipSpace(AscReader* r) {
  while (r->pos < r->size && ascIsSpace(r->text[r->pos])) r->pos++;
}

// Reads the next word whole; at most max characters of it are kept in out.
// Returns its full length, or -1 at the end of the text.
static long ascWord(AscReader* r, char* out, size_t max) {
  ascSkipSpace(r);
  if (r->pos >= r->size) return -1;
  size_t len = 0;
  while (r->pos < r->size && !ascIsSpace(r->text[r->pos])) {
    if (len < max) out[len] = r->text[r->pos];
    len++;
    r->pos++;
  }
  out[len < max ? len : max] = 0;
  return (long)len;
}

// Reads words until one equals word. False when the text ends first.
static bool ascSkipTo(AscReader* r, const char* word) {
  char w[kWordMax + 1];
  long len;
  while ((len = ascWord(r, w, kWordMax)) >= 0) {
    if (len <= kWordMax && strcmp(w, word) == 0) return true;
  }
  return false;
}

// Literal characters of a pattern; a mismatch stops there, as scanning does.
static bool ascLiteral(AscReader* r, const char* lit) {
  for (; *lit; lit++) {
    if (r->pos >= r->size || r->text[r->pos] != *lit) return false;
    r->pos++;
  }
  return true;
}

static bool ascFloat(AscReader* r, float* out) {
  ascSkipSpace(r);
  if (r->pos >= r->size) return false;
  char* end = nullptr;
  float v = strtof(r->text + r->pos, &end);
  if (end == r->text + r->pos) return false;
  r->pos = (size_t)(end - r->text);
  *out = v;
  return true;
}

static bool ascInt(AscReader* r, int32_t* out) {
  ascSkipSpace(r);
  if (r->pos >= r->size) return false;
  char* end = nullptr;
  errno = 0;
  long v = strtol(r->text + r->pos, &end, 10);
  if (end == r->text + r->pos) return false;
  r->pos = (size_t)(end - r->text);
  if (v > INT32_MAX) v = INT32_MAX;
  if (v < INT32_MIN) v = INT32_MIN;
  *out = (int32_t)v;
  return true;
}

// "%*s X: %f Y: %f Z: %f [U: %f V: %f] ": fields that do not match keep
// their earlier values.
static void ascVertexLine(AscReader* r, bool withUv, float xyz[3], float uv[2]) {
  char skipped[kWordMax + 1];
  if (ascWord(r, skipped, kWordMax) < 0) return;
  static const char* const kNames[5] = {"X:", "Y:", "Z:", "U:", "V:"};
  int fields = withUv ? 5 : 3;
  for (int i = 0; i < fields; i++) {
    ascSkipSpace(r);
    if (!ascLiteral(r, kNames[i])) return;
    if (!ascFloat(r, i < 3 ? &xyz[i] : &uv[i - 3])) return;
  }
  ascSkipSpace(r);
}

// "%*s A:%d B:%d C:%d AB:%*d BC:%*d CA:%*d ".
static void ascFaceLine(AscReader* r, int32_t abc[3]) {
  char skipped[kWordMax + 1];
  if (ascWord(r, skipped, kWordMax) < 0) return;
  static const char* const kNames[6] = {"A:", "B:", "C:", "AB:", "BC:", "CA:"};
  for (int i = 0; i < 6; i++) {
    ascSkipSpace(r);
    if (!ascLiteral(r, kNames[i])) return;
    int32_t dropped;
    if (!ascInt(r, i < 3 ? &abc[i] : &dropped)) return;
  }
  ascSkipSpace(r);
}

// " Material:%s": the name is the next word as written, quotes and all.
// Slot 0 when the line carries none or one too long for a texture slot.
static int32_t ascMaterial(AscReader* r, const char* path) {
  ascSkipSpace(r);
  if (!ascLiteral(r, "Material:")) return 0;
  char name[kWordMax + 1];
  long len = ascWord(r, name, kWordMax);
  if (len < 0) return 0;
  if (len > kMaterialMax) {
    printf("Material name too long in %s (%s...)\n", path, name);
    return 0;
  }
  return texFindOrLoad(name);
}

static char* ascReadAll(FILE* f, size_t* size) {
  size_t cap = 65536, len = 0;
  char* buf = (char*)malloc(cap + 1);
  while (buf) {
    len += fread(buf + len, 1, cap - len, f);
    if (len < cap) break;
    char* grown = (char*)realloc(buf, cap * 2 + 1);
    if (!grown) {
      free(buf);
      return nullptr;
    }
    buf = grown;
    cap *= 2;
  }
  if (buf) buf[len] = 0;
  *size = len;
  return buf;
}

// A file that could not be read through leaves an empty mesh behind.
static bool ascFail(Mesh* mesh, const char* path, const char* why, MeshVertex* v, ScreenVertex* s,
                    MeshFace* f, char* text) {
  printf("Error reading file (%s): %s\n", path, why);
  free(v);
  free(s);
  free(f);
  free(text);
  mesh->vertexCount = 0;
  mesh->faceCount = 0;
  mesh->vertices = nullptr;
  mesh->viewVertices = nullptr;
  mesh->screenVertices = nullptr;
  mesh->faces = nullptr;
  mesh->normals = nullptr;
  return false;
}

bool meshImportAsc(const char* path, Mesh* mesh, float scale, int flags) {
  FILE* f = hostFileOpen(path, "r");
  if (!f) {
    printf("Error opening file: Can't find file\n");
    return false;
  }
  AscReader r;
  r.text = ascReadAll(f, &r.size);
  r.pos = 0;
  fclose(f);
  if (!r.text) return ascFail(mesh, path, "out of memory", nullptr, nullptr, nullptr, nullptr);
  char* text = (char*)r.text;

  int32_t n = 0, m = 0;
  if (!ascSkipTo(&r, "Vertices:")) return ascFail(mesh, path, "no \"Vertices:\"", 0, 0, 0, text);
  ascInt(&r, &n);
  if (!ascSkipTo(&r, "Faces:")) return ascFail(mesh, path, "no \"Faces:\"", 0, 0, 0, text);
  ascInt(&r, &m);
  // Every vertex and face needs its own word of at least four characters, so
  // a count beyond that cannot be met; it is refused before allocating.
  if (n < 0 || m < 0 || (size_t)n > r.size / 4 || (size_t)m > r.size / 4)
    return ascFail(mesh, path, "impossible vertex or face count", 0, 0, 0, text);

  MeshVertex* vertices = (MeshVertex*)calloc((size_t)n, sizeof(MeshVertex));
  ScreenVertex* screen = (ScreenVertex*)calloc((size_t)n, sizeof(ScreenVertex));
  MeshFace* faces = (MeshFace*)calloc((size_t)m, sizeof(MeshFace));

  if (!ascSkipTo(&r, "list:")) return ascFail(mesh, path, "no vertex list", vertices, screen, faces, text);
  bool withUv = (flags & 1) != 0;
  float xyz[3] = {0, 0, 0};
  for (int32_t i = 0; i < n; i++) {
    if (!ascSkipTo(&r, "Vertex")) return ascFail(mesh, path, "fewer vertices than announced", vertices, screen, faces, text);
    float uv[2] = {0, 0};
    ascVertexLine(&r, withUv, xyz, uv);
    MeshVertex* v = &vertices[i];
    v->x = xyz[0] * scale;
    v->y = xyz[2] * scale;  // the file's Y and Z axes trade places
    v->z = xyz[1] * scale;
    v->u = uv[0] * 255.0f;
    v->v = uv[1] * 255.0f;
  }

  if (!ascSkipTo(&r, "list:")) return ascFail(mesh, path, "no face list", vertices, screen, faces, text);
  bool withMaterial = (flags & 2) != 0;
  int32_t abc[3] = {0, 0, 0};
  for (int32_t j = 0; j < m; j++) {
    if (!ascSkipTo(&r, "Face")) return ascFail(mesh, path, "fewer faces than announced", vertices, screen, faces, text);
    ascFaceLine(&r, abc);
    for (int k = 0; k < 3; k++) {
      if (abc[k] < 0 || abc[k] >= n) return ascFail(mesh, path, "face index out of range", vertices, screen, faces, text);
    }
    MeshFace* face = &faces[j];
    face->a = abc[0];
    face->b = abc[1];
    face->c = abc[2];
    if (withMaterial) face->texture = ascMaterial(&r, path);
  }
  free(text);

  mesh->x = mesh->y = mesh->z = 0.0f;
  mesh->vertexCount = n;
  mesh->faceCount = m;
  mesh->vertices = vertices;
  mesh->screenVertices = screen;
  mesh->faces = faces;
  mesh->viewVertices = (MeshVertex*)calloc((size_t)n, sizeof(MeshVertex));
  mesh->normals = nullptr;
  if (flags & 4) meshComputeNormals(mesh);
  return true;
}
