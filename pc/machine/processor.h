#pragma once
// The host processor, for the hot paths that are compiled in several forms:
// a portable one every processor runs, and on x86-64 ones for processors
// with AVX2 and with AVX-512 (function by function, with the compiler's
// target attribute). Each path chooses its form at run time; all give the
// same results.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__EMSCRIPTEN__)
#define KOVA_AVX2_FORMS 1
#define KOVA_TARGET_AVX2 gnu::target("avx2,bmi,bmi2")
// AVX-512 with 16-bit lanes (BW) and the 256-bit forms of its instructions (VL).
#define KOVA_AVX512_FORMS 1
#define KOVA_TARGET_AVX512 gnu::target("avx2,bmi,bmi2,avx512f,avx512bw,avx512vl")
#else
#define KOVA_AVX2_FORMS 0
#define KOVA_AVX512_FORMS 0
#endif

namespace kova {

// AVX2 and BMI2 are there, and the AVX2 forms were compiled.
bool processor_has_avx2();
// AVX2, BMI2 and AVX-512 F, BW and VL are there, and the AVX-512 forms were compiled.
bool processor_has_avx512();

}  // namespace kova
