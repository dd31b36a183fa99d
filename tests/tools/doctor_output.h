// Reading what zepra doctor prints, for the tests of zepra and zepra.exe.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zepra::tools::testing {

// The status word of check `name` in the doctor's text ("ok", "failed", "skipped"; "missing"
// when there is no such line), and the whole line.
inline std::pair<std::string, std::string> Line(const std::string& out,
                                                const std::string& name) {
  const std::size_t at = out.find(" " + name + ": ");
  if (at == std::string::npos) return {"missing", ""};
  const std::size_t before = out.rfind('\n', at);
  const std::size_t start = before == std::string::npos ? 0 : before + 1;
  const std::size_t end = out.find('\n', at);
  const std::string line = out.substr(start, end - start);
  return {line.substr(0, line.find(' ')), line};
}

// Every check, in the doctor's order.
inline const std::vector<std::string> kChecks = {
    "library",          "ping",           "approval-port", "framed-port", "settlement-port",
    "approval-request", "framed-request", "serial-port",   "terminal",    "trace"};

}  // namespace zepra::tools::testing
