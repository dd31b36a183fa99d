// Reading an input file on Windows: a UTF-8 path, std::filesystem and a binary stream.
#include <filesystem>
#include <fstream>

#include "tools/common/regular_file.h"

namespace zepra::tools {

bool ReadRegularFileUpTo(const std::string& path, std::size_t limit, const std::string& what,
                         std::string& text, std::string& error) {
  std::error_code status;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), status)) {
    error = "cannot read " + what + " " + path + (status ? "" : ": not a regular file");
    return false;
  }
  std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
  if (!file) {
    error = "cannot read " + what + " " + path;
    return false;
  }
  text.assign(limit, '\0');
  file.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(file.gcount()));
  return true;
}

}  // namespace zepra::tools
