// Triangle and line set-up: 12.4 fixed-point vertex positions, a top-left
// fill rule, parameter planes sampled at pixel centres, and the spans that
// carry each covered run of pixels through the pipeline. At render scale N
// the vertices are taken times N and everything after works in device
// pixels: the same 1/16-pixel snap, fill rule and centres, N times finer.
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "device.h"
#include "span.h"

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Vertices further than this from the origin (in pixels, either axis) are
// outside what the board's 12.4 set-up holds; a primitive with one is dropped.
// NaN fails the same test. A million pixels keeps every edge product in 64 bits.
constexpr float kMaxCoord = 1048576.0f;

struct Vertex {
  float x, y;
  float p[kParCount];
};

inline float readFloat(const void* v, int offset) {
  float f;
  memcpy(&f, (const char*)v + offset, sizeof f);
  return f;
}

// A vertex's position; false when it is out of range (or NaN).
inline bool readPosition(const void* v, float* x, float* y) {
  *x = readFloat(v, gGlide.offXY);
  *y = readFloat(v, gGlide.offXY + 4);
  return fabsf(*x) <= kMaxCoord && fabsf(*y) <= kMaxCoord;
}

// Where the parameters lie in the caller's vertices, -1 for those not
// registered: read once a primitive, not once a vertex.
struct ParamOffsets {
  int rgb, a, q, st0, z;
};

inline ParamOffsets paramOffsets(void) {
  return ParamOffsets{gGlide.offRGB, gGlide.offA, gGlide.offQ, gGlide.offST0, gGlide.offZ};
}

// Bit k set for each parameter k the layout carries.
inline FxU8 paramVaries(const ParamOffsets& o) {
  return (FxU8)((o.rgb >= 0 ? 1 << kParR | 1 << kParG | 1 << kParB : 0) | (o.a >= 0 ? 1 << kParA : 0) |
                (o.q >= 0 ? 1 << kParOow : 0) | (o.st0 >= 0 ? 1 << kParSow | 1 << kParTow : 0) |
                (o.z >= 0 ? 1 << kParZ : 0));
}

// A vertex's parameters, those not registered at their fixed value. Written
// a float at a time, where they go: reading a parameter block back whole
// right after storing it a float at a time stalls on the stores.
inline __attribute__((always_inline)) void readParamsAt(const ParamOffsets& o, const void* v, float* p) {
  if (o.rgb >= 0) {
    p[kParR] = readFloat(v, o.rgb);
    p[kParG] = readFloat(v, o.rgb + 4);
    p[kParB] = readFloat(v, o.rgb + 8);
  } else {
    p[kParR] = p[kParG] = p[kParB] = 0.0f;
  }
  p[kParA] = o.a >= 0 ? readFloat(v, o.a) : 0.0f;  // no alpha registered: 0
  p[kParOow] = o.q >= 0 ? readFloat(v, o.q) : 1.0f;
  if (o.st0 >= 0) {
    p[kParSow] = readFloat(v, o.st0);
    p[kParTow] = readFloat(v, o.st0 + 4);
  } else {
    p[kParSow] = p[kParTow] = 0.0f;
  }
  p[kParZ] = o.z >= 0 ? readFloat(v, o.z) : 0.0f;
}

void readParams(const void* v, float* p) { readParamsAt(paramOffsets(), v, p); }

bool readVertex(const void* v, Vertex* out) {
  if (!readPosition(v, &out->x, &out->y)) return false;
  readParams(v, out->p);
  return true;
}

// Nearest 1/16 device pixel of a screen coordinate: floor(v * 16n + 0.5) with
// the sum rounded as a float, by truncation and a step down for negatives
// (|v| <= kMaxCoord keeps it in range at every scale). 16n is a power of two
// for n = 1, 2, 4, where the product is exact.
inline int32_t snap(float v, int n) {
  const float f = v * (float)(16 * n) + 0.5f;
  const int32_t i = (int32_t)f;
  return i - ((float)i > f ? 1 : 0);
}

// Floor of a / b for b > 0, and the remainder 0 <= a - q b < b: the
// quotient toward zero one less when the remainder is negative, without a
// branch on the sign (which follows the edges and mispredicts).
inline int64_t floorDivRem(int64_t a, int64_t b, int64_t* rem) {
  const int64_t q = a / b, r = a % b;
  const int64_t neg = r >> 63;  // -1 when r < 0
  *rem = r + (b & neg);
  return q + neg;
}
inline int64_t floorDiv(int64_t a, int64_t b) {  // b > 0
  int64_t r;
  return floorDivRem(a, b, &r);
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

struct Edge {
  int64_t x0, y0;  // start, 12.4
  int64_t dx, dy;
  int64_t bias;  // 0 on top and left edges (pixels exactly on them are drawn), 1 elsewhere
};

void makeEdge(Edge* e, int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
  e->x0 = xa;
  e->y0 = ya;
  e->dx = (int64_t)xb - xa;
  e->dy = (int64_t)yb - ya;
  // With y growing downwards and the interior on the positive side, a left
  // edge runs upwards and a top edge runs to the right.
  const bool topLeft = e->dy < 0 || (e->dy == 0 && e->dx > 0);
  e->bias = topLeft ? 0 : 1;
}

// Walks one sloped edge down the rows: the edge's bound on the pixel columns
// of each row, exactly, by stepping a floor division (quotient and remainder)
// instead of dividing again on every row.
//   E(Px) = dx * (Py - y0) - dy * (Px - x0) >= bias, with Px = 16 px + 8:
//   dy > 0: px <= floor((c - bias - 8 dy) / (16 dy))     (an upper bound: q)
//   dy < 0: px >= -floor((c - bias + 8 k) / (16 k)), k = -dy (a lower bound: -q)
// where c = dx * (Py - y0) + dy * x0 grows by 16 dx from one row to the next.
// A horizontal edge bounds the rows instead (rowsInside).
struct EdgeWalk {
  int64_t q, r;  // current quotient and remainder, 0 <= r < den
  int64_t den;
  int64_t stepQ, stepR;
};

void walkStart(EdgeWalk* w, const Edge* e, int64_t py16) {
  const int64_t c = e->dx * (py16 - e->y0) + e->dy * e->x0;
  const int64_t k = e->dy > 0 ? e->dy : -e->dy;
  const int64_t num = e->dy > 0 ? c - e->bias - 8 * k : c - e->bias + 8 * k;
  w->den = 16 * k;
  w->q = floorDivRem(num, w->den, &w->r);
  w->stepQ = floorDivRem(16 * e->dx, w->den, &w->stepR);
}

// The carry is taken without a branch (its pattern follows the slope): from
// the sign of r - den, as a mask (0 <= r, stepR < den).
inline void walkStep(EdgeWalk* w) {
  const int64_t t = w->r + w->stepR - w->den;
  const int64_t noCarry = t >> 63;  // -1 when r + stepR < den, else 0
  w->q += w->stepQ + 1 + noCarry;
  w->r = t + (w->den & noCarry);
}

// A horizontal edge (dy = 0) passes a row when dx * (16 py + 8 - y0) >= bias:
// below it when it runs right (bias 0), above it when it runs left (bias 1).
void rowsInside(const Edge* e, int64_t* rowLo, int64_t* rowHi) {
  if (e->dx > 0) {
    const int64_t first = ceilDiv(e->y0 - 8 + e->bias, 16);
    if (first > *rowLo) *rowLo = first;
  } else {
    const int64_t last = floorDiv(e->y0 - 8 - e->bias, 16);
    if (last < *rowHi) *rowHi = last;
  }
}

// A triangle's parameter planes in double, in pixels from its first vertex
// (x0, y0): p0 there, the x step as the float the spans use, the y step.
struct Planes {
  double p0[kParCount], dpdx[kParCount], dpdy[kParCount];
  double x0, y0;
};

// The columns of the walks' current row, lo..hi (lo > hi when none), and
// the walks moved on to the next row: lower bound -lw.q, upper bound uw.q.
inline __attribute__((always_inline)) bool rowColumns(EdgeWalk* lw, EdgeWalk* uw, int64_t clipLo, int64_t clipHi,
                                                      int64_t* lo, int64_t* hi) {
  const int64_t a = -lw->q, b = uw->q;
  walkStep(lw);
  walkStep(uw);
  *lo = a > clipLo ? a : clipLo;
  *hi = b < clipHi ? b : clipHi;
  return *lo <= *hi;
}

inline __attribute__((always_inline)) void rowSpanStart(GlideSpan* span, int py, int64_t lo, int64_t hi) {
  span->y = py;
  span->x0 = (int)lo;
  span->x1 = (int)hi + 1;
}

// Draws rows ya..yb-1 between a lower-bound walk and an upper-bound one,
// with the parameters at the centre of each row's first pixel, summed as
// (p0 + dpdx cx) + dpdy cy.
void triangleRows(GlideSpan* span, GlideSpanFn fn, const Planes* pl, EdgeWalk* lw, EdgeWalk* uw, int ya, int yb,
                  int64_t clipLo, int64_t clipHi) {
  for (int py = ya; py < yb; py++) {
    int64_t lo, hi;
    if (!rowColumns(lw, uw, clipLo, clipHi, &lo, &hi)) continue;
    rowSpanStart(span, py, lo, hi);
    const double cx = lo + 0.5 - pl->x0, cy = py + 0.5 - pl->y0;
#if defined(__SSE2__)
    // Two parameters a step, with the scalar sum's operations in its order.
    const __m128d vx = _mm_set1_pd(cx), vy = _mm_set1_pd(cy);
    for (int k = 0; k < kParCount; k += 4) {
      const __m128d a = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(pl->p0 + k), _mm_mul_pd(_mm_loadu_pd(pl->dpdx + k), vx)),
                                   _mm_mul_pd(_mm_loadu_pd(pl->dpdy + k), vy));
      const __m128d b =
          _mm_add_pd(_mm_add_pd(_mm_loadu_pd(pl->p0 + k + 2), _mm_mul_pd(_mm_loadu_pd(pl->dpdx + k + 2), vx)),
                     _mm_mul_pd(_mm_loadu_pd(pl->dpdy + k + 2), vy));
      _mm_storeu_ps(span->p + k, _mm_movelh_ps(_mm_cvtpd_ps(a), _mm_cvtpd_ps(b)));
    }
#else
    for (int k = 0; k < kParCount; k++) span->p[k] = (float)(pl->p0[k] + pl->dpdx[k] * cx + pl->dpdy[k] * cy);
#endif
    fn(span);
  }
}

#if defined(__x86_64__)
// The same with four parameters a step, for processors with AVX2: the same
// operations on each, so the same bits (no fused multiply-add).
__attribute__((target("avx2"))) void triangleRowsAvx2(GlideSpan* span, GlideSpanFn fn, const Planes* pl, EdgeWalk* lw,
                                                      EdgeWalk* uw, int ya, int yb, int64_t clipLo, int64_t clipHi) {
  for (int py = ya; py < yb; py++) {
    int64_t lo, hi;
    if (!rowColumns(lw, uw, clipLo, clipHi, &lo, &hi)) continue;
    rowSpanStart(span, py, lo, hi);
    const double cx = lo + 0.5 - pl->x0, cy = py + 0.5 - pl->y0;
    const __m256d vx = _mm256_set1_pd(cx), vy = _mm256_set1_pd(cy);
    for (int k = 0; k < kParCount; k += 4) {
      const __m256d a =
          _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(pl->p0 + k), _mm256_mul_pd(_mm256_loadu_pd(pl->dpdx + k), vx)),
                        _mm256_mul_pd(_mm256_loadu_pd(pl->dpdy + k), vy));
      _mm_storeu_ps(span->p + k, _mm256_cvtpd_ps(a));
    }
    fn(span);
  }
}

// 1 when the processor has AVX2 (and RETRACE_NO_AVX2 is not set), 0 when not, -1 before the first look.
// Atomic: the workers' first triangles may look at once (each finds the same answer).
std::atomic<int> gRasterAvx2{-1};
#endif

typedef void (*TriangleRowsFn)(GlideSpan*, GlideSpanFn, const Planes*, EdgeWalk*, EdgeWalk*, int, int, int64_t, int64_t);

TriangleRowsFn triangleRowsPick(void) {
#if defined(__x86_64__)
  int avx2 = gRasterAvx2.load(std::memory_order_relaxed);
  if (avx2 < 0) {
    avx2 = __builtin_cpu_supports("avx2") && !getenv("RETRACE_NO_AVX2") ? 1 : 0;
    gRasterAvx2.store(avx2, std::memory_order_relaxed);
  }
  if (avx2) return triangleRowsAvx2;
#endif
  return triangleRows;
}

}  // namespace

void grDrawTriangle(const void* a, const void* b, const void* c) {
  if (gGlide.drawHook) {
    const void* vs[3] = {a, b, c};
    gGlide.drawHook(gGlide.drawUser, 3, vs);
  }
  if (!a || !b || !c) return;
  const GlideDraw* d = &gGlide.d;
  if (d->clipX0 >= d->clipX1 || d->clipY0 >= d->clipY1) return;
  // Positions first: a triangle culled or off the window reads no more.
  // (Each snapped as it is read: the floats go through no memory, where
  // reading them back two at a time would wait for the stores before.)
  const void* vs[3] = {a, b, c};
  int32_t X[3], Y[3];
  // The show's clippers cut to the clip window's inclusive maxima and leave
  // vertices exactly on them, meaning "up to and including that column or
  // row". Such a vertex stands for the far side of that pixel, so that a
  // full-width sprite cut to 0..639 fills columns 0 to 639. The move depends
  // on the vertex alone, so triangles sharing it still meet without a gap.
  // At scale n the last column's block starts n device pixels before the
  // window's edge, and the move is one screen pixel: n device pixels.
  const int n = gGlide.scale;
  const int32_t lastX = (int32_t)(d->clipX1 - n) * 16, lastY = (int32_t)(d->clipY1 - n) * 16;
  for (int i = 0; i < 3; i++) {
    float x, y;
    if (!readPosition(vs[i], &x, &y)) return;
    X[i] = snap(x, n);
    Y[i] = snap(y, n);
    if (X[i] == lastX) X[i] += 16 * n;
    if (Y[i] == lastY) Y[i] += 16 * n;
  }
  // Signed area, positive for a triangle that runs clockwise on the screen.
  const int64_t area = ((int64_t)X[1] - X[0]) * ((int64_t)Y[2] - Y[0]) - ((int64_t)X[2] - X[0]) * ((int64_t)Y[1] - Y[0]);
  if (area == 0) return;
  if (d->st.cullMode == GR_CULL_NEGATIVE && area < 0) return;
  if (d->st.cullMode == GR_CULL_POSITIVE && area > 0) return;
  const int32_t minY = Y[0] < Y[1] ? (Y[0] < Y[2] ? Y[0] : Y[2]) : (Y[1] < Y[2] ? Y[1] : Y[2]);
  const int32_t maxY = Y[0] > Y[1] ? (Y[0] > Y[2] ? Y[0] : Y[2]) : (Y[1] > Y[2] ? Y[1] : Y[2]);
  int64_t rowLo = ceilDiv((int64_t)minY - 8, 16), rowHi = floorDiv((int64_t)maxY - 8, 16);
  if (rowLo < d->clipY0) rowLo = d->clipY0;
  if (rowHi > d->clipY1 - 1) rowHi = d->clipY1 - 1;
  if (rowLo > rowHi) return;
  if (gGlide.lfbLocked) glideLfbKeepShadow();
  if (!gGlide.resolved) glideDrawResolve();
  // Recorded, the command is built in the stream's own slot: one copy of the
  // vertices, not two.
  GlideTriangleCmd local;
  const bool recording = glideRecording();
  GlideTriangleCmd* t = recording ? glideRecordTriangle((int)rowLo, (int)rowHi) : &local;
  const int order[3] = {0, area < 0 ? 2 : 1, area < 0 ? 1 : 2};
  const ParamOffsets o = paramOffsets();
  for (int i = 0; i < 3; i++) {
    t->X[i] = X[order[i]];
    t->Y[i] = Y[order[i]];
    readParamsAt(o, vs[order[i]], t->p[i]);
  }
  t->rowLo = (int)rowLo;
  t->rowHi = (int)rowHi;
  t->varies = paramVaries(o);
  if (!recording) glideTriangleRun(d, t, &kGlideAllRows);
}

void glideTriangleRun(const GlideDraw* d, const GlideTriangleCmd* t, const GlideRows* rows) {
  if (!glideRowsTouch(rows, t->rowLo, t->rowHi)) return;
  const int32_t* X = t->X;
  const int32_t* Y = t->Y;
  Edge e[3];
  makeEdge(&e[0], X[0], Y[0], X[1], Y[1]);
  makeEdge(&e[1], X[1], Y[1], X[2], Y[2]);
  makeEdge(&e[2], X[2], Y[2], X[0], Y[0]);
  // Each row lies between one edge that bounds its columns from below (the
  // interior to its right: dy < 0) and one from above (dy > 0). Two of the
  // edges share a side and meet at the middle vertex: the upper one of them
  // bounds the rows down to that vertex, the lower one those past it. The
  // other, on rows where it does not bound the triangle, lies outside it:
  // its bound is the looser one (the triangle holds each point of the
  // binding edge, and every bound is the same monotone function of where
  // its edge crosses the row), so leaving it out changes no pixel.
  // A horizontal edge bounds the rows instead, and then the sides have an
  // edge each. (The triangle runs clockwise with a nonzero area: it has an
  // edge of each sign of dy, and at most one horizontal.)
  const Edge* lower[2] = {nullptr, nullptr};
  const Edge* upper[2] = {nullptr, nullptr};
  int64_t rowLo = t->rowLo, rowHi = t->rowHi;
  int64_t split = rowHi + 1;  // the first row of the second part
  int nLo = 0, nHi = 0;
  for (int i = 0; i < 3; i++) {
    if (e[i].dy < 0) lower[nLo++] = &e[i];
    else if (e[i].dy > 0) upper[nHi++] = &e[i];
    else rowsInside(&e[i], &rowLo, &rowHi);
  }
  if (rowLo > rowHi || nLo == 0 || nHi == 0) return;
  if (nLo + nHi == 3) {
    const Edge** pair = nLo == 2 ? lower : upper;
    // The pair's upper edge starts at the top (dy > 0) or ends there (dy < 0).
    const int64_t top0 = pair[0]->dy > 0 ? pair[0]->y0 : pair[0]->y0 + pair[0]->dy;
    const int64_t top1 = pair[1]->dy > 0 ? pair[1]->y0 : pair[1]->y0 + pair[1]->dy;
    if (top1 < top0) {
      const Edge* first = pair[1];
      pair[1] = pair[0];
      pair[0] = first;
    }
    const int64_t midY = pair[0]->dy > 0 ? pair[0]->y0 + pair[0]->dy : pair[0]->y0;
    split = floorDiv(midY - 8, 16) + 1;  // rows whose centres are below it
  }
  if (nLo == 1) lower[1] = lower[0];
  if (nHi == 1) upper[1] = upper[0];

  // Parameter planes from the snapped positions, in pixels; the first vertex
  // is the one the caller gave first, whichever way the triangle runs.
  Planes pl;
  pl.x0 = X[0] / 16.0;
  pl.y0 = Y[0] / 16.0;
  const double x1 = X[1] / 16.0 - pl.x0, y1 = Y[1] / 16.0 - pl.y0;
  const double x2 = X[2] / 16.0 - pl.x0, y2 = Y[2] / 16.0 - pl.y0;
  const double inv = 1.0 / (x1 * y2 - x2 * y1);
  GlideSpan span;
  span.d = d;
  // Only the parameters the layout carries vary; the others keep their fixed
  // value (a zero plane adds nothing to it).
  for (int k = 0; k < kParCount; k++) {
    pl.p0[k] = t->p[0][k];
    if (!(t->varies >> k & 1)) {
      span.dp[k] = 0.0f;
      pl.dpdx[k] = pl.dpdy[k] = 0.0;
      continue;
    }
    const double d1 = (double)t->p[1][k] - t->p[0][k], d2 = (double)t->p[2][k] - t->p[0][k];
    span.dp[k] = (float)((d1 * y2 - d2 * y1) * inv);
    pl.dpdx[k] = span.dp[k];
    pl.dpdy[k] = (d2 * x1 - d1 * x2) * inv;
  }

  const GlideSpanFn fn = d->span;
  const int64_t clipLo = d->clipX0, clipHi = d->clipX1 - 1;
  const TriangleRowsFn drawRows = triangleRowsPick();
  glideForRows(rows, (int)rowLo, (int)rowHi, [&](int ya, int yb) {
    EdgeWalk lw, uw;
    int y = ya;
    walkStart(&lw, lower[y < split ? 0 : 1], (int64_t)y * 16 + 8);
    walkStart(&uw, upper[y < split ? 0 : 1], (int64_t)y * 16 + 8);
    if (y < split) {
      const int end = yb < split ? yb : (int)split;
      drawRows(&span, fn, &pl, &lw, &uw, y, end, clipLo, clipHi);
      y = end;
      if (y >= yb) return;
      // Past the middle vertex: the shared side's second edge takes over.
      if (lower[1] != lower[0]) walkStart(&lw, lower[1], (int64_t)y * 16 + 8);
      if (upper[1] != upper[0]) walkStart(&uw, upper[1], (int64_t)y * 16 + 8);
    }
    drawRows(&span, fn, &pl, &lw, &uw, y, yb, clipLo, clipHi);
  });
}

void grDrawLine(const void* a, const void* b) {
  if (gGlide.drawHook) {
    const void* vs[2] = {a, b};
    gGlide.drawHook(gGlide.drawUser, 2, vs);
  }
  if (!a || !b) return;
  const GlideDraw* d = &gGlide.d;
  if (d->clipX0 >= d->clipX1 || d->clipY0 >= d->clipY1) return;
  Vertex v[2];
  if (!readVertex(a, &v[0]) || !readVertex(b, &v[1])) return;
  GlideLineCmd l;
  const int n = gGlide.scale;
  for (int i = 0; i < 2; i++) {
    l.X[i] = snap(v[i].x, n);
    l.Y[i] = snap(v[i].y, n);
    memcpy(l.p[i], v[i].p, sizeof l.p[i]);
  }
  if (l.X[0] == l.X[1] && l.Y[0] == l.Y[1]) return;
  l.thick = gGlide.thinLines ? 1 : n;
  // Every pixel's centre lies within half the line's width of the segment's rows.
  const int32_t y0 = l.Y[0] < l.Y[1] ? l.Y[0] : l.Y[1], y1 = l.Y[0] < l.Y[1] ? l.Y[1] : l.Y[0];
  const int64_t lo = floorDiv((int64_t)y0, 16) - l.thick, hi = floorDiv((int64_t)y1, 16) + l.thick;
  l.rowLo = (int)(lo < d->clipY0 ? d->clipY0 : lo);
  l.rowHi = (int)(hi > d->clipY1 - 1 ? d->clipY1 - 1 : hi);
  if (l.rowLo > l.rowHi) return;
  if (gGlide.lfbLocked) glideLfbKeepShadow();
  if (!gGlide.resolved) glideDrawResolve();
  if (glideRecording()) glideRecordLine(&l);
  else glideLineRun(d, &l, &kGlideAllRows);
}

void glideLineRun(const GlideDraw* d, const GlideLineCmd* l, const GlideRows* rows) {
  if (!glideRowsTouch(rows, l->rowLo, l->rowHi)) return;
  const int32_t* X = l->X;
  const int32_t* Y = l->Y;
  const int64_t dx = (int64_t)X[1] - X[0], dy = (int64_t)Y[1] - Y[0];
  const bool xMajor = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
  // Walk the major axis through the pixel centres from the first vertex up to,
  // not including, the second: a polyline draws each shared vertex once. The
  // minor coordinate picks the pixel it falls in.
  const int64_t ma0 = xMajor ? X[0] : Y[0], ma1 = xMajor ? X[1] : Y[1];
  const int64_t mi0 = xMajor ? Y[0] : X[0], mi1 = xMajor ? Y[1] : X[1];
  const int64_t len = ma1 - ma0, dmi = mi1 - mi0;
  int64_t first, last;
  if (len > 0) {
    first = ceilDiv(ma0 - 8, 16);
    last = ceilDiv(ma1 - 8, 16) - 1;
  } else {
    first = floorDiv(ma1 - 8, 16) + 1;
    last = floorDiv(ma0 - 8, 16);
  }
  const int64_t clipLo = xMajor ? d->clipX0 : d->clipY0;
  const int64_t clipHi = xMajor ? d->clipX1 - 1 : d->clipY1 - 1;
  const int64_t minorLo = xMajor ? d->clipY0 : d->clipX0;
  const int64_t minorHi = xMajor ? d->clipY1 - 1 : d->clipX1 - 1;
  if (first < clipLo) first = clipLo;
  if (last > clipHi) last = clipHi;
  if (first > last) return;
  float dp[kParCount];
  for (int k = 0; k < kParCount; k++) dp[k] = l->p[1][k] - l->p[0][k];
  const GlideSpanFn lineFn = d->span;
  // A line t pixels wide covers, at each step of the major axis, the t pixels
  // across whose centres lie within t/2 of the exact minor position (the
  // nearer side on a tie): the last of them is the pixel holding that
  // position moved on by (t - 1) / 2. One wide, that is the pixel it falls in.
  const int64_t t = l->thick;
  const int64_t alen = len > 0 ? len : -len;
  auto minorLast = [&](int64_t m) {
    const int64_t c16 = m * 16 + 8 - ma0;  // from the first vertex, 1/16 pixel
    const int64_t num = mi0 * len + dmi * c16;
    return floorDiv((len > 0 ? num : -num) + (t - 1) * 8 * alen, 16 * alen);
  };
  auto draw = [&](int64_t m0, int64_t m1, int64_t yLo, int64_t yHi) {  // m0..m1 inclusive
    for (int64_t m = m0; m <= m1; m++) {
      const int64_t top = minorLast(m);
      int64_t a = top - t + 1, b = top;  // the pixels across, inclusive
      if (a < minorLo) a = minorLo;
      if (b > minorHi) b = minorHi;
      if (xMajor) {
        if (a < yLo) a = yLo;
        if (b > yHi) b = yHi;
      } else if (m < yLo || m > yHi) {
        continue;
      }
      if (a > b) continue;
      const float f = (float)(m * 16 + 8 - ma0) / (float)len;
      GlideSpan span;
      span.d = d;
      for (int k = 0; k < kParCount; k++) {
        span.p[k] = l->p[0][k] + dp[k] * f;
        span.dp[k] = 0.0f;
      }
      if (xMajor) {
        // One pixel a row down the column; the same values in each.
        span.x0 = (int)m;
        span.x1 = span.x0 + 1;
        for (int64_t y = a; y <= b; y++) {
          span.y = (int)y;
          lineFn(&span);
        }
      } else {
        span.y = (int)m;
        span.x0 = (int)a;
        span.x1 = (int)b + 1;
        lineFn(&span);
      }
    }
  };
  // The rows move monotonically along an x-major line: a row's pixels are
  // the columns whose rows (last - t + 1 .. last) hold it.
  const int64_t yA = xMajor ? minorLast(first) : 0, yB = xMajor ? minorLast(last) : 0;
  const bool rising = yB >= yA;
  const int64_t lo = (rising ? yA : yB) - (t - 1), hi = rising ? yB : yA;
  // The first m in [first, last + 1] whose last row is past y (before it, when falling).
  auto boundary = [&](int64_t y) {
    int64_t a = first, b = last + 1;
    while (a < b) {
      const int64_t mid = a + (b - a) / 2;
      const int64_t r = minorLast(mid);
      if (rising ? r > y : r < y) b = mid;
      else a = mid + 1;
    }
    return a;
  };
  if (xMajor && t > 1) {
    // Wide and x-major: each row's run of columns is one span, its values
    // stepped per column, in place of a span for every pixel.
    const float step = 16.0f / (float)len;
    const int64_t ylo = lo < minorLo ? minorLo : lo, yhi = hi > minorHi ? minorHi : hi;
    glideForRows(rows, (int)ylo, (int)yhi, [&](int ya, int yb) {
      for (int y = ya; y < yb; y++) {
        const int64_t m0 = rising ? boundary(y - 1) : boundary(y + t);
        const int64_t m1 = (rising ? boundary(y + t - 1) : boundary(y)) - 1;
        if (m0 > m1) continue;
        const float f = (float)(m0 * 16 + 8 - ma0) / (float)len;
        GlideSpan span;
        span.d = d;
        span.y = y;
        span.x0 = (int)m0;
        span.x1 = (int)m1 + 1;
        for (int k = 0; k < kParCount; k++) {
          span.p[k] = l->p[0][k] + dp[k] * f;
          span.dp[k] = dp[k] * step;
        }
        lineFn(&span);
      }
    });
    return;
  }
  if (rows->count == 1) {
    draw(first, last, 0, gGlide.height - 1);
    return;
  }
  if (!xMajor) {
    glideForRows(rows, (int)first, (int)last, [&](int ya, int yb) { draw(ya, yb - 1, ya, yb - 1); });
    return;
  }
  // Each owned run of rows takes the columns whose rows meet it.
  const int rlo = (int)(lo < 0 ? 0 : lo), rhi = (int)(hi > gGlide.height - 1 ? gGlide.height - 1 : hi);
  glideForRows(rows, rlo, rhi, [&](int ya, int yb) {
    int64_t m0, m1;
    if (rising) {
      m0 = boundary(ya - 1);
      m1 = boundary(yb - 1 + t - 1) - 1;
    } else {
      m0 = boundary(yb + t - 1);
      m1 = boundary(ya) - 1;
    }
    draw(m0, m1, ya, yb - 1);
  });
}

void glideRasterReset(void) {}
