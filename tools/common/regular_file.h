// The per-system half of reading an input file: open without waiting (a FIFO does not
// hold the tool up), refuse what is not a regular file, read at most a given number of
// bytes. Carried out in regular_file_posix.cpp and regular_file_win32.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace zepra::tools {

// Reads up to `limit` bytes of the regular file `path` into `text`. False with `error`
// naming the file (`what`: "the scenario") and why.
bool ReadRegularFileUpTo(const std::string& path, std::size_t limit, const std::string& what,
                         std::string& text, std::string& error);

}  // namespace zepra::tools
