// 3DF texture files: the reader the show loads its textures with, and the
// writer the data generator makes them with.
//
// A file is four text lines ("3df v1.1", the format name, "lod range: s l",
// "aspect ratio: w h"), then for P8 and AP88 a palette of 256 big-endian
// 0x00RRGGBB words, for YIQ and AYIQ8422 a narrow-channel table of 16 + 12 + 12
// big-endian 16-bit values, then the texels of every level from the largest
// down, 16-bit texels big-endian.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "host.h"
#include "glide.h"
#include "gu3df.h"

namespace {

struct FormatName {
  const char* name;
  GrTextureFormat_t format;
};
// Used in both directions: parseHeader looks a name up without regard to case, gu3dfWrite looks up
// the name for a format. A format without a row here can be neither read nor written.
const FormatName kFormats[] = {
    {"RGB332", GR_TEXFMT_RGB_332},       {"YIQ", GR_TEXFMT_YIQ_422},           {"A8", GR_TEXFMT_ALPHA_8},
    {"I8", GR_TEXFMT_INTENSITY_8},       {"AI44", GR_TEXFMT_ALPHA_INTENSITY_44}, {"P8", GR_TEXFMT_P_8},
    {"ARGB8332", GR_TEXFMT_ARGB_8332},   {"AYIQ8422", GR_TEXFMT_AYIQ_8422},   {"RGB565", GR_TEXFMT_RGB_565},
    {"ARGB1555", GR_TEXFMT_ARGB_1555},   {"ARGB4444", GR_TEXFMT_ARGB_4444},   {"AI88", GR_TEXFMT_ALPHA_INTENSITY_88},
    {"AP88", GR_TEXFMT_AP_88},
};

constexpr size_t kMaxFile = 1u << 20;  // the largest legal file is well under 200 KiB
constexpr int kNccBytes = (16 + 12 + 12) * 2;

// Exponent of v when it is a power of two from 1 to 256, else -1: 256 gives 8, while 0, 48 and
// negative values give -1, which parseHeader refuses.
int log2Exact(int v) {
  for (int i = 0; i <= 8; i++)
    if ((1 << i) == v) return i;
  return -1;
}

// Relies on the numeric order of the enum: the 16-bit formats start at GR_TEXFMT_ARGB_8332 and the
// 8-bit ones lie below it.
int bytesPerTexel(GrTextureFormat_t f) { return f >= GR_TEXFMT_ARGB_8332 ? 2 : 1; }
bool hasPalette(GrTextureFormat_t f) { return f == GR_TEXFMT_P_8 || f == GR_TEXFMT_AP_88; }
bool hasNcc(GrTextureFormat_t f) { return f == GR_TEXFMT_YIQ_422 || f == GR_TEXFMT_AYIQ_8422; }

// aspect is the log2 of width over height, so its sign says which side is shortened. The short
// side stops at 1: lod 8 with aspect 3 gives 256 x 32, but lod 1 with aspect 3 gives 2 x 1, since
// 2 >> 3 is 0.
void levelSize(int lod, int aspect, FxU32* w, FxU32* h) {
  const FxU32 side = 1u << lod;
  if (aspect >= 0) {
    *w = side;
    *h = side >> aspect ? side >> aspect : 1;
  } else {
    *h = side;
    *w = side >> -aspect ? side >> -aspect : 1;
  }
}

// A 565 texture with levels 4, 2 and 1 and aspect 0 takes (16 + 4 + 1) * 2 = 42 bytes. The largest
// header the callers accept comes to 174762, far from overflowing 32 bits.
FxU32 texelBytes(const Gu3dfHeader* h) {
  FxU32 total = 0;
  for (int lod = h->large_lod; lod >= h->small_lod; lod--) {
    FxU32 w, hh;
    levelSize(lod, h->aspect_ratio, &w, &hh);
    total += w * hh * (FxU32)bytesPerTexel(h->format);
  }
  return total;
}

// The whole file in memory; false when it is missing, empty or too large.
struct Blob {
  // From readBlob this is a malloc block that the caller frees. The parse functions point it at
  // the caller's const bytes instead, so nothing may write or free through it there.
  unsigned char* data;
  size_t size;
};

bool readBlob(const char* path, Blob* b) {
  b->data = nullptr;
  b->size = 0;
  if (!path) return false;
  FILE* f = hostFileOpen(path, "rb");
  if (!f) return false;
  b->data = (unsigned char*)malloc(kMaxFile + 1);
  if (!b->data) {
    fclose(f);
    return false;
  }
  // Asking for one byte more than the limit is what reveals an oversized file: exactly kMaxFile
  // bytes pass, one more makes size exceed it.
  b->size = fread(b->data, 1, kMaxFile + 1, f);
  fclose(f);
  if (b->size == 0 || b->size > kMaxFile) {
    free(b->data);
    b->data = nullptr;
    return false;
  }
  return true;
}

// Reads one newline-terminated line (at most 63 characters, a CR before the
// newline dropped) starting at *pos.
bool readLine(const Blob* b, size_t* pos, char* out) {
  size_t n = 0;
  while (*pos < b->size) {
    const char c = (char)b->data[(*pos)++];
    if (c == '\n') {
      if (n > 0 && out[n - 1] == '\r') n--;
      out[n] = 0;
      return true;
    }
    // The newline test comes first, so a line of exactly 63 characters still passes and leaves
    // room for the terminator in a 64-byte buffer. A CR counts towards the 63. A zero byte means
    // binary data, not a header line.
    if (c == 0 || n >= 63) return false;
    out[n++] = c;
  }
  // The data ended before a newline, so an unterminated last line is refused.
  return false;
}

// Parses the header; *pos ends at the first byte of binary data.
bool parseHeader(const Blob* b, Gu3dfHeader* h, size_t* pos) {
  char line[64];
  *pos = 0;
  // Only the prefix is compared; whatever version number follows is accepted.
  if (!readLine(b, pos, line) || strncmp(line, "3df v", 5) != 0) return false;
  if (!readLine(b, pos, line)) return false;
  int format = -1;
  for (const FormatName& f : kFormats)
    if (strcasecmp(line, f.name) == 0) format = f.format;
  if (format < 0) return false;
  int small = 0, large = 0, aw = 0, ah = 0;
  // Catches trailing text: with anything but white space after the second number, sscanf returns 3
  // instead of 2 and the line is refused.
  char extra;
  if (!readLine(b, pos, line) || sscanf(line, "lod range: %d %d %c", &small, &large, &extra) != 2) return false;
  if (!readLine(b, pos, line) || sscanf(line, "aspect ratio: %d %d %c", &aw, &ah, &extra) != 2) return false;
  const int ls = log2Exact(small), ll = log2Exact(large), lw = log2Exact(aw), lh = log2Exact(ah);
  // The smaller level comes first, and one side of the aspect ratio must be 1 with the other at
  // most 8: "4 1" passes, "4 2" and "16 1" do not.
  if (ls < 0 || ll < 0 || ls > ll || lw < 0 || lh < 0 || lw > 3 || lh > 3 || (lw != 0 && lh != 0)) return false;
  h->small_lod = ls;
  h->large_lod = ll;
  // One of the two is 0 here, so the difference keeps the whole ratio: 8:1 gives 3, 1:8 gives -3.
  h->aspect_ratio = lw - lh;
  h->format = format;
  levelSize(ll, h->aspect_ratio, &h->width, &h->height);
  return true;
}

// Built byte by byte because the binary data starts wherever the text ends, at any alignment. The
// casts come before the shifts so that a top byte of 0x80 or more does not overflow an int.
inline FxU32 be32(const unsigned char* p) {
  return (FxU32)p[0] << 24 | (FxU32)p[1] << 16 | (FxU32)p[2] << 8 | p[3];
}
inline FxU16 be16(const unsigned char* p) { return (FxU16)(p[0] << 8 | p[1]); }

}  // namespace

// Looks at the header alone, so success does not mean the texels are there. On failure info is
// left untouched.
bool glide3dfParseInfo(const unsigned char* data, size_t size, Gu3dfInfo* info) {
  if (!info || !data) return false;
  const Blob b{(unsigned char*)data, size};
  Gu3dfHeader h;
  size_t pos;
  if (!parseHeader(&b, &h, &pos)) return false;
  info->header = h;
  info->mem_required = texelBytes(&h);
  return true;
}

// Expects info as glide3dfParseInfo filled it, with data then pointed at a buffer of at least
// mem_required bytes. The refusals come before the first store, so a failed load changes neither
// info nor the buffer.
bool glide3dfParseLoad(const unsigned char* data, size_t size, Gu3dfInfo* info) {
  if (!info || !info->data || !data) return false;
  const Blob b{(unsigned char*)data, size};
  Gu3dfHeader h;
  size_t pos;
  if (!parseHeader(&b, &h, &pos)) return false;
  const FxU32 bytes = texelBytes(&h);
  // The caller sized data from mem_required; a file that now says more is refused.
  if (bytes > info->mem_required) return false;
  const size_t tableBytes = hasPalette(h.format) ? 1024 : hasNcc(h.format) ? kNccBytes : 0;
  // pos never passes size, so the subtraction cannot wrap. Bytes after the last texel are ignored.
  if (b.size - pos < tableBytes + bytes) return false;
  info->header = h;
  const unsigned char* p = b.data + pos;
  if (hasPalette(h.format)) {
    for (int i = 0; i < 256; i++) info->table.palette.data[i] = be32(p + 4 * i);
  } else if (hasNcc(h.format)) {
    GuNccTable* t = &info->table.nccTable;
    for (int i = 0; i < 16; i++) t->yRGB[i] = (FxU8)be16(p + 2 * i);
    for (int i = 0; i < 12; i++) t->iRGB[i / 3][i % 3] = (int16_t)be16(p + 32 + 2 * i);
    for (int i = 0; i < 12; i++) t->qRGB[i / 3][i % 3] = (int16_t)be16(p + 56 + 2 * i);
    // The packed form the board's table registers take.
    for (int i = 0; i < 4; i++) {
      t->packed_data[i] = (FxU32)t->yRGB[4 * i] | (FxU32)t->yRGB[4 * i + 1] << 8 |
                          (FxU32)t->yRGB[4 * i + 2] << 16 | (FxU32)t->yRGB[4 * i + 3] << 24;
    }
    for (int i = 0; i < 4; i++) {
      // Three signed values packed as 9-bit two's complement, the first in the highest bits. The
      // mask cuts off the sign extension that would spill into the neighbours: -16 becomes 0x1F0.
      // Words 4 to 7 hold I, 8 to 11 hold Q.
      t->packed_data[4 + i] = ((FxU32)t->iRGB[i][0] & 0x1FF) << 18 | ((FxU32)t->iRGB[i][1] & 0x1FF) << 9 |
                              ((FxU32)t->iRGB[i][2] & 0x1FF);
      t->packed_data[8 + i] = ((FxU32)t->qRGB[i][0] & 0x1FF) << 18 | ((FxU32)t->qRGB[i][1] & 0x1FF) << 9 |
                              ((FxU32)t->qRGB[i][2] & 0x1FF);
    }
  }
  p += tableBytes;
  if (bytesPerTexel(h.format) == 1) {
    memcpy(info->data, p, bytes);
  } else {
    // 16-bit texels are stored in the host's byte order, so info->data must be aligned for FxU16.
    FxU16* out = (FxU16*)info->data;
    for (FxU32 i = 0; i < bytes / 2; i++) out[i] = be16(p + 2 * i);
  }
  return true;
}

FxBool gu3dfGetInfo(const char* filename, Gu3dfInfo* info) {
  if (!info) return FXFALSE;
  Blob b;
  if (!readBlob(filename, &b)) return FXFALSE;
  const bool ok = glide3dfParseInfo(b.data, b.size, info);
  free(b.data);
  return ok ? FXTRUE : FXFALSE;
}

// Reads and parses the file afresh, so mem_required and data must be set from an earlier
// gu3dfGetInfo; its size is checked again in case the file has changed.
FxBool gu3dfLoad(const char* filename, Gu3dfInfo* info) {
  if (!info || !info->data) return FXFALSE;
  Blob b;
  if (!readBlob(filename, &b)) return FXFALSE;
  const bool ok = glide3dfParseLoad(b.data, b.size, info);
  free(b.data);
  return ok ? FXTRUE : FXFALSE;
}

// texels holds the levels back to back, largest first, with 16-bit texels in host order. palette
// is read only for P8 and AP88 and may be null otherwise. The arguments are checked before the
// file is opened, so a refused call does not truncate an existing file.
FxBool gu3dfWrite(const char* path, const Gu3dfHeader* header, const FxU32* palette, const void* texels) {
  if (!path || !header || !texels) return FXFALSE;
  const Gu3dfHeader* h = header;
  if (h->large_lod < 0 || h->large_lod > 8 || h->small_lod < 0 || h->small_lod > h->large_lod ||
      h->aspect_ratio < -3 || h->aspect_ratio > 3)
    return FXFALSE;
  const char* name = nullptr;
  for (const FormatName& f : kFormats)
    if (f.format == h->format) name = f.name;
  if (!name || hasNcc(h->format)) return FXFALSE;  // we write no YIQ textures
  if (hasPalette(h->format) && !palette) return FXFALSE;
  FILE* f = fopen(path, "wb");
  if (!f) return FXFALSE;
  // Undoes the lw - lh of parseHeader: aspect_ratio -2 is written as "1 4", 0 as "1 1".
  const int aw = h->aspect_ratio >= 0 ? 1 << h->aspect_ratio : 1;
  const int ah = h->aspect_ratio < 0 ? 1 << -h->aspect_ratio : 1;
  bool ok = fprintf(f, "3df v1.1\n%s\nlod range: %d %d\naspect ratio: %d %d\n", name, 1 << h->small_lod,
                    1 << h->large_lod, aw, ah) > 0;
  if (ok && hasPalette(h->format)) {
    unsigned char buf[1024];
    for (int i = 0; i < 256; i++) {
      // Shifts rather than a plain copy of the words, so the file is big-endian whatever the
      // host's byte order.
      buf[4 * i] = (unsigned char)(palette[i] >> 24);
      buf[4 * i + 1] = (unsigned char)(palette[i] >> 16);
      buf[4 * i + 2] = (unsigned char)(palette[i] >> 8);
      buf[4 * i + 3] = (unsigned char)palette[i];
    }
    ok = fwrite(buf, 1, sizeof buf, f) == sizeof buf;
  }
  const FxU32 bytes = texelBytes(h);
  if (ok && bytesPerTexel(h->format) == 1) {
    ok = fwrite(texels, 1, bytes, f) == bytes;
  } else if (ok) {
    const FxU16* in = (const FxU16*)texels;
    for (FxU32 i = 0; ok && i < bytes / 2; i++) {
      const unsigned char be[2] = {(unsigned char)(in[i] >> 8), (unsigned char)in[i]};
      ok = fwrite(be, 1, 2, f) == 2;
    }
  }
  // Buffered data may reach the disk only on closing, so a failure here also counts as a failed
  // write.
  if (fclose(f) != 0) ok = false;
  return ok ? FXTRUE : FXFALSE;
}
