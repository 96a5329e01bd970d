// The mesh pipeline through the software device: turn, place, camera, cull,
// light, project and draw, per frame. Reported as faces per second and as
// the share of a 60 Hz frame (16.67 ms) one mesh costs.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "glide.h"
#include "mesh.h"
#include "show.h"
#include "texture.h"
#include "trig.h"

namespace {

const double kFrameSeconds = 1.0 / 60.0;

std::string gBenchDir;  // scratch data tree, removed at exit

void benchRemoveDir() {
  std::string cmd = "rm -rf '" + gBenchDir + "'";
  if (system(cmd.c_str()) != 0) fprintf(stderr, "could not remove %s\n", gBenchDir.c_str());
}

// A scratch data tree with one 256x256 RGB565 texture.
std::string benchDataDir() {
  std::string& dir = gBenchDir;
  if (!dir.empty()) return dir;
  char tmpl[] = "/tmp/retrace-meshbench-XXXXXX";
  if (!mkdtemp(tmpl)) abort();
  dir = tmpl;
  atexit(benchRemoveDir);
  mkdir((dir + "/textures").c_str(), 0700);
  Gu3dfHeader h = {};
  h.width = h.height = 256;
  h.small_lod = h.large_lod = GR_LOD_LOG2_256;
  h.aspect_ratio = GR_ASPECT_LOG2_1x1;
  h.format = GR_TEXFMT_RGB_565;
  std::vector<uint16_t> texels(256 * 256);
  for (size_t i = 0; i < texels.size(); i++) texels[i] = (uint16_t)((i * 2654435761u) >> 16);
  gu3dfWrite((dir + "/textures/bench.3df").c_str(), &h, nullptr, texels.data());
  return dir;
}

// The board set up roughly as the textured scenes leave it.
void benchBoard() {
  glideReset();
  // ScreenVertex: x, y, oow, r, g, b, sow, tow, sow1, tow1.
  grVertexLayout(GR_PARAM_XY, 0, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_Q, 8, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_RGB, 12, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST0, 24, GR_PARAM_ENABLE);
  grVertexLayout(GR_PARAM_ST1, 32, GR_PARAM_ENABLE);
  trigTablesBuild();
  grDepthBufferMode(GR_DEPTHBUFFER_WBUFFER);
  grDepthBufferFunction(GR_CMP_GREATER);
  grClipWindow(0, 100, 639, 379);
  gClipMinY = 100, gClipMaxY = 379;
  cameraSetPosition(0, 0, -190);
  cameraSetAngles(0, 0, 0);
}

// A UV sphere of rings x columns x 2 faces, radius r, grey, lit from the front.
Mesh benchSphere(int rings, int columns, float r) {
  Mesh m = {};
  int n = (rings + 1) * (columns + 1);
  int f = rings * columns * 2;
  m.vertexCount = n;
  m.faceCount = f;
  m.vertices = (MeshVertex*)calloc((size_t)n, sizeof(MeshVertex));
  m.viewVertices = (MeshVertex*)calloc((size_t)n, sizeof(MeshVertex));
  m.screenVertices = (ScreenVertex*)calloc((size_t)n, sizeof(ScreenVertex));
  m.faces = (MeshFace*)calloc((size_t)f, sizeof(MeshFace));
  for (int i = 0; i <= rings; i++) {
    float th = 3.14159265f * (float)i / (float)rings;
    for (int j = 0; j <= columns; j++) {
      float ph = 6.2831853f * (float)j / (float)columns;
      MeshVertex* v = &m.vertices[i * (columns + 1) + j];
      v->x = r * sinf(th) * cosf(ph);
      v->y = r * cosf(th);
      v->z = r * sinf(th) * sinf(ph);
      v->r = v->g = v->b = 220.0f;
      v->u = 255.0f * 2.0f * (float)j / (float)columns;
      v->v = 255.0f * (float)i / (float)rings;
    }
  }
  int k = 0;
  for (int i = 0; i < rings; i++) {
    for (int j = 0; j < columns; j++) {
      int a = i * (columns + 1) + j, b = a + 1, c = a + columns + 1, d = c + 1;
      m.faces[k++] = MeshFace{a, c, b, 0, 0};
      m.faces[k++] = MeshFace{b, c, d, 0, 0};
    }
  }
  meshComputeNormals(&m);
  m.lightX = 0.0f, m.lightY = 0.0f, m.lightZ = -1500.0f;
  // Camera z about 250: a radius of about 110 pixels, well inside the band.
  meshSetPosition(&m, 0, 0, 60);
  return m;
}

void benchReport(benchmark::State& state, const Mesh& m) {
  state.counters["faces"] = m.faceCount;
  state.counters["faces/s"] =
      benchmark::Counter((double)m.faceCount, benchmark::Counter::kIsIterationInvariantRate);
  // Seconds per iteration over the frame time, in per cent (the library
  // prints an inverted rate with an "s" after it; the number is the share).
  state.counters["frame_pct"] = benchmark::Counter(kFrameSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                                          benchmark::Counter::kInvert);
}

// The whole textured road of one frame's mesh: 3 x 2^n faces around 2000 to 20000.
void BM_RenderTextured(benchmark::State& state) {
  hostSetDataDir(benchDataDir().c_str());
  benchBoard();
  TextureSlot* slot = &gTextures[texFindOrLoad("textures\\bench.3df")];
  (void)slot;
  Mesh m = benchSphere((int)state.range(0), (int)state.range(0) * 2, 90.0f);
  for (auto _ : state) {
    grBufferClear(0, 0, 0);
    meshRenderTextured(&m, 1, 2, 0);
  }
  benchReport(state, m);
  meshFree(&m);
}
BENCHMARK(BM_RenderTextured)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_RenderWire(benchmark::State& state) {
  benchBoard();
  Mesh m = benchSphere((int)state.range(0), (int)state.range(0) * 2, 90.0f);
  for (auto _ : state) {
    grBufferClear(0, 0, 0);
    meshRenderWire(&m, 1, 2, 0);
  }
  benchReport(state, m);
  meshFree(&m);
}
BENCHMARK(BM_RenderWire)->Arg(32)->Unit(benchmark::kMillisecond);

// The geometry alone, nothing drawn: what the pipeline costs the CPU before
// the device rasterises.
void BM_TransformLight(benchmark::State& state) {
  benchBoard();
  Mesh m = benchSphere((int)state.range(0), (int)state.range(0) * 2, 90.0f);
  for (auto _ : state) {
    meshTransform(&m, 1, 2, 0);
    meshCull(&m);
    meshLight(&m);
    benchmark::DoNotOptimize(m.screenVertices[0].r);
  }
  benchReport(state, m);
  meshFree(&m);
}
BENCHMARK(BM_TransformLight)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// The clear alone, to subtract from the rendered figures.
void BM_Clear(benchmark::State& state) {
  benchBoard();
  for (auto _ : state) grBufferClear(0, 0, 0);
}
BENCHMARK(BM_Clear)->Unit(benchmark::kMillisecond);

// The show's own meshes, placed and turned as their scenes do it, when the
// generated data tree is there: scene 1's wire knot, scene 2's textured knot
// and ball (the knot, 9600 faces, is the heaviest mesh of the show).
struct ShowMesh {
  const char* path;
  float scale;
  const char* texture;
  int z, a, b, c;
  bool wire;
};

void BM_ShowMesh(benchmark::State& state, ShowMesh s) {
  struct stat st;
  if (stat(RETRACE_DATA_DIR "/3dObjects", &st) != 0) {
    state.SkipWithError("no generated data tree");
    return;
  }
  hostSetDataDir(RETRACE_DATA_DIR);
  benchBoard();
  Mesh m = {};
  meshLoadD3o(&m, s.path, s.scale, s.texture);
  if (m.faceCount == 0) {
    state.SkipWithError("mesh missing");
    return;
  }
  for (int i = 0; i < m.vertexCount; i++) m.vertices[i].r = m.vertices[i].g = m.vertices[i].b = 255.0f;
  meshSetPosition(&m, 0, 0, s.z);
  for (auto _ : state) {
    grBufferClear(0, 0, 0);
    if (s.wire) {
      meshRenderWire(&m, s.a, s.b, s.c);
    } else {
      meshRenderTextured(&m, s.a, s.b, s.c);
    }
  }
  benchReport(state, m);
  meshFree(&m);
}
BENCHMARK_CAPTURE(BM_ShowMesh, knot_wire, ShowMesh{"3dObjects\\Knot.d3o", 1.0f, nullptr, 100, 0, 358, 0, true})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowMesh, knot_textured,
                  ShowMesh{"3dObjects\\Knot.d3o", 1.5f, "textures\\green.3df", 100, 0, 358, 0, false})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ShowMesh, ball_textured,
                  ShowMesh{"3dObjects\\bal.d3o", 4.0f, "textures\\paars.3df", 0, 0, 2, 1, false})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
