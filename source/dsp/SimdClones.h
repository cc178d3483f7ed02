#pragma once

// Hot loops are compiled twice, for AVX2 with FMA and for plain x86-64; the
// loader picks the first the CPU has, once, when the library is loaded.
// (ThreadSanitizer builds keep one version: its run-time starts too late for
// the resolver.)
#if defined(__x86_64__) && defined(__GNUC__) && ! defined(__clang__) && ! defined(__SANITIZE_THREAD__)
#define AUR_SIMD_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
#define AUR_SIMD_CLONES
#endif
