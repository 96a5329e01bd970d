// Numbers given on a command line or in a page's address.
#pragma once

// The whole of s as a finite decimal number within lo..hi; false for
// anything else (empty, trailing text, out of range, inf, nan).
bool numberParse(const char* s, double lo, double hi, double* out);
