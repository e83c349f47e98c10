#include "tools/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tools/host_files.h"

namespace kova::tools {

namespace fs = std::filesystem;

namespace {

// The file a write to `path` reaches: the end of its chain of symbolic
// links (which may not exist yet), or `path` itself.
fs::path link_target(const fs::path& path) {
  fs::path p = path;
  std::error_code ec;
  for (int hops = 0; hops < 40 && fs::is_symlink(p, ec); ++hops) {
    fs::path to = fs::read_symlink(p, ec);
    if (ec) break;
    p = to.is_absolute() ? to : p.parent_path() / to;
  }
  return p;
}

// The same file: one device and inode, whatever the names.
bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string where(const std::string& path) {
  fs::path dir = fs::path(path).parent_path();
  return dir.empty() ? std::string("this folder") : quote(dir.string());
}

mode_t new_file_mode() {
#ifdef __EMSCRIPTEN__
  // Emscripten's umask is a stub that starts at 0777 and that its file
  // system never applies: taken as it is, every new file would be left
  // without read or write permission for anyone.
  return 0666;
#else
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
#endif
}

}  // namespace

std::string check_outputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    const std::string& out = outputs[i];
    if (out == "-") continue;
    struct stat o {};
    const bool exists = ::stat(out.c_str(), &o) == 0;
    if (exists && S_ISREG(o.st_mode)) {
      for (const std::string& in : inputs) {
        struct stat s {};
        if (in == "-" || ::stat(in.c_str(), &s) != 0 || !same_inode(o, s)) continue;
        return "the output " + quote(out) + " is the input " + quote(in) + (out == in ? "" : " by another name") +
               "; writing it would destroy the input";
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      const std::string& other = outputs[j];
      if (other == "-") continue;
      struct stat p {};
      std::error_code ec1, ec2;
      const bool same =
          (exists && ::stat(other.c_str(), &p) == 0 && S_ISREG(o.st_mode) && same_inode(o, p)) ||
          (!exists && fs::weakly_canonical(link_target(out), ec1) == fs::weakly_canonical(link_target(other), ec2));
      if (same) return quote(other) + " and " + quote(out) + " are the same output file";
    }
  }
  return {};
}

bool OutputFile::open(std::string& error) {
  abandon();
  if (is_stdout()) {
    kind_ = Kind::kStdout;
    stream_ = stdout;
    return true;
  }
  struct stat st {};
  if (::stat(name_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      error = quote(name_) + " is a folder";
      return false;
    }
    // A device, FIFO or socket takes the bytes as they come.
    stream_ = std::fopen(name_.c_str(), "wb");
    if (!stream_) {
      error = quote(name_) + ": cannot be opened for writing";
      return false;
    }
    kind_ = Kind::kDirect;
    return true;
  }
  const fs::path target = link_target(name_);
  target_ = target.string();
  std::string hidden = ".";
  hidden += target.filename().string();
  hidden += ".XXXXXX";
  std::string pattern = (target.parent_path() / hidden).string();
  const int fd = ::mkstemp(pattern.data());  // mode 0600 until commit
  if (fd < 0) {
    error = quote(name_) + ": cannot create a file in " + where(target_);
    return false;
  }
  temporary_ = pattern;
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    ::close(fd);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    error = quote(name_) + ": cannot be written";
    return false;
  }
  kind_ = Kind::kTemporary;
  return true;
}

std::string OutputFile::path() {
  switch (kind_) {
    case Kind::kTemporary: return temporary_;
    case Kind::kDirect: return name_;
    case Kind::kStdout:
      if (temporary_.empty()) {
        std::string pattern = (fs::temp_directory_path() / "kova-out-XXXXXX").string();
        const int fd = ::mkstemp(pattern.data());
        if (fd >= 0) {
          ::close(fd);
          temporary_ = pattern;
        }
      }
      return temporary_;
    case Kind::kNone: break;
  }
  return {};
}

bool OutputFile::commit(std::string& error) {
  bool ok = true;
  switch (kind_) {
    case Kind::kNone: return true;
    case Kind::kDirect:
      ok = std::fclose(stream_) == 0;
      stream_ = nullptr;
      break;
    case Kind::kStdout:
      if (!temporary_.empty()) {
        std::ifstream in(temporary_, std::ios::binary);
        char buffer[65536];
        while (ok && in.read(buffer, sizeof buffer).gcount() > 0)
          ok = std::fwrite(buffer, 1, std::size_t(in.gcount()), stdout) == std::size_t(in.gcount());
        ok = ok && !in.bad();
        ::unlink(temporary_.c_str());
        temporary_.clear();
      }
      ok = std::fflush(stdout) == 0 && ok;
      stream_ = nullptr;
      break;
    case Kind::kTemporary: {
      ok = std::fflush(stream_) == 0 && !std::ferror(stream_) && ::fsync(::fileno(stream_)) == 0;
      ok = std::fclose(stream_) == 0 && ok;
      stream_ = nullptr;
      struct stat st {};
      // A file replaced keeps its permissions; a new one gets the usual ones.
      const mode_t mode = ::stat(target_.c_str(), &st) == 0 ? mode_t(st.st_mode & 07777) : new_file_mode();
      ok = ok && ::chmod(temporary_.c_str(), mode) == 0 && std::rename(temporary_.c_str(), target_.c_str()) == 0;
      if (!ok) ::unlink(temporary_.c_str());
      temporary_.clear();
      break;
    }
  }
  kind_ = Kind::kNone;
  if (!ok) error = quote(name_) + ": writing failed";
  return ok;
}

void OutputFile::abandon() {
  if (stream_ && kind_ != Kind::kStdout) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  kind_ = Kind::kNone;
}

void write_through(const std::string& out, const std::function<void(const std::string& path)>& write) {
  OutputFile file(out);
  std::string error;
  if (!file.open(error)) throw std::runtime_error(error);
  write(file.path());
  if (!file.commit(error)) throw std::runtime_error(error);
}

bool write_output(const std::string& out, const std::vector<std::uint8_t>& bytes, std::string& error) {
  OutputFile file(out);
  if (!file.open(error)) return false;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size()) {
    error = quote(out) + ": writing failed";
    return false;
  }
  return file.commit(error);
}

}  // namespace kova::tools
