// Our software Glide 3 device: the calls, types and constants the show uses,
// under the names that programs of the time wrote against. Everything here is
// declared in our own words; the behaviour is that of a single-TMU board with
// two 640x480 RGB565 colour buffers and one 16-bit depth buffer.
//
// Below the Glide calls, a few platform calls (prefixed glide) let the host
// and the tests reach what a real board kept to itself: the front buffer, the
// swap hook, dithering, the "no board" switch, a draw recorder and a state
// snapshot.
#pragma once

#include <cstdint>

typedef uint32_t FxU32;
typedef int32_t FxI32;
typedef uint16_t FxU16;
typedef uint8_t FxU8;
typedef int32_t FxBool;
#define FXTRUE 1
#define FXFALSE 0

typedef FxU32 GrColor_t;  // 32-bit colour in the format grSstWinOpen chose (the show: RGBA)
typedef FxU8 GrAlpha_t;
typedef FxI32 GrChipID_t;
typedef FxU32 GrContext_t;
typedef FxI32 GrCombineFunction_t;
typedef FxI32 GrCombineFactor_t;
typedef FxI32 GrCombineLocal_t;
typedef FxI32 GrCombineOther_t;
typedef FxI32 GrAlphaBlendFnc_t;
typedef FxI32 GrCmpFnc_t;
typedef FxI32 GrDepthBufferMode_t;
typedef FxI32 GrCullMode_t;
typedef FxI32 GrChromakeyMode_t;
typedef FxI32 GrTextureFilterMode_t;
typedef FxI32 GrTextureClampMode_t;
typedef FxI32 GrLOD_t;
typedef FxI32 GrAspectRatio_t;
typedef FxI32 GrTextureFormat_t;
typedef FxI32 GrLock_t;
typedef FxI32 GrBuffer_t;
typedef FxI32 GrLfbWriteMode_t;
typedef FxI32 GrOriginLocation_t;
typedef FxI32 GrScreenResolution_t;
typedef FxI32 GrScreenRefresh_t;
typedef FxI32 GrColorFormat_t;
typedef FxI32 GrCoordinateSpaceMode_t;

// grGet
#define GR_NUM_BOARDS 0x0f

// Combine functions (colour, alpha and the texture unit)
#define GR_COMBINE_FUNCTION_ZERO 0x0
#define GR_COMBINE_FUNCTION_NONE GR_COMBINE_FUNCTION_ZERO
#define GR_COMBINE_FUNCTION_LOCAL 0x1
#define GR_COMBINE_FUNCTION_LOCAL_ALPHA 0x2
#define GR_COMBINE_FUNCTION_SCALE_OTHER 0x3
#define GR_COMBINE_FUNCTION_BLEND_OTHER GR_COMBINE_FUNCTION_SCALE_OTHER
#define GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL 0x4
#define GR_COMBINE_FUNCTION_SCALE_OTHER_ADD_LOCAL_ALPHA 0x5
#define GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL 0x6
#define GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL 0x7
#define GR_COMBINE_FUNCTION_BLEND GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL
#define GR_COMBINE_FUNCTION_SCALE_OTHER_MINUS_LOCAL_ADD_LOCAL_ALPHA 0x8
#define GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL 0x9
#define GR_COMBINE_FUNCTION_BLEND_LOCAL GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL
#define GR_COMBINE_FUNCTION_SCALE_MINUS_LOCAL_ADD_LOCAL_ALPHA 0x10

// Combine factors
#define GR_COMBINE_FACTOR_ZERO 0x0
#define GR_COMBINE_FACTOR_NONE GR_COMBINE_FACTOR_ZERO
#define GR_COMBINE_FACTOR_LOCAL 0x1
#define GR_COMBINE_FACTOR_OTHER_ALPHA 0x2
#define GR_COMBINE_FACTOR_LOCAL_ALPHA 0x3
#define GR_COMBINE_FACTOR_TEXTURE_ALPHA 0x4
#define GR_COMBINE_FACTOR_DETAIL_FACTOR GR_COMBINE_FACTOR_TEXTURE_ALPHA
#define GR_COMBINE_FACTOR_TEXTURE_RGB 0x5
#define GR_COMBINE_FACTOR_LOD_FRACTION GR_COMBINE_FACTOR_TEXTURE_RGB
#define GR_COMBINE_FACTOR_ONE 0x8
#define GR_COMBINE_FACTOR_ONE_MINUS_LOCAL 0x9
#define GR_COMBINE_FACTOR_ONE_MINUS_OTHER_ALPHA 0xa
#define GR_COMBINE_FACTOR_ONE_MINUS_LOCAL_ALPHA 0xb
#define GR_COMBINE_FACTOR_ONE_MINUS_TEXTURE_ALPHA 0xc
#define GR_COMBINE_FACTOR_ONE_MINUS_DETAIL_FACTOR GR_COMBINE_FACTOR_ONE_MINUS_TEXTURE_ALPHA
#define GR_COMBINE_FACTOR_ONE_MINUS_LOD_FRACTION 0xd

#define GR_COMBINE_LOCAL_ITERATED 0x0
#define GR_COMBINE_LOCAL_CONSTANT 0x1
#define GR_COMBINE_LOCAL_NONE GR_COMBINE_LOCAL_CONSTANT
#define GR_COMBINE_LOCAL_DEPTH 0x2

#define GR_COMBINE_OTHER_ITERATED 0x0
#define GR_COMBINE_OTHER_TEXTURE 0x1
#define GR_COMBINE_OTHER_CONSTANT 0x2
#define GR_COMBINE_OTHER_NONE GR_COMBINE_OTHER_CONSTANT

// Blend factors. 0x2 and 0x6 name the source's colour as destination factors
// and the destination's colour as source factors.
#define GR_BLEND_ZERO 0x0
#define GR_BLEND_SRC_ALPHA 0x1
#define GR_BLEND_SRC_COLOR 0x2
#define GR_BLEND_DST_COLOR GR_BLEND_SRC_COLOR
#define GR_BLEND_DST_ALPHA 0x3
#define GR_BLEND_ONE 0x4
#define GR_BLEND_ONE_MINUS_SRC_ALPHA 0x5
#define GR_BLEND_ONE_MINUS_SRC_COLOR 0x6
#define GR_BLEND_ONE_MINUS_DST_COLOR GR_BLEND_ONE_MINUS_SRC_COLOR
#define GR_BLEND_ONE_MINUS_DST_ALPHA 0x7
#define GR_BLEND_ALPHA_SATURATE 0xf
#define GR_BLEND_PREFOG_COLOR GR_BLEND_ALPHA_SATURATE

#define GR_CMP_NEVER 0
#define GR_CMP_LESS 1
#define GR_CMP_EQUAL 2
#define GR_CMP_LEQUAL 3
#define GR_CMP_GREATER 4
#define GR_CMP_NOTEQUAL 5
#define GR_CMP_GEQUAL 6
#define GR_CMP_ALWAYS 7

#define GR_DEPTHBUFFER_DISABLE 0
#define GR_DEPTHBUFFER_ZBUFFER 1
#define GR_DEPTHBUFFER_WBUFFER 2
#define GR_DEPTHBUFFER_ZBUFFER_COMPARE_TO_BIAS 3
#define GR_DEPTHBUFFER_WBUFFER_COMPARE_TO_BIAS 4

#define GR_CULL_DISABLE 0
#define GR_CULL_NEGATIVE 1
#define GR_CULL_POSITIVE 2

#define GR_CHROMAKEY_DISABLE 0
#define GR_CHROMAKEY_ENABLE 1

#define GR_TEXTUREFILTER_POINT_SAMPLED 0
#define GR_TEXTUREFILTER_BILINEAR 1
#define GR_TEXTURECLAMP_WRAP 0
#define GR_TEXTURECLAMP_CLAMP 1
#define GR_TEXTURECLAMP_MIRROR_EXT 2

#define GR_MIPMAPLEVELMASK_EVEN 1
#define GR_MIPMAPLEVELMASK_ODD 2
#define GR_MIPMAPLEVELMASK_BOTH 3

#define GR_TMU0 0
#define GR_TMU1 1

// Tables for the texture unit: the narrow-channel tables of YIQ textures and
// the palette of P8 and AP88 textures (256 entries of 0x00RRGGBB / 0xAARRGGBB).
typedef FxI32 GrTexTable_t;
#define GR_TEXTABLE_NCC0 0x0
#define GR_TEXTABLE_NCC1 0x1
#define GR_TEXTABLE_PALETTE 0x2

// Texel formats; below 0x8 a texel is 8 bits, from 0x8 on 16 bits.
#define GR_TEXFMT_RGB_332 0x0
#define GR_TEXFMT_YIQ_422 0x1
#define GR_TEXFMT_ALPHA_8 0x2
#define GR_TEXFMT_INTENSITY_8 0x3
#define GR_TEXFMT_ALPHA_INTENSITY_44 0x4
#define GR_TEXFMT_P_8 0x5
#define GR_TEXFMT_ARGB_8332 0x8
#define GR_TEXFMT_AYIQ_8422 0x9
#define GR_TEXFMT_RGB_565 0xa
#define GR_TEXFMT_ARGB_1555 0xb
#define GR_TEXFMT_ARGB_4444 0xc
#define GR_TEXFMT_ALPHA_INTENSITY_88 0xd
#define GR_TEXFMT_AP_88 0xe

// Level of detail and aspect, as log2 values.
#define GR_LOD_LOG2_1 0
#define GR_LOD_LOG2_2 1
#define GR_LOD_LOG2_4 2
#define GR_LOD_LOG2_8 3
#define GR_LOD_LOG2_16 4
#define GR_LOD_LOG2_32 5
#define GR_LOD_LOG2_64 6
#define GR_LOD_LOG2_128 7
#define GR_LOD_LOG2_256 8
#define GR_ASPECT_LOG2_8x1 3
#define GR_ASPECT_LOG2_4x1 2
#define GR_ASPECT_LOG2_2x1 1
#define GR_ASPECT_LOG2_1x1 0
#define GR_ASPECT_LOG2_1x2 -1
#define GR_ASPECT_LOG2_1x4 -2
#define GR_ASPECT_LOG2_1x8 -3

#define GR_LFB_READ_ONLY 0
#define GR_LFB_WRITE_ONLY 1
#define GR_BUFFER_FRONTBUFFER 0
#define GR_BUFFER_BACKBUFFER 1
#define GR_BUFFER_AUXBUFFER 2
#define GR_LFBWRITEMODE_565 0x0
#define GR_LFBWRITEMODE_555 0x1
#define GR_LFBWRITEMODE_1555 0x2
#define GR_LFBWRITEMODE_888 0x4
#define GR_LFBWRITEMODE_8888 0x5
#define GR_LFBWRITEMODE_ANY 0xff
#define GR_ORIGIN_UPPER_LEFT 0
#define GR_ORIGIN_LOWER_LEFT 1
#define GR_ORIGIN_ANY 0xff

#define GR_RESOLUTION_640x480 0x7
#define GR_REFRESH_60Hz 0x0
#define GR_COLORFORMAT_ARGB 0
#define GR_COLORFORMAT_ABGR 1
#define GR_COLORFORMAT_RGBA 2
#define GR_COLORFORMAT_BGRA 3

#define GR_WINDOW_COORDS 0
#define GR_CLIP_COORDS 1

// grVertexLayout parameters
#define GR_PARAM_XY 0x01
#define GR_PARAM_Z 0x02
#define GR_PARAM_W 0x03
#define GR_PARAM_Q 0x04
#define GR_PARAM_A 0x10
#define GR_PARAM_RGB 0x20
#define GR_PARAM_PARGB 0x30
#define GR_PARAM_ST0 0x40
#define GR_PARAM_ST1 0x41
#define GR_PARAM_Q0 0x50
#define GR_PARAM_Q1 0x51
#define GR_PARAM_DISABLE 0
#define GR_PARAM_ENABLE 1

typedef struct {
  GrLOD_t smallLodLog2;
  GrLOD_t largeLodLog2;
  GrAspectRatio_t aspectRatioLog2;
  GrTextureFormat_t format;
  void* data;  // all levels, largest first, as the 3DF file holds them
} GrTexInfo;

typedef struct {
  int size;
  void* lfbPtr;
  FxU32 strideInBytes;
  GrLfbWriteMode_t writeMode;
  GrOriginLocation_t origin;
} GrLfbInfo_t;

// 3DF file information, filled by gu3dfGetInfo and gu3dfLoad.
typedef struct {
  FxU32 width, height;  // of the largest level
  GrLOD_t small_lod, large_lod;
  GrAspectRatio_t aspect_ratio;
  GrTextureFormat_t format;
} Gu3dfHeader;

// The narrow-channel (YIQ) decompression table of YIQ_422 and AYIQ_8422 files.
typedef struct {
  FxU8 yRGB[16];
  int16_t iRGB[4][3];
  int16_t qRGB[4][3];
  FxU32 packed_data[12];
} GuNccTable;

typedef struct {
  FxU32 data[256];  // 0x00RRGGBB (AP88: 0xAARRGGBB)
} GuTexPalette;

typedef union {
  GuNccTable nccTable;
  GuTexPalette palette;
} GuTexTable;

typedef struct {
  Gu3dfHeader header;
  GuTexTable table;
  void* data;         // caller-allocated, mem_required bytes, before gu3dfLoad
  FxU32 mem_required; // bytes of all texel levels
} Gu3dfInfo;

// ---- Glide calls ----
FxU32 grGet(FxU32 pname, FxU32 plength, FxI32* params);  // bytes written, 0 if none
void grGlideInit(void);
void grGlideShutdown(void);
void grSstSelect(int whichSst);
void grCoordinateSpace(GrCoordinateSpaceMode_t mode);
GrContext_t grSstWinOpen(FxU32 hWnd, GrScreenResolution_t resolution, GrScreenRefresh_t refresh,
                         GrColorFormat_t format, GrOriginLocation_t origin, int nColBuffers,
                         int nAuxBuffers);
FxBool grSstWinClose(GrContext_t context);
void grVertexLayout(FxU32 param, FxI32 offset, FxU32 mode);

void grBufferClear(GrColor_t color, GrAlpha_t alpha, FxU32 depth);
void grBufferSwap(FxU32 swapInterval);

void grDrawTriangle(const void* a, const void* b, const void* c);
void grDrawLine(const void* a, const void* b);

void grColorCombine(GrCombineFunction_t function, GrCombineFactor_t factor, GrCombineLocal_t local,
                    GrCombineOther_t other, FxBool invert);
void grAlphaCombine(GrCombineFunction_t function, GrCombineFactor_t factor, GrCombineLocal_t local,
                    GrCombineOther_t other, FxBool invert);
void grAlphaBlendFunction(GrAlphaBlendFnc_t rgbSf, GrAlphaBlendFnc_t rgbDf, GrAlphaBlendFnc_t alphaSf,
                          GrAlphaBlendFnc_t alphaDf);
void grConstantColorValue(GrColor_t value);
void grDepthBufferMode(GrDepthBufferMode_t mode);
void grDepthBufferFunction(GrCmpFnc_t function);
void grDepthMask(FxBool enable);
void grColorMask(FxBool rgb, FxBool alpha);
void grCullMode(GrCullMode_t mode);
void grChromakeyMode(GrChromakeyMode_t mode);
void grChromakeyValue(GrColor_t value);
void grDisableAllEffects(void);
void grClipWindow(FxU32 minx, FxU32 miny, FxU32 maxx, FxU32 maxy);  // maxima inclusive

FxU32 grTexTextureMemRequired(FxU32 evenOdd, GrTexInfo* info);
void grTexDownloadMipMap(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info);
void grTexSource(GrChipID_t tmu, FxU32 startAddress, FxU32 evenOdd, GrTexInfo* info);
void grTexFilterMode(GrChipID_t tmu, GrTextureFilterMode_t minFilter, GrTextureFilterMode_t magFilter);
void grTexCombine(GrChipID_t tmu, GrCombineFunction_t rgbFunction, GrCombineFactor_t rgbFactor,
                  GrCombineFunction_t alphaFunction, GrCombineFactor_t alphaFactor, FxBool rgbInvert,
                  FxBool alphaInvert);
void grTexClampMode(GrChipID_t tmu, GrTextureClampMode_t s, GrTextureClampMode_t t);
// Loads a palette (GuTexPalette) or a narrow-channel table (GuNccTable) into the texture unit.
// A board starts with both all zero, so P8, AP88 and YIQ textures read black until one is loaded.
void grTexDownloadTable(GrTexTable_t type, void* data);

FxBool grLfbLock(GrLock_t type, GrBuffer_t buffer, GrLfbWriteMode_t writeMode, GrOriginLocation_t origin,
                 FxBool pixelPipeline, GrLfbInfo_t* info);
FxBool grLfbUnlock(GrLock_t type, GrBuffer_t buffer);
void grLfbConstantAlpha(GrAlpha_t alpha);

FxBool gu3dfGetInfo(const char* filename, Gu3dfInfo* info);
FxBool gu3dfLoad(const char* filename, Gu3dfInfo* info);

// ---- Platform calls: ours, for the host, the data generator and the tests ----
#define GLIDE_WIDTH 640
#define GLIDE_HEIGHT 480
#define GLIDE_LFB_STRIDE 1024               // pixels per row of the locked frame buffer
#define GLIDE_TMU_MEMORY (4u * 1024u * 1024u)  // bytes of TMU 0 memory

#define GLIDE_MAX_SCALE 4

// The render scale N: the board draws into buffers of 640N x 480N device
// pixels. Vertices, clip windows and clears keep the show's 640x480
// coordinates and are drawn at N times their size; a frame-buffer lock still
// hands out 640x480 pixels, each written one covering its N x N block. Every
// picture the platform calls below return or pass is at the device's size:
// glideFrameWidth() x glideFrameHeight() RGB565, rows of glideFrameWidth().
// Setting it draws all that was recorded and clears the buffers; values
// outside 1..GLIDE_MAX_SCALE are refused (false).
FxBool glideSetRenderScale(int n);
int glideRenderScale(void);
int glideFrameWidth(void);
int glideFrameHeight(void);
// Lines are drawn N device pixels wide at scale N, covering what they cover
// at scale 1; with thin lines on, one device pixel wide.
void glideSetThinLines(FxBool on);

// Called by grBufferSwap after the buffers have traded places: interval is the
// argument of grBufferSwap, front the picture now shown (the device's size, see
// above). The host paces and presents here. With no hook, swaps return at once.
typedef void (*GlideSwapHook)(void* user, FxU32 interval, const FxU16* front);
void glideSetSwapHook(GlideSwapHook hook, void* user);
// The same, but called as soon as the frame is handed to the drawing threads,
// so that the show goes on to its next frame while they draw this one. Such
// a hook must not read front itself: glideFrontCopy copies it when it is
// drawn, and glideFrontBuffer waits for it.
void glideSetSwapHookEarly(GlideSwapHook hook, void* user);
// dst (the device's size) receives the front buffer as it was swapped: at
// once, or, while the frame is still drawing, once it is drawn and before
// anything else is drawn. Called from an early swap hook; glideFrontCopyWait
// returns once dst is complete.
void glideFrontCopy(FxU16* dst);
void glideFrontCopyWait(void);

void glideSetDither(FxBool on);     // 4x4 ordered dither on 16-bit writes (default on)
void glideSetNoBoard(FxBool none);  // grGet(GR_NUM_BOARDS) then answers 0
const FxU16* glideFrontBuffer(void);  // the device's size, rows of glideFrameWidth()
const FxU16* glideBackBuffer(void);
const FxU16* glideDepthBuffer(void);
void glideReset(void);  // back to the state of a freshly opened board (tests)

// Threads that draw, the caller's included (1 to kGlideMaxThreads; 0 or less
// chooses glideDefaultThreads). With 1 the calls draw as they are made and no
// thread is started; with more they are recorded and drawn by all of them at
// the next swap or read of the buffers. Every frame is the same either way.
#define kGlideMaxThreads 64
void glideSetThreads(int n);
int glideThreads(void);
int glideDefaultThreads(void);  // the processor's threads, up to where more stop helping

// Draw recorder for tests: called for every grDrawTriangle (count 3) and
// grDrawLine (count 2) with the caller's vertex pointers, before rasterising.
typedef void (*GlideDrawHook)(void* user, int count, const void* const* vertices);
void glideSetDrawHook(GlideDrawHook hook, void* user);

// The render state as the device holds it, for tests to read back.
typedef struct {
  FxI32 colorFunction, colorFactor, colorLocal, colorOther, colorInvert;
  FxI32 alphaFunction, alphaFactor, alphaLocal, alphaOther, alphaInvert;
  FxI32 texRgbFunction, texRgbFactor, texAlphaFunction, texAlphaFactor, texRgbInvert, texAlphaInvert;
  FxI32 blendRgbSf, blendRgbDf, blendAlphaSf, blendAlphaDf;
  GrColor_t constantColor;
  FxI32 depthMode, depthFunction, depthMask;
  FxI32 colorMaskRgb, colorMaskAlpha;
  FxI32 cullMode;
  FxI32 chromakeyMode;
  GrColor_t chromakeyValue;
  FxU32 clipMinX, clipMinY, clipMaxX, clipMaxY;  // inclusive
  FxI32 texMinFilter, texMagFilter, texClampS, texClampT;
  FxU32 texStartAddress;
  GrTexInfo texInfo;
  GrAlpha_t lfbConstantAlpha;
} GlideState;
void glideGetState(GlideState* out);

// Writes a 3DF file (header lines and big-endian texels) for the data generator.
// palette is used for P8 and AP88 (256 entries), else ignored. False on error.
FxBool gu3dfWrite(const char* path, const Gu3dfHeader* header, const FxU32* palette, const void* texels);
