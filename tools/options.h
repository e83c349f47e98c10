#pragma once
// A small reader for subcommand options: flags, options with a value (as
// "--name VALUE" or "--name=VALUE") and positional arguments ("-" among
// them, and everything after "--"), with the usage errors every subcommand
// reports the same way (exit status 2).
#include <string>

#include "tools/cli.h"

namespace kova::tools {

class OptionReader {
 public:
  OptionReader(std::string command, const Args& args) : command_(std::move(command)), args_(args) {}

  // Moves to the next argument; false at the end.
  bool next();
  // The current argument is this option (with or without "=value").
  bool is(const char* name) const { return !after_dashes_ && name_ == name; }
  // The current argument is not an option.
  bool positional() const { return after_dashes_ || (!current_.empty() && (current_[0] != '-' || current_ == "-")); }
  const std::string& current() const { return current_; }
  // The option's name, without "=value".
  const std::string& name() const { return name_; }

  // Reads the option's value; false (with the error remembered) when missing.
  bool value(std::string& out);
  // Reads a number within [min, max]; false with the error remembered.
  bool number(double& out, double min, double max);
  // A flag given a value ("--strict=1") is an error; false then.
  bool flag();

  // Usage errors, exit status 2.
  int error() const { return usage_error(command_, message_); }
  int unknown() const { return usage_error(command_, "unknown option '" + current_ + "'"); }
  int fail(const std::string& message) const { return usage_error(command_, message); }

 private:
  std::string command_;
  const Args& args_;
  std::size_t index_ = 0;
  std::string current_;
  std::string name_;
  std::string inline_value_;
  bool has_inline_ = false;
  bool after_dashes_ = false;
  std::string message_;
};

// A whole decimal number within [low, high], written as one.
bool parse_whole(const std::string& text, long low, long high, long& out);
// A decimal number within [low, high].
bool parse_number(const std::string& text, double low, double high, double& out);

// -q and --quiet, which every command takes: no progress lines and no notes.
bool take_quiet(OptionReader& r);
inline constexpr char kQuietUsage[] = "  -q, --quiet       no progress line and no summary on standard error\n";

}  // namespace kova::tools
