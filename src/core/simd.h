#pragma once

// Code built for AVX2 inside a file that also runs on processors without it:
//
//   #ifdef HL_X86
//   HL_AVX2_BEGIN
//   ...functions using AVX2...
//   HL_AVX2_END
//   #endif
//
// and called only where hl::hasAvx2() says the processor has it. Functions between the markers
// should stay internal: passing vectors by value between them changes no interface.
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define HL_X86 1

#if defined(__clang__)
#define HL_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define HL_AVX2_END _Pragma("clang attribute pop")
#else
#define HL_AVX2_BEGIN                                                                                          \
    _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")") _Pragma("GCC diagnostic push")                 \
        _Pragma("GCC diagnostic ignored \"-Wpsabi\"")
#define HL_AVX2_END _Pragma("GCC diagnostic pop") _Pragma("GCC pop_options")
#endif

namespace hl {

inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace hl
#endif
