#pragma once
// The host processor, for the hot paths that are compiled in two forms: a
// portable one every processor runs, and on x86-64 one for processors with
// AVX2 (function by function, with the compiler's target attribute). Each
// path chooses its form at run time; both give the same results.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(__EMSCRIPTEN__)
#define KOVA_AVX2_FORMS 1
#define KOVA_TARGET_AVX2 gnu::target("avx2,bmi,bmi2")
#else
#define KOVA_AVX2_FORMS 0
#endif

namespace kova {

// AVX2 and BMI2 are there, and the AVX2 forms were compiled.
bool processor_has_avx2();

}  // namespace kova
