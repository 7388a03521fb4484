// The kernels for any processor: one lane at a time, the scalar path.
#include "audio/kernels.h"
#include "audio/vector_ops_scalar.h"

const path_kernels devuziz_kernels_generic =
    kernels_for<ops_scalar, ops_scalar>();
