// The command line the native benchmark drivers share: [--quick] [--only PART] --workdir DIR.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

namespace zepra::bench {

struct DriverArguments {
  bool quick = false;
  std::string only;  // one of the parts, or empty: all of them
  std::filesystem::path workdir;
};

// Reads the command line into `arguments` and makes the work folder. On a line it does not
// take, or a folder it cannot make, it says so on standard error and returns false.
inline bool ReadDriverArguments(int argc, char** argv,
                                std::initializer_list<std::string_view> parts,
                                DriverArguments& arguments) {
  const auto isPart = [&](const char* word) {
    return std::find(parts.begin(), parts.end(), std::string_view(word)) != parts.end();
  };
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      arguments.quick = true;
    } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc && isPart(argv[i + 1])) {
      arguments.only = argv[++i];
    } else if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc) {
      arguments.workdir = argv[++i];
    } else {
      std::string names;
      for (const std::string_view part : parts) {
        names += names.empty() ? "" : "|";
        names += part;
      }
      std::fprintf(stderr, "usage: %s [--quick] [--only %s] --workdir DIR\n", argv[0],
                   names.c_str());
      return false;
    }
  }
  std::error_code error;
  if (!arguments.workdir.empty()) std::filesystem::create_directories(arguments.workdir, error);
  if (arguments.workdir.empty() || error) {
    std::fprintf(stderr, "%s: a usable --workdir is needed\n", argv[0]);
    return false;
  }
  return true;
}

}  // namespace zepra::bench
