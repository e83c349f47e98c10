#include "pc/machine/processor.h"

namespace kova {

bool processor_has_avx2() {
#if KOVA_AVX2_FORMS
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
  }();
  return has;
#else
  return false;
#endif
}

bool processor_has_avx512() {
#if KOVA_AVX512_FORMS
  static const bool has = [] {
    __builtin_cpu_init();
    return processor_has_avx2() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace kova
