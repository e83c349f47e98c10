#pragma once
// Files of the host that the commands read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kova::tools {

// 'text', quoted for a message.
std::string quote(const std::string& text);
// Reads a whole regular file; false with `error` naming the file and saying why not.
bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>& out, std::string& error);
// The same, and "-" reads standard input to its end.
bool read_input(const std::string& path, std::vector<std::uint8_t>& out, std::string& error);

// A new private folder (a virtual PC's DOS folder for files the host made),
// removed with its contents when it goes; path() is empty when it could not
// be made.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace kova::tools
