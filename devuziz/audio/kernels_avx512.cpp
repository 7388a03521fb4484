// The kernels for x86 processors with AVX-512F, chosen at load time where
// the processor has it (render_paths.cpp). Made like kernels_x86.cpp: only
// what this file defines, all of it internal, is compiled for AVX-512.
#if defined(__x86_64__) || defined(__i386__)

// GCC 12's AVX-512 intrinsics start many results from a register left
// undefined on purpose (`__m512d __Y = __Y;`), which -Wmaybe-uninitialized
// (in some inlined orders -Wuninitialized) reports once they are inlined
// here. Those warnings alone, in this file alone: they are issued at the
// intrinsics' lines, so the pragma comes before their header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "audio/kernel_api.h"

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif

#include "audio/kernels.h"
#include "audio/vector_ops_avx512.h"
#include "audio/vector_ops_scalar.h"

const path_kernels devuziz_kernels_avx512 =
    kernels_for<ops_avx512, ops_scalar>();

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
