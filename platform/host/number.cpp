/*
 * Strict strtod wrapper that writes *out only on success.
 */
#include "number.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

bool numberParse(const char* s, double lo, double hi, double* out) {
  if (!s || !*s) return false;
  char* end;
  // strtod never resets errno, so a stale error would reject good text.
  errno = 0;
  double v = strtod(s, &end);
  if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}
