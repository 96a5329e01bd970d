// The two title cards and the scroll font, lettered through FreeType from a
// Debian font. Black is the chroma key: the background stays exactly black and
// every drawn pixel gets a colour that is not.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datagen.h"

// The texts of the cards; the closing text of the show names the same.
#define TITLE_TEXT "RETRACE"
#define MAKERS_TEXT "THE RETRACE CREW"

namespace {

// Coverage of lettering, 0..1, same size as the picture it is made for.
struct Mask {
  int width, height;
  float* a;
};

bool maskAlloc(Mask* m, int w, int h) {
  m->width = w;
  m->height = h;
  m->a = static_cast<float*>(calloc(static_cast<size_t>(w) * h, sizeof(float)));
  return m->a != nullptr;
}

float maskAt(const Mask* m, int x, int y) {
  if (x < 0 || y < 0 || x >= m->width || y >= m->height) return 0.0f;
  return m->a[static_cast<size_t>(y) * m->width + x];
}

// Decodes the next UTF-8 character of s (the texts hold nothing beyond two bytes).
unsigned nextChar(const char** s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(*s);
  unsigned c = p[0];
  if (c >= 0xC0 && p[1]) {
    c = ((c & 0x1F) << 6) | (p[1] & 0x3F);
    *s += 2;
  } else {
    *s += 1;
  }
  return c;
}

// Extra stroke weight of the lettering, in 1/64 pixel: the outline grows by
// half of it on every side before it is rendered.
int gEmbolden = 0;

// Loads and renders one glyph at the weight gEmbolden asks for.
bool loadGlyph(FT_Face face, FT_UInt gi) {
  if (FT_Load_Glyph(face, gi, FT_LOAD_NO_BITMAP) != 0) return false;
  FT_GlyphSlot g = face->glyph;
  if (gEmbolden > 0 && g->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Embolden(&g->outline, gEmbolden);
  return FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) == 0;
}

// Measures (or, with mask set, draws at pen position x0, baseline y0) a text.
// Returns its width in pixels; top and bottom receive its extent about the baseline.
int layoutText(FT_Face face, const char* text, int tracking, Mask* mask, int x0, int y0, int* top, int* bottom) {
  int pen = 0, hi = 0, lo = 0;
  FT_UInt prev = 0;
  int right = 0;
  for (const char* s = text; *s;) {
    unsigned ch = nextChar(&s);
    FT_UInt gi = FT_Get_Char_Index(face, ch);
    if (prev && gi && FT_HAS_KERNING(face)) {
      FT_Vector k;
      FT_Get_Kerning(face, prev, gi, FT_KERNING_DEFAULT, &k);
      pen += static_cast<int>(k.x >> 6);
    }
    if (!loadGlyph(face, gi)) continue;
    FT_GlyphSlot g = face->glyph;
    const FT_Bitmap* bm = &g->bitmap;
    int gx = pen + g->bitmap_left, gy = -g->bitmap_top;
    if (bm->rows > 0) {
      if (gy < hi) hi = gy;
      if (gy + static_cast<int>(bm->rows) > lo) lo = gy + static_cast<int>(bm->rows);
      if (gx + static_cast<int>(bm->width) > right) right = gx + static_cast<int>(bm->width);
    }
    if (mask) {
      for (unsigned r = 0; r < bm->rows; ++r)
        for (unsigned c = 0; c < bm->width; ++c) {
          int x = x0 + gx + static_cast<int>(c), y = y0 + gy + static_cast<int>(r);
          if (x < 0 || y < 0 || x >= mask->width || y >= mask->height) continue;
          float v = bm->buffer[r * bm->pitch + c] / 255.0f;
          float* d = &mask->a[static_cast<size_t>(y) * mask->width + x];
          if (v > *d) *d = v;
        }
    }
    pen += static_cast<int>(g->advance.x >> 6) + tracking;
    prev = gi;
  }
  if (top) *top = hi;
  if (bottom) *bottom = lo;
  return right;
}

// Largest pixel size at which the text fits maxW x maxH; draws it centred.
void letterCentred(FT_Face face, const char* text, int tracking, Mask* mask, int cx, int cy, int maxW, int maxH) {
  int size = maxH * 2, top = 0, bottom = 0, w = 0;
  for (; size > 6; --size) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    w = layoutText(face, text, tracking, nullptr, 0, 0, &top, &bottom);
    if (w <= maxW && bottom - top <= maxH) break;
  }
  layoutText(face, text, tracking, mask, cx - w / 2, cy - (top + bottom) / 2, nullptr, nullptr);
}

// Largest distance-limited spread of the mask: the outline's coverage.
void maskSpread(const Mask* src, Mask* dst, int radius) {
  for (int y = 0; y < src->height; ++y)
    for (int x = 0; x < src->width; ++x) {
      float best = 0.0f;
      for (int j = -radius; j <= radius; ++j)
        for (int i = -radius; i <= radius; ++i) {
          float d = std::sqrt(static_cast<float>(i * i + j * j));
          if (d > radius + 0.5f) continue;
          float fall = saturate(radius + 0.5f - d);
          float v = maskAt(src, x + i, y + j) * fall;
          if (v > best) best = v;
        }
      dst->a[static_cast<size_t>(y) * dst->width + x] = best;
    }
}

struct LetterStyle {
  Vec3 top, mid, horizon, bottom;  // the chrome gradient, top of the letters to their foot
  Vec3 outline;
  int outlineRadius;
};

// Colours the lettering: chrome gradient by height within [y0, y1), bevel
// light from the upper left, an outline around it; the rest stays exactly black.
void paintLetters(const Mask* fill, const LetterStyle* st, int y0, int y1, Picture* pic) {
  Mask outline;
  if (!maskAlloc(&outline, fill->width, fill->height)) return;
  maskSpread(fill, &outline, st->outlineRadius);
  for (int y = 0; y < pic->height; ++y)
    for (int x = 0; x < pic->width; ++x) {
      float f = maskAt(fill, x, y), o = maskAt(&outline, x, y);
      Vec3 c = v3(0.0f);
      if (o + f >= 0.4f) {
        float t = saturate((static_cast<float>(y) - y0) / static_cast<float>(y1 - y0));
        Vec3 chrome;
        if (t < 0.48f)
          chrome = mix(st->top, st->mid, t / 0.48f);
        else if (t < 0.52f)
          chrome = mix(st->mid, st->horizon, (t - 0.48f) / 0.04f);
        else
          chrome = mix(st->horizon, st->bottom, (t - 0.52f) / 0.48f);
        float gx = maskAt(fill, x + 1, y) - maskAt(fill, x - 1, y);
        float gy = maskAt(fill, x, y + 1) - maskAt(fill, x, y - 1);
        float bevel = 1.0f + 0.35f * (gx + gy);
        chrome = chrome * bevel;
        float cover = f > 0.5f ? 1.0f : f * 2.0f;
        c = mix(st->outline, chrome, cover);
      }
      pic->rgb[static_cast<size_t>(y) * pic->width + x] = v3(saturate(c.x), saturate(c.y), saturate(c.z));
    }
  free(outline.a);
}

bool makeCard(const Output* out, FT_Face face, const char* name, const char* text, int w, int h, int tracking,
              const LetterStyle* st, int marginX, int marginY) {
  Mask m;
  Picture pic;
  if (!maskAlloc(&m, w, h)) return false;
  if (!pictureAlloc(&pic, w, h)) {
    free(m.a);
    return false;
  }
  letterCentred(face, text, tracking, &m, w / 2, h / 2, w - 2 * marginX, h - 2 * marginY);
  // The gradient follows the letters' own height.
  int y0 = h, y1 = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (m.a[static_cast<size_t>(y) * w + x] > 0.5f) {
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
      }
  if (y1 <= y0) y0 = 0, y1 = h;
  paintLetters(&m, st, y0, y1 + 1, &pic);
  bool ok = pictureSavePcx(out, name, &pic, true);
  pictureFree(&pic);
  free(m.a);
  return ok;
}

// 26 glyphs A..Z of 32x32 side by side; each letter centred in its cell.
bool makeFont(const Output* out, FT_Face face) {
  const int cell = 32, w = cell * 26, h = cell;
  Mask m;
  Picture pic;
  if (!maskAlloc(&m, w, h)) return false;
  if (!pictureAlloc(&pic, w, h)) {
    free(m.a);
    return false;
  }
  // The strips are laid over the scene at about a tenth of their strength,
  // so the letters are as heavy and as tall as the cells allow: strokes
  // thickened by 3 pixels, capitals 28 pixels tall with their outline inside
  // rows 1..30. A letter too wide for its cell is narrowed to fit, so that
  // all of them stand as tall.
  gEmbolden = 3 * 64;
  int size = 44;
  for (; size > 8; --size) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
    int top, bottom;
    layoutText(face, "H", 0, nullptr, 0, 0, &top, &bottom);
    if (bottom - top <= 28) break;
  }
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
  int capTop, capBottom;
  layoutText(face, "H", 0, nullptr, 0, 0, &capTop, &capBottom);
  int baseline = cell / 2 - (capTop + capBottom) / 2;
  const int widest = cell - 4;  // room for the outline on both sides
  for (int g = 0; g < 26; ++g) {
    char s[2] = {static_cast<char>('A' + g), 0};
    FT_UInt gi = FT_Get_Char_Index(face, static_cast<FT_ULong>(s[0]));
    FT_Set_Transform(face, nullptr, nullptr);
    loadGlyph(face, gi);
    int inked = static_cast<int>(face->glyph->bitmap.width);
    if (inked > widest) {
      FT_Matrix narrow = {static_cast<FT_Fixed>(65536.0 * (widest - 0.5) / inked), 0, 0, 0x10000};
      FT_Set_Transform(face, &narrow, nullptr);
      loadGlyph(face, gi);
      inked = static_cast<int>(face->glyph->bitmap.width);
    }
    int left = face->glyph->bitmap_left;
    int x0 = g * cell + (cell - inked) / 2 - left;
    // Draw into a mask limited to this cell.
    Mask cellMask;
    if (!maskAlloc(&cellMask, w, h)) break;
    layoutText(face, s, 0, &cellMask, x0, baseline, nullptr, nullptr);
    for (int y = 0; y < h; ++y)
      for (int x = g * cell; x < (g + 1) * cell; ++x)
        m.a[static_cast<size_t>(y) * w + x] = cellMask.a[static_cast<size_t>(y) * w + x];
    free(cellMask.a);
  }
  FT_Set_Transform(face, nullptr, nullptr);
  gEmbolden = 0;
  // Near white with a faint cool-to-warm sheen, in a dark rim that darkens
  // what lies under the letters' edges.
  LetterStyle st = {{1.0f, 1.0f, 1.0f}, {1.0f, 0.97f, 0.86f}, {0.86f, 0.94f, 1.0f}, {1.0f, 1.0f, 0.96f},
                    {0.03f, 0.03f, 0.06f}, 1};
  paintLetters(&m, &st, baseline + capTop, baseline + capBottom, &pic);
  // No colour may bleed from one cell into the next, nor touch the strip's
  // top and bottom rows.
  for (int x = 0; x < w; ++x) pic.rgb[x] = pic.rgb[static_cast<size_t>(h - 1) * w + x] = v3(0.0f);
  for (int g = 1; g < 26; ++g)
    for (int y = 0; y < h; ++y) {
      pic.rgb[static_cast<size_t>(y) * w + g * cell] = v3(0.0f);
      pic.rgb[static_cast<size_t>(y) * w + g * cell - 1] = v3(0.0f);
    }
  bool ok = pictureSavePcx(out, "Ascii4", &pic, true);
  pictureFree(&pic);
  free(m.a);
  return ok;
}

}  // namespace

bool makeLettering(const Output* out, const char* fontDir) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return false;
  char path[1024];
  FT_Face bold;
  snprintf(path, sizeof path, "%s/DejaVuSans-Bold.ttf", fontDir);
  if (FT_New_Face(lib, path, 0, &bold) != 0) {
    fprintf(stderr, "retrace-datagen: cannot open font %s\n", path);
    FT_Done_FreeType(lib);
    return false;
  }
  LetterStyle title = {{0.70f, 0.85f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.22f, 0.10f, 0.40f}, {1.0f, 0.62f, 0.22f},
                       {0.10f, 0.12f, 0.35f}, 3};
  LetterStyle makers = {{1.0f, 1.0f, 1.0f}, {0.75f, 0.88f, 1.0f}, {0.30f, 0.35f, 0.70f}, {0.65f, 0.80f, 1.0f},
                        {0.10f, 0.12f, 0.35f}, 2};
  bool ok = makeCard(out, bold, "Text1", TITLE_TEXT, 640, 114, 6, &title, 28, 10);
  ok = makeCard(out, bold, "Text2", MAKERS_TEXT, 480, 55, 3, &makers, 10, 4) && ok;
  ok = makeFont(out, bold) && ok;
  FT_Done_Face(bold);
  FT_Done_FreeType(lib);
  return ok;
}
