/*
 * Hashes one frame to a 64-bit value that is the same on hosts of either byte order.
 */
#include "digest.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <vector>

uint64_t glideFrameDigest(const FxU16* frame) {
  const FxU16* front = frame;
  const size_t n = (size_t)glideFrameWidth() * glideFrameHeight();
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  // Static, so its memory is reused for the next frame.
  static std::vector<FxU16> little;  // the pixels byte-swapped
  little.resize(n);
  for (size_t i = 0; i < n; i++) little[i] = (FxU16)(front[i] >> 8 | front[i] << 8);
  front = little.data();
#endif
  return XXH64(front, sizeof(FxU16) * n, 0);
}
