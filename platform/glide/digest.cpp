#include "digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>


uint64_t glideFrameDigest(const FxU16* frame) {
  const FxU16* front = frame;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  static FxU16 little[GLIDE_WIDTH * GLIDE_HEIGHT];  // the pixels byte-swapped
  for (int i = 0; i < GLIDE_WIDTH * GLIDE_HEIGHT; i++) little[i] = (FxU16)(front[i] >> 8 | front[i] << 8);
  front = little;
#endif
  return XXH64(front, sizeof(FxU16) * GLIDE_WIDTH * GLIDE_HEIGHT, 0);
}
