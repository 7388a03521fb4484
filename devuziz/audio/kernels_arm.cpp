// The kernels for 64-bit ARM. NEON is part of every arm64 processor, so
// this path needs no check at load and no target pragma.
#if defined(__aarch64__)

#include "audio/kernels.h"
#include "audio/vector_ops_neon.h"
#include "audio/vector_ops_scalar.h"

const path_kernels devuziz_kernels_neon = kernels_for<ops_neon, ops_scalar>();

#endif
