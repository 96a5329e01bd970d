// Fuzz target: any bytes as a d3o file, loaded, run through the pipeline and
// saved again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files.h"
#include "fuzzdir.h"
#include "mesh.h"
#include "trig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = fuzzDirSetUp();
  (void)ready;
  if (!fuzzDirWrite("3dObjects/in.d3o", data, size)) return 0;
  Mesh m = {};
  meshLoadD3o(&m, "3dObjects\\in.d3o", 1.5f, nullptr);
  // Keep the projections away from whatever the file says the position is.
  m.hidden = 0;
  m.x = m.y = 0.0f;
  m.z = 300.0f;
  meshRenderTextured(&m, 3, 5, 7);
  meshRenderWire(&m, 1, 0, 0);
  meshDrawEdges(&m);
  Mesh copy;
  meshCopy(&m, &copy);
  meshSaveD3o(&copy, "3dObjects\\out.d3o");
  meshFree(&copy);
  meshFree(&m);
  return 0;
}
