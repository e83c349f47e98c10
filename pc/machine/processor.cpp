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

}  // namespace kova
