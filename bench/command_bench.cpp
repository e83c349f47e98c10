// The kova program as a person runs it, from process start to exit: the
// demonstration rendered headless with its default frames (goal: 300 x real
// time, at most 32 MiB), and a one-second sound played (goal: under 20 ms).
// Wall-clock time per run, virtual seconds of the result, peak memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX has a program declare it

namespace {

namespace fs = std::filesystem;

struct Exit {
  bool ok = false;
  double wall_seconds = 0;
  double peak_mib = 0;
};

// Runs `kova args...` with its output discarded.
Exit run_kova(const std::vector<std::string>& args) {
  std::vector<std::string> words = {KOVA_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  Exit e;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return e;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return e;
  e.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  e.peak_mib = double(usage.ru_maxrss) / 1024.0;
  e.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return e;
}

// The length of a 16-bit WAV file that kova wrote (44-byte header).
double wav_seconds(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint8_t h[44] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  const unsigned channels = h[22] | h[23] << 8;
  const std::uint32_t rate = h[24] | h[25] << 8 | h[26] << 16 | std::uint32_t(h[27]) << 24;
  const std::uint32_t data = h[40] | h[41] << 8 | h[42] << 16 | std::uint32_t(h[43]) << 24;
  return rate && channels ? double(data) / (2.0 * channels) / rate : 0.0;
}

struct Folder {
  fs::path path = fs::temp_directory_path() / ("kova-command-bench-" + std::to_string(::getpid()));
  Folder() { fs::create_directories(path); }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
};

void run(benchmark::State& state, const std::vector<std::string>& args, auto virtual_seconds) {
  double total = 0, peak = 0;
  for (auto _ : state) {
    const Exit e = run_kova(args);
    if (!e.ok) {
      state.SkipWithError("kova failed");
      return;
    }
    state.SetIterationTime(e.wall_seconds);
    total += virtual_seconds();
    peak = std::max(peak, e.peak_mib);
  }
  kova::bench::report_virtual_time(state, total);
  state.counters["peak_MiB"] = peak;
}

void BM_KovaDemoRender(benchmark::State& state) {
  Folder out;
  const fs::path dir = out.path / "render";
  run(state, {"demo", "--render", dir.string()}, [&] { return wav_seconds(dir / "demo.wav"); });
}
BENCHMARK(BM_KovaDemoRender)->Unit(benchmark::kMillisecond)->UseManualTime();

// A second of a 440 Hz tone, 8-bit unsigned at 22050 Hz.
void write_one_second(const fs::path& path) {
  const std::uint32_t rate = 22050, n = rate;
  std::vector<std::uint8_t> f(44 + n);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
  };
  const char* tags = "RIFF....WAVEfmt ";
  for (int i = 0; i < 16; ++i) f[std::size_t(i)] = std::uint8_t(tags[i]);
  put32(4, 36 + n);
  put32(16, 16);
  f[20] = 1;  // PCM
  f[22] = 1;  // mono
  put32(24, rate);
  put32(28, rate);
  f[32] = 1;
  f[34] = 8;
  f[36] = 'd', f[37] = 'a', f[38] = 't', f[39] = 'a';
  put32(40, n);
  for (std::uint32_t i = 0; i < n; ++i)
    f[44 + i] = std::uint8_t(128 + std::lround(90 * std::sin(2 * 3.14159265358979 * 440.0 * i / rate)));
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

void BM_KovaPlayOneSecond(benchmark::State& state) {
  Folder out;
  write_one_second(out.path / "one.wav");
  run(state, {"play", (out.path / "one.wav").string(), "-o", (out.path / "out.wav").string()}, [] { return 1.0; });
}
BENCHMARK(BM_KovaPlayOneSecond)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
