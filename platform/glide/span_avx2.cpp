// The specialised span routines built for AVX2: eight floats a step in the
// interpolation pass and three-operand forms in the integer passes. Built
// without fused multiply-add so that every sum rounds as in the baseline copy.
#define SPAN_KERNEL_NS spanAvx2
#define SPAN_KERNEL_BODY
#include "span_kernels.h"
