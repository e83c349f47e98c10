#pragma once
// Runs the built `kova` as a person does, in a folder, with its standard
// output and standard error kept apart, and optionally standard input from
// a file and words of environment.
#include <sys/wait.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace kova::test {

struct CliResult {
  int status = -1;  // the exit status; -1 when the program did not exit (a crash)
  std::string out, err;
};

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// `args` is shell text after "kova"; `env` words NAME=VALUE go before it.
inline CliResult run_cli(const std::filesystem::path& folder, const std::string& args, const std::string& env = "",
                         const std::string& stdin_file = "/dev/null") {
  static std::atomic<int> runs{0};  // runs side by side keep their own files
  const std::string n = std::to_string(runs++);
  const std::filesystem::path out = folder / (".kova-stdout" + n), err = folder / (".kova-stderr" + n);
  const std::string cmd = "cd '" + folder.string() + "' && " + (env.empty() ? "" : "env " + env + " ") + "'" +
                          KOVA_BINARY + "' " + args + " <'" + stdin_file + "' >'" + out.string() + "' 2>'" +
                          err.string() + "'";
  const int raw = std::system(cmd.c_str());
  CliResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return r;
}

}  // namespace kova::test
