// Fuzz target: any bytes as a text export, imported with every flag and
// drawn.
#include <cstddef>
#include <cstdint>

#include "files.h"
#include "fuzzdir.h"
#include "mesh.h"
#include "texture.h"
#include "trig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = fuzzDirSetUp();
  (void)ready;
  if (!fuzzDirWrite("3dObjects/in.asc", data, size)) return 0;
  int flags = size ? data[0] & 7 : 7;
  Mesh m = {};
  if (meshImportAsc("3dObjects\\in.asc", &m, 2.0f, flags)) {
    m.z = 300.0f;
    if (!m.normals) meshComputeNormals(&m);
    meshRenderTextured(&m, 1, 2, 3);
    meshDrawEdges(&m);
  }
  meshFree(&m);
  // Keep the texture table from filling up across runs.
  gTextureCount = 0;
  return 0;
}
