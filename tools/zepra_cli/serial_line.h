// A COM port as the zepra command opens it: the line settings of its options (--baud,
// --bits, --parity, --stop), checked as OpenConnection takes them, and the port held open
// through the library for as long as an object lives.
#pragma once

#include <optional>
#include <string>

#include "tools/zepra_cli/cli_arguments.h"

namespace zepra::tools::cli {

struct LineSettings {
  int port = 0;
  int baud = 9600;
  int bits = 8;
  std::string parity = "N";
  std::string stopBits = "1";
};

// The settings of `arguments` (options --baud, --bits, --parity, --stop) for port `port`
// (defaults: 9600 baud, 8 bits, no parity, 1 stop bit); nullopt with `error` naming the bad
// value and the form expected.
std::optional<LineSettings> ReadLineSettings(const Arguments& arguments, int port,
                                             std::string& error);

// "9600 baud, 8 bits, parity N, stop bits 1"
std::string LineSettingsText(const LineSettings& line);

// Opens the port through OpenConnection for the life of the object, closes it after.
class OpenPort {
 public:
  explicit OpenPort(const LineSettings& line);
  ~OpenPort();
  OpenPort(const OpenPort&) = delete;
  OpenPort& operator=(const OpenPort&) = delete;
  bool open() const { return open_; }

 private:
  int port_;
  bool open_ = false;
};

}  // namespace zepra::tools::cli
