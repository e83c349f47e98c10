#pragma once
// Runs the built `kova` program with arguments through the shell and
// collects its standard output and exit status.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace kova::test {

struct CommandResult {
  int status = -1;
  std::string out;
};

// Any shell command.
inline CommandResult run_shell(const std::string& cmd) {
  CommandResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// `env` is a list of NAME=VALUE words placed before the command; with
// `folder`, the command runs there.
inline CommandResult run_kova(const std::string& args, const std::string& env = "", const std::string& folder = "") {
  std::string cmd = (env.empty() ? "" : "env " + env + " ") + std::string(KOVA_BINARY) + " " + args;
  if (!folder.empty()) cmd = "cd '" + folder + "' && " + cmd;
  return run_shell(cmd);
}

// The same, run in `folder`.
inline CommandResult run_kova_in(const std::string& folder, const std::string& args) {
  return run_kova(args, "", folder);
}

}  // namespace kova::test
