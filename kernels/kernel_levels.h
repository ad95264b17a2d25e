/* SPDX-License-Identifier: MIT */
/*
 * The kernel levels (generic_iconv/pair_loop.h's kernel_level) on the CPU at
 * hand: which this build has kernels for, and which this CPU runs.
 *
 * On x86-64 the levels above SSE2 are optional and the CPU is asked, once,
 * when an image is loaded: the record of each pair loop names its loop at the
 * best level through a GNU indirect function (pairs/pair_loop_record.h),
 * whose resolver calls kernel_best_level().  The answer is then a constant of
 * the loaded image: a module keeps no state of its own for it, and the
 * conversions never ask again.  Elsewhere the best level is the
 * architecture's baseline, known when compiling.
 */
#ifndef KERNELS_KERNEL_LEVELS_H
#define KERNELS_KERNEL_LEVELS_H

#include "generic_iconv/pair_loop.h"

/*
 * Code that runs while the dynamic linker relocates an image (an indirect
 * function's resolver): before the sanitizers' run-time libraries are set
 * up, so nothing in it may be instrumented.  What a resolver calls is
 * inlined into it, even without optimisation (ICV_LOAD_TIME_INLINE), so that
 * no instrumented call is left.
 */
#if defined(__clang__)
#define ICV_LOAD_TIME                                             \
    __attribute__((no_sanitize("address", "undefined", "thread"), \
                   disable_sanitizer_instrumentation))
#else
#define ICV_LOAD_TIME __attribute__((no_sanitize("address", "undefined", "thread")))
#endif
#define ICV_LOAD_TIME_INLINE ICV_LOAD_TIME __attribute__((always_inline)) inline

/* Whether the best level is chosen when an image is loaded: on x86-64, in
 * ELF images with indirect functions. */
#if defined(__x86_64__) && defined(__ELF__) && defined(__linux__)
#define ICV_KERNEL_LEVEL_AT_LOAD 1
#else
#define ICV_KERNEL_LEVEL_AT_LOAD 0
#endif

/* Whether the NEON kernels are built: AArch64 in little-endian order, which
 * their masks assume. */
#if defined(__aarch64__) && defined(__ARM_NEON) && defined(__BYTE_ORDER__) && \
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define ICV_KERNEL_NEON 1
#else
#define ICV_KERNEL_NEON 0
#endif

/* Whether this build has kernels of the level: the scalar ones, the
 * architecture's baseline, and on x86-64 with a choice at load the optional
 * levels. */
ICV_LOAD_TIME_INLINE constexpr bool kernel_level_built(kernel_level level) {
#if defined(__x86_64__)
    return level == KERNEL_SCALAR || level == KERNEL_SSE2 ||
           (ICV_KERNEL_LEVEL_AT_LOAD && (level == KERNEL_AVX2 || level == KERNEL_AVX512));
#else
    return level == KERNEL_SCALAR || (ICV_KERNEL_NEON && level == KERNEL_NEON);
#endif
}

/* The best level this CPU runs among those built. */
#if ICV_KERNEL_LEVEL_AT_LOAD
ICV_LOAD_TIME_INLINE kernel_level kernel_best_level() {
    /* A resolver may run before the C runtime's start-up has asked the CPU. */
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
        __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("avx2") &&
        __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2"))
        return KERNEL_AVX512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
        __builtin_cpu_supports("bmi2"))
        return KERNEL_AVX2;
    return KERNEL_SSE2; /* every x86-64 CPU */
}
#elif defined(__x86_64__)
ICV_LOAD_TIME_INLINE constexpr kernel_level kernel_best_level() { return KERNEL_SSE2; }
#elif ICV_KERNEL_NEON
ICV_LOAD_TIME_INLINE constexpr kernel_level kernel_best_level() { return KERNEL_NEON; }
#else
ICV_LOAD_TIME_INLINE constexpr kernel_level kernel_best_level() { return KERNEL_SCALAR; }
#endif

/* Whether a CPU whose best level is `best` runs `level`: the best level
 * itself, or one it falls back to. */
ICV_LOAD_TIME_INLINE constexpr bool kernel_level_within(kernel_level level, kernel_level best) {
    kernel_level at = best;
    while (at != level && at != KERNEL_SCALAR) at = kernel_level_below(at);
    return at == level;
}

/* Whether this CPU runs the level, and this build has it. */
inline bool kernel_level_runs(kernel_level level) {
    return kernel_level_built(level) && kernel_level_within(level, kernel_best_level());
}

#endif
