// Screen-space clipping against the clip rectangle (inclusive edges): the
// triangle clipper, the trivial line reject and the sprite quad clipper.
// Outside vertices are cut against one edge each; whatever still falls
// outside is left to the device's clip window.
#include <cmath>

#include "glide.h"
#include "mesh.h"
#include "show.h"

int32_t gFarZ = 9000;  // world z beyond which a mesh is hidden
int32_t gNearZ = 130;  // camera z a face needs at one vertex at least

// Edge codes: the side a vertex is cut against.
enum { kEdgeTop = 0, kEdgeRight = 1, kEdgeBottom = 2, kEdgeLeft = 3 };

static bool gClipOut[3];  // per vertex of the current triangle: outside the rectangle
static int gClipCode[3];  // its edge code, valid only when outside

// The later test wins: above-left is cut at the top, above-right at the
// right, anything below at the bottom.
static void clipClassify(int i, const ScreenVertex* v) {
  gClipOut[i] = false;
  if (v->x < (float)gClipMinX) gClipOut[i] = true, gClipCode[i] = kEdgeLeft;
  if (v->y < (float)gClipMinY) gClipOut[i] = true, gClipCode[i] = kEdgeTop;
  if (v->x > (float)gClipMaxX) gClipOut[i] = true, gClipCode[i] = kEdgeRight;
  if (v->y > (float)gClipMaxY) gClipOut[i] = true, gClipCode[i] = kEdgeBottom;
}

void clipDrawTriangle(const ScreenVertex* a, const ScreenVertex* b, const ScreenVertex* c) {
  clipClassify(0, a);
  clipClassify(1, b);
  clipClassify(2, c);
  bool oa = gClipOut[0], ob = gClipOut[1], oc = gClipOut[2];
  ScreenVertex t1 = {}, t2 = {};

  if (!oa && !ob && !oc) {
    grDrawTriangle(a, b, c);
  } else if (oa && ob && oc) {
    // dropped, even where it covers the rectangle
  } else if (oa && ob) {
    clipEdge(c, a, &t1, gClipCode[0]);
    clipEdge(c, b, &t2, gClipCode[1]);
    grDrawTriangle(&t1, &t2, c);
  } else if (oa && oc) {
    clipEdge(b, a, &t1, gClipCode[0]);
    clipEdge(b, c, &t2, gClipCode[2]);
    grDrawTriangle(&t1, &t2, b);
  } else if (ob && oc) {
    clipEdge(a, b, &t1, gClipCode[1]);
    clipEdge(a, c, &t2, gClipCode[2]);
    grDrawTriangle(&t1, &t2, a);
  } else if (oa) {
    clipEdge(b, a, &t1, gClipCode[0]);
    clipEdge(c, a, &t2, gClipCode[0]);
    grDrawTriangle(&t1, b, c);
    grDrawTriangle(&t2, &t1, c);
  } else if (ob) {
    clipEdge(a, b, &t1, gClipCode[1]);
    clipEdge(c, b, &t2, gClipCode[1]);
    grDrawTriangle(&t1, a, &t2);
    grDrawTriangle(&t2, a, c);
  } else {
    clipEdge(a, c, &t1, gClipCode[2]);
    clipEdge(b, c, &t2, gClipCode[2]);
    grDrawTriangle(&t1, a, b);
    grDrawTriangle(&t1, &t2, b);
  }
}

void clipEdge(const ScreenVertex* p, const ScreenVertex* q, ScreenVertex* r, int code) {
  float ex = q->x - p->x, ey = q->y - p->y;  // exact differences, for the position
  float dx = truncf(ex), dy = truncf(ey);     // truncated towards zero, for the colours
  r->oow = q->oow;                           // the outside vertex's depth, not interpolated

  float edge, along, exact, truncated;
  switch (code) {
    case kEdgeTop:
    case kEdgeBottom:
      edge = (float)(code == kEdgeTop ? gClipMinY : gClipMaxY);
      r->y = edge;
      r->x = ey != 0.0f ? p->x + (edge - p->y) * ex / ey : p->x;
      along = p->y;
      exact = ey;
      truncated = dy;
      break;
    case kEdgeLeft:
    case kEdgeRight:
      edge = (float)(code == kEdgeLeft ? gClipMinX : gClipMaxX);
      r->x = edge;
      r->y = ex != 0.0f ? p->y + ey * (edge - p->x) / ex : p->y;
      along = p->x;
      exact = ex;
      truncated = dx;
      break;
    default:
      return;
  }

  // The colour fraction is taken against the truncated difference. Vertices
  // less than a pixel apart on the cut axis have none; they fall back on
  // the exact difference (and on P's own values when that too is zero).
  float t;
  if (truncated != 0.0f) {
    t = (along - edge) / truncated;
  } else if (exact != 0.0f) {
    t = (along - edge) / exact;
  } else {
    t = 0.0f;
  }
  r->r = p->r + (p->r - q->r) * t;
  r->g = p->g + (p->g - q->g) * t;
  r->b = p->b + (p->b - q->b) * t;
  r->sow = p->sow + (p->sow - q->sow) * t;
  r->tow = p->tow + (p->tow - q->tow) * t;
}

bool lineVisible(const ScreenVertex* p, const ScreenVertex* q) {
  if (p->x < (float)gClipMinX && q->x < (float)gClipMinX) return false;
  if (p->y < (float)gClipMinY && q->y < (float)gClipMinY) return false;
  if (p->x > (float)gClipMaxX && q->x > (float)gClipMaxX) return false;
  if (p->y > (float)gClipMaxY && q->y > (float)gClipMaxY) return false;
  return true;
}

bool clipQuad(ScreenVertex* tl, ScreenVertex* tr, ScreenVertex* bl, ScreenVertex* br, float k) {
  // Texture steps per pixel across and down, from the corners as given. A
  // quad without width or height has no step; it covers no pixel anyway.
  float w = tr->x - tl->x, h = bl->y - tl->y;
  float su = w != 0.0f ? 255.0f / w * k : 0.0f;
  float sv = h != 0.0f ? 255.0f / h * k : 0.0f;

  if (tr->x < (float)gClipMinX || tl->x > (float)gClipMaxX || bl->y < (float)gClipMinY ||
      tl->y > (float)gClipMaxY)
    return false;

  // Clipped sides get their texture coordinates outright, counted from a
  // texture that starts at 0 on the left and top edges.
  if (tl->x < (float)gClipMinX) {
    tl->sow = ((float)gClipMinX - tl->x) * su;
    tl->x = (float)gClipMinX;
    bl->x = (float)gClipMinX;
    bl->sow = tl->sow;
  }
  if (tl->y < (float)gClipMinY) {
    tl->tow = ((float)gClipMinY - tl->y) * sv;
    tl->y = (float)gClipMinY;
    tr->y = (float)gClipMinY;
    tr->tow = tl->tow;
  }
  if (tr->x > (float)gClipMaxX) {
    tr->sow = ((float)gClipMaxX - tl->x) * su;
    tr->x = (float)gClipMaxX;
    br->x = (float)gClipMaxX;
    br->sow = tr->sow;
  }
  if (bl->y > (float)gClipMaxY) {
    bl->tow = ((float)gClipMaxY - tl->y) * sv;
    bl->y = (float)gClipMaxY;
    br->y = (float)gClipMaxY;
    br->tow = bl->tow;
  }
  return true;
}
