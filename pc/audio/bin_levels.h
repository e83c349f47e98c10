#pragma once
// The audio bus's loops over whole blocks of host samples in which every
// sample's arithmetic stands alone: bins of level x ticks divided by their
// widths into levels, and the mix turned into 16-bit samples. They are
// compiled in a portable form and, on x86-64, in vector forms (SSE2, which
// every x86-64 processor has, and AVX2, used where the processor has it).
// Every form does each sample's operations in the same order, each rounded
// as IEEE arithmetic rounds it (a vector division is exactly rounded too,
// and no form fuses a multiply into an add), so all give the same bits.
#include <cstddef>
#include <cstdint>

namespace kova::bin_levels {

enum class Form { portable, sse2, avx2 };
// The form compiled in and run by this processor.
bool form_available(Form form);
// The fastest form this processor runs; what the bus uses.
Form fastest_form();

// values[i] /= widths[i] for i < n.
void divide(double* values, const double* widths, std::size_t n, Form form = fastest_form());

// out[i] = bins[i] / widths[i] * gain * 32767, clamped to -32768 ... 32767
// and rounded half away from zero, for i < n.
void to_pcm(const double* bins, const double* widths, double gain, std::int16_t* out, std::size_t n,
            Form form = fastest_form());

}  // namespace kova::bin_levels
