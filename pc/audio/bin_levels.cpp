#include "pc/audio/bin_levels.h"

#include <algorithm>

#include "pc/machine/processor.h"

#if defined(__SSE2__) && !defined(__EMSCRIPTEN__)
#define KOVA_SSE2_FORMS 1
#include <immintrin.h>
#else
#define KOVA_SSE2_FORMS 0
#endif
// The AVX2 forms build on the SSE2 ones.
#define KOVA_BIN_LEVELS_AVX2 (KOVA_AVX2_FORMS && KOVA_SSE2_FORMS)

namespace kova::bin_levels {

namespace {

constexpr double kFullScale = 32767.0;
constexpr double kLowest = -32768.0, kHighest = 32767.0;

// One sample, as every form computes it. Rounding half away from zero as
// std::lround does, without the library call: for a value already in the
// 16-bit range, the fraction v - trunc(v) is exact in double arithmetic.
inline std::int16_t pcm_sample(double bin, double width, double gain) {
  const double v = std::clamp(bin / width * gain * kFullScale, kLowest, kHighest);
  const int whole = int(v);
  const double fraction = v - double(whole);
  return std::int16_t(whole + (fraction >= 0.5) - (fraction <= -0.5));
}

void to_pcm_portable(const double* bins, const double* widths, double gain, std::int16_t* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = pcm_sample(bins[i], widths[i], gain);
}

// The same loop for every form: the compiler vectorises it for the target
// it is compiled for, and a division is a division in every lane.
inline void divide_body(double* values, const double* widths, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) values[i] /= widths[i];
}

void divide_portable(double* values, const double* widths, std::size_t n) { divide_body(values, widths, n); }

#if KOVA_SSE2_FORMS
// Four int32 lanes narrowed to their low 16 bits, as the conversion to
// int16_t does (the values are in range; this keeps even a stray one the same).
inline __m128i low_halves(__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); }

// pcm_sample of two lanes, in two int32 lanes (the low half of the result).
// max(lo, v) and min(hi, v) with the bound first pass a NaN through, as
// std::clamp does; the rounding adds the comparisons' 0 or 1 as exact doubles.
inline __m128i pcm_pair(__m128d bins, __m128d widths, __m128d gain) {
  __m128d v = _mm_mul_pd(_mm_mul_pd(_mm_div_pd(bins, widths), gain), _mm_set1_pd(kFullScale));
  v = _mm_min_pd(_mm_set1_pd(kHighest), _mm_max_pd(_mm_set1_pd(kLowest), v));
  const __m128d whole = _mm_cvtepi32_pd(_mm_cvttpd_epi32(v));
  const __m128d fraction = _mm_sub_pd(v, whole);
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d up = _mm_and_pd(_mm_cmpge_pd(fraction, _mm_set1_pd(0.5)), one);
  const __m128d down = _mm_and_pd(_mm_cmple_pd(fraction, _mm_set1_pd(-0.5)), one);
  return _mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(whole, up), down));
}

void to_pcm_sse2(const double* bins, const double* widths, double gain, std::int16_t* out, std::size_t n) {
  const __m128d g = _mm_set1_pd(gain);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i a = pcm_pair(_mm_loadu_pd(bins + i), _mm_loadu_pd(widths + i), g);
    const __m128i b = pcm_pair(_mm_loadu_pd(bins + i + 2), _mm_loadu_pd(widths + i + 2), g);
    const __m128i four = low_halves(_mm_unpacklo_epi64(a, b));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(four, four));
  }
  to_pcm_portable(bins + i, widths + i, gain, out + i, n - i);
}
#endif

#if KOVA_BIN_LEVELS_AVX2
// pcm_pair four lanes wide.
[[KOVA_TARGET_AVX2]] inline __m128i pcm_quad(__m256d bins, __m256d widths, __m256d gain) {
  __m256d v = _mm256_mul_pd(_mm256_mul_pd(_mm256_div_pd(bins, widths), gain), _mm256_set1_pd(kFullScale));
  v = _mm256_min_pd(_mm256_set1_pd(kHighest), _mm256_max_pd(_mm256_set1_pd(kLowest), v));
  const __m256d whole = _mm256_cvtepi32_pd(_mm256_cvttpd_epi32(v));
  const __m256d fraction = _mm256_sub_pd(v, whole);
  const __m256d one = _mm256_set1_pd(1.0);
  const __m256d up = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(0.5), _CMP_GE_OQ), one);
  const __m256d down = _mm256_and_pd(_mm256_cmp_pd(fraction, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one);
  return _mm256_cvttpd_epi32(_mm256_sub_pd(_mm256_add_pd(whole, up), down));
}

[[KOVA_TARGET_AVX2]] void to_pcm_avx2(const double* bins, const double* widths, double gain, std::int16_t* out,
                                      std::size_t n) {
  const __m256d g = _mm256_set1_pd(gain);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m128i a = low_halves(pcm_quad(_mm256_loadu_pd(bins + i), _mm256_loadu_pd(widths + i), g));
    const __m128i b = low_halves(pcm_quad(_mm256_loadu_pd(bins + i + 4), _mm256_loadu_pd(widths + i + 4), g));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(a, b));
  }
  to_pcm_portable(bins + i, widths + i, gain, out + i, n - i);
}

[[KOVA_TARGET_AVX2]] void divide_avx2(double* values, const double* widths, std::size_t n) {
  divide_body(values, widths, n);
}
#endif

}  // namespace

bool form_available(Form form) {
  switch (form) {
    case Form::portable: return true;
    case Form::sse2: return KOVA_SSE2_FORMS != 0;
    case Form::avx2: return KOVA_BIN_LEVELS_AVX2 && processor_has_avx2();
  }
  return false;
}

Form fastest_form() {
  static const Form form = form_available(Form::avx2)   ? Form::avx2
                           : form_available(Form::sse2) ? Form::sse2
                                                        : Form::portable;
  return form;
}

void divide(double* values, const double* widths, std::size_t n, Form form) {
#if KOVA_BIN_LEVELS_AVX2
  if (form == Form::avx2) return divide_avx2(values, widths, n);
#endif
  // The portable loop is the SSE2 one where the build targets x86-64.
  (void)form;
  divide_portable(values, widths, n);
}

void to_pcm(const double* bins, const double* widths, double gain, std::int16_t* out, std::size_t n, Form form) {
#if KOVA_BIN_LEVELS_AVX2
  if (form == Form::avx2) return to_pcm_avx2(bins, widths, gain, out, n);
#endif
#if KOVA_SSE2_FORMS
  if (form == Form::sse2) return to_pcm_sse2(bins, widths, gain, out, n);
#endif
  to_pcm_portable(bins, widths, gain, out, n);
}

}  // namespace kova::bin_levels
