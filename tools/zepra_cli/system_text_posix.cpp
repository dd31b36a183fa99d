// UTF-8 arguments, console and paths on POSIX: the system's own bytes pass through.
#include <unistd.h>

#include <filesystem>

#include "tools/zepra_cli/system_text.h"

namespace zepra::tools::cli {

std::vector<std::string> CommandArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareConsole() {}

std::string LibraryPath(const std::string& utf8Path) { return utf8Path; }

long long FileSize(const std::string& utf8Path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(std::filesystem::path(utf8Path), error);
  return error ? -1 : static_cast<long long>(size);
}

bool IsTerminal(std::FILE* out) { return isatty(fileno(out)) != 0; }

}  // namespace zepra::tools::cli
