// Reading a tool's input file whole: a regular file of a bounded size.
#include "tools/common/input_file.h"

#include "tools/common/regular_file.h"

namespace zepra::tools {

bool ReadInputFile(const std::string& path, std::size_t mostBytes, const std::string& what,
                   std::string& text, std::string& error) {
  // Read to one byte past the limit: a file that grows while it is read is still caught.
  if (!ReadRegularFileUpTo(path, mostBytes + 1, what, text, error)) return false;
  if (text.size() > mostBytes) {
    text.clear();
    error = "cannot read " + what + " " + path + ": larger than " +
            std::to_string(mostBytes >> 10) + " KiB";
    return false;
  }
  return true;
}

}  // namespace zepra::tools
