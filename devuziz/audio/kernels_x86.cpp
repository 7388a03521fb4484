// The kernels for x86 processors with AVX2, chosen at load time. The rest
// of the build is compiled for plain x86-64: only what this file defines
// (all of it internal, in unnamed namespaces) is compiled for AVX2.
#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "audio/kernel_api.h"

// Everything included from here on is compiled for AVX2; the headers
// included above keep their plain code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

#include "audio/kernels.h"
#include "audio/vector_ops_avx2.h"
#include "audio/vector_ops_scalar.h"

const path_kernels devuziz_kernels_avx2 = kernels_for<ops_avx2, ops_scalar>();

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif
