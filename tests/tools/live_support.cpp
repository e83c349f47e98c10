#include "tools/live_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "pc/host/wav_file.h"

namespace kova::test {

bool have_program(const std::string& name) { return shell("command -v " + name + " >/dev/null 2>&1").status == 0; }

VirtualDisplay::VirtualDisplay() {
  for (const char* tool : {"Xvfb", "xdotool", "xwd", "xwininfo"})
    if (!have_program(tool)) {
      why_not = std::string("no ") + tool +
                " on this machine (the virtual display's tests need xvfb, xdotool, "
                "x11-apps and x11-utils)";
      return;
    }
  int fds[2];
  if (pipe(fds) != 0) {
    why_not = "no pipe for Xvfb";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    // Xvfb picks a free display number and writes it to descriptor 3.
    dup2(fds[1], 3);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr);
    _exit(127);
  }
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (pid_ > 0 && poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    why_not = "Xvfb did not start";
    if (pid_ > 0) kill(pid_, SIGKILL), waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return;
  }
  name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

Background::Background(const std::string& command) {
  pid_ = fork();
  if (pid_ == 0) {
    // As from a terminal: Ctrl+C's signal with its usual meaning.
    ::signal(SIGINT, SIG_DFL);
    execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
}

Background::~Background() {
  if (pid_ > 0) wait(0);
}

void Background::signal(int number) {
  if (pid_ > 0) kill(pid_, number);
}

int Background::wait(double seconds) {
  if (pid_ <= 0) return -1;
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() >= end) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      pid_ = -1;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  pid_ = -1;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {
std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t big32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b.at(at)) << 24 | std::uint32_t(b.at(at + 1)) << 16 | std::uint32_t(b.at(at + 2)) << 8 |
         b.at(at + 3);
}

int shift_of(std::uint32_t mask) {
  int s = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++s;
  return s;
}
}  // namespace

// The X Window Dump: a header of big-endian 32-bit fields, the colour map,
// then the pixels row by row (a ZPixmap of 32 bits per pixel here).
Picture read_xwd(const std::string& path) {
  std::vector<std::uint8_t> b = read_bytes(path);
  auto field = [&](int i) { return big32(b, std::size_t(i) * 4); };
  const std::uint32_t header = field(0), format = field(2), width = field(4), height = field(5),
                      byte_order = field(7), bits_per_pixel = field(11), line = field(12), red = field(14),
                      green = field(15), blue = field(16), colours = field(19);
  if (format != 2 || bits_per_pixel != 32) throw std::runtime_error(path + ": not a 32-bit ZPixmap dump");
  Picture p;
  p.width = int(width);
  p.height = int(height);
  p.rgb.resize(std::size_t(width) * height * 3);
  const std::size_t pixels = header + std::size_t(colours) * 12;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      std::size_t at = pixels + std::size_t(y) * line + std::size_t(x) * 4;
      std::uint32_t v = byte_order == 0 ? (std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 |
                                           std::uint32_t(b.at(at + 2)) << 16 | std::uint32_t(b.at(at + 3)) << 24)
                                        : big32(b, at);
      std::uint8_t* o = &p.rgb[(std::size_t(y) * width + x) * 3];
      o[0] = std::uint8_t((v & red) >> shift_of(red));
      o[1] = std::uint8_t((v & green) >> shift_of(green));
      o[2] = std::uint8_t((v & blue) >> shift_of(blue));
    }
  return p;
}

Picture unscale(const Picture& g, int scale, int x0, int y0, int width, int height) {
  Picture p;
  if (x0 + width * scale > g.width || y0 + height * scale > g.height) return p;
  p.width = width;
  p.height = height;
  p.rgb.resize(std::size_t(width) * height * 3);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const std::uint8_t* c = g.at(x, y);
      bool inside = x >= x0 && y >= y0 && x < x0 + width * scale && y < y0 + height * scale;
      if (!inside) {
        if (c[0] || c[1] || c[2]) return Picture{};
        continue;
      }
      std::uint8_t* o = &p.rgb[(std::size_t((y - y0) / scale) * width + (x - x0) / scale) * 3];
      if ((x - x0) % scale == 0 && (y - y0) % scale == 0) std::copy_n(c, 3, o);
      else if (!std::equal(c, c + 3, o)) return Picture{};
    }
  return p;
}

std::vector<std::int16_t> read_raw_samples(const std::string& path) {
  std::vector<std::uint8_t> b = read_bytes(path);
  std::vector<std::int16_t> s(b.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::int16_t(b[2 * i] | b[2 * i + 1] << 8);
  return s;
}

std::vector<std::int16_t> read_wav_samples(const std::string& path) {
  WavData wav = read_wav_file(path);
  std::vector<std::int16_t> s(wav.raw.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = std::int16_t(wav.raw[2 * i] | wav.raw[2 * i + 1] << 8);
  return s;
}

long stream_start(const std::vector<std::int16_t>& disk, const std::vector<std::int16_t>& expected,
                  std::size_t count, std::size_t block) {
  if (count > expected.size()) return -1;
  for (std::size_t at = 0; at + count <= disk.size(); at += block) {
    if (std::equal(expected.begin(), expected.begin() + long(count), disk.begin() + long(at))) return long(at);
    // Only silence comes before the stream.
    for (std::size_t i = at; i < at + block && i < disk.size(); ++i)
      if (disk[i] != 0) return -1;
  }
  return -1;
}

std::size_t common_start(const std::vector<std::int16_t>& disk, const std::vector<std::int16_t>& expected,
                         std::size_t block) {
  std::size_t best = 0;
  for (std::size_t at = 0; at < disk.size(); at += block) {
    std::size_t n = 0;
    while (n < expected.size() && at + n < disk.size() && disk[at + n] == expected[n]) ++n;
    best = std::max(best, n);
    if (std::any_of(disk.begin() + long(at), disk.begin() + long(std::min(at + block, disk.size())),
                    [](std::int16_t v) { return v != 0; }))
      break;
  }
  return best;
}

}  // namespace kova::test
