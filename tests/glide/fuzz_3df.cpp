// libFuzzer target for the 3DF reader: header parsing and texel loading on
// arbitrary bytes, with the loader's buffer sized exactly as the header asks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gu3df.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Gu3dfInfo info{};
  if (!glide3dfParseInfo(data, size, &info)) return 0;
  if (info.mem_required == 0 || info.mem_required > (1u << 20)) __builtin_trap();  // sizes stay sane
  void* texels = malloc(info.mem_required);
  info.data = texels;
  glide3dfParseLoad(data, size, &info);
  // A buffer one byte short must be refused, never overrun.
  Gu3dfInfo shortInfo = info;
  shortInfo.mem_required = info.mem_required - 1;
  if (glide3dfParseLoad(data, size, &shortInfo)) __builtin_trap();
  free(texels);
  return 0;
}
