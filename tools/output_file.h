#pragma once
// A file a command writes, written so that a person's files are never lost:
//
//   - an output that names one of the command's inputs (the same file by any
//     name, through any symbolic or hard link) is refused before anything
//     is opened (check_outputs);
//   - a regular file is written to a temporary file in its own folder and
//     moved over it only by commit(): a failed run leaves nothing new, and
//     an existing file untouched;
//   - a symbolic link is written through: the file it points to is
//     replaced, the link stays;
//   - a character device, a FIFO or a socket (/dev/null, a terminal, a
//     pipe) is written directly;
//   - "-" is standard output.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace kova::tools {

// Empty when the outputs can be written without touching an input and no
// two outputs are the same file; else the reason, naming the files.
// "-" (standard input or output) conflicts with nothing.
std::string check_outputs(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs);

class OutputFile {
 public:
  explicit OutputFile(std::string name) : name_(std::move(name)) {}
  ~OutputFile() { abandon(); }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  const std::string& name() const { return name_; }
  bool is_stdout() const { return name_ == "-"; }

  // Opens the output for writing; false with `error` naming the file.
  bool open(std::string& error);
  // The stream to write to (after open).
  std::FILE* stream() const { return stream_; }
  // A name to hand a writer that opens files itself (after open): the
  // temporary file, or the device; for standard output a temporary file
  // whose bytes commit() copies there.
  std::string path();

  // Closes the output and moves it into place; false with `error` when any
  // write failed, and then nothing is left behind.
  bool commit(std::string& error);
  // Drops what was written: the temporary file goes, the target stays as it was.
  void abandon();

 private:
  enum class Kind { kNone, kTemporary, kDirect, kStdout };
  std::string name_;
  Kind kind_ = Kind::kNone;
  std::FILE* stream_ = nullptr;
  std::string target_;     // the file moved over at commit (a link's target)
  std::string temporary_;  // the file written until then
};

// Runs `write(path)`, a writer that opens files by name, for the output
// `out`; throws std::runtime_error when the output cannot be written.
void write_through(const std::string& out, const std::function<void(const std::string& path)>& write);

// Writes `bytes` as the whole of `out` (through OutputFile); false with `error`.
bool write_output(const std::string& out, const std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace kova::tools
