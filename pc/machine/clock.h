#pragma once
/// @file
/// Virtual time. One integer count of the PC's 14.31818 MHz crystal: the 8254
/// runs at 1/12 of it, the OPL2 produces a sample every 288 ticks, and the ISA
/// bus cycle that every port access costs is about 14 ticks (close to 1 us).
#include <cstdint>

namespace kova {

/// A count of crystal ticks: virtual time since power-on, or a span of it.
using Ticks = std::int64_t;

/// Ticks in one virtual second: the crystal's 14.31818 MHz.
inline constexpr Ticks kTicksPerSecond = 14'318'180;
inline constexpr Ticks kPitTicks = 12;         ///< 8254 input clock: 1193181.67 Hz
inline constexpr Ticks kOplSampleTicks = 288;  ///< OPL2 native rate: 49715.9 Hz
inline constexpr Ticks kIoCycleTicks = 14;     ///< one ISA I/O access, ~0.98 us
inline constexpr Ticks kSoftIntTicks = 43;     ///< INT/IRET pair, ~3 us
/// The 8254's input clock in Hz (about 1193182).
inline constexpr double kPitHz = double(kTicksPerSecond) / double(kPitTicks);

/// Microseconds as ticks (rounded down).
constexpr Ticks ticks_from_us(std::int64_t us) { return us * kTicksPerSecond / 1'000'000; }
/// Milliseconds as ticks (rounded down).
constexpr Ticks ticks_from_ms(std::int64_t ms) { return ms * kTicksPerSecond / 1'000; }
/// Ticks as seconds.
constexpr double seconds_from_ticks(Ticks t) { return double(t) / double(kTicksPerSecond); }
/// Seconds as ticks (rounded towards zero).
constexpr Ticks ticks_from_seconds(double s) { return Ticks(s * double(kTicksPerSecond)); }

}  // namespace kova
