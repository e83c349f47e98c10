// The pulse-length table of speaker playback, laid out from its runs of
// equal values (count, value) in sample order.
#include <utility>

#include "driver/speaker/speaker.h"

namespace kova::driver {

namespace {
constexpr std::pair<int, int> kRuns[] = {
    {11, 0}, {17, 1}, {14, 2}, {12, 3}, {11, 4}, {9, 5},  {8, 6},   {6, 7},   {6, 8},   {5, 9},
    {4, 10}, {4, 11}, {3, 12}, {3, 13}, {2, 14}, {2, 15}, {2, 16},  {1, 17},  {2, 18},  {1, 19},
    {1, 20}, {1, 21}, {1, 23}, {1, 25}, {1, 27}, {1, 32}, {1, 37},  {1, 39},  {1, 41},  {1, 43},
    {1, 44}, {1, 45}, {2, 46}, {1, 47}, {2, 48}, {2, 49}, {2, 50},  {3, 51},  {3, 52},  {4, 53},
    {4, 54}, {5, 55}, {6, 56}, {6, 57}, {8, 58}, {9, 59}, {11, 60}, {12, 61}, {14, 62}, {27, 63},
};

constexpr std::array<std::uint8_t, 256> lay_out() {
  std::array<std::uint8_t, 256> table{};
  int i = 0;
  for (auto [count, value] : kRuns)
    for (int k = 0; k < count; ++k) table[std::size_t(i++)] = std::uint8_t(value);
  return table;
}

constexpr int run_total() {
  int n = 0;
  for (auto run : kRuns) n += run.first;
  return n;
}
static_assert(run_total() == 256, "the runs must cover every sample value once");
}  // namespace

const std::array<std::uint8_t, 256> pwm_width_table = lay_out();

}  // namespace kova::driver
