// A program of the build run by a Windows test: its output and exit status, within a time
// limit.
#pragma once

#include <string>
#include <vector>

namespace zepra::tools::testing {

struct ProgramRun {
  int status = -1;              // -1 when it could not start or was stopped at the limit
  unsigned long processId = 0;  // 0 when it could not start
  std::string out;
  std::string err;
};

// Runs the program `name` from the folder of the test's own executable with `arguments`
// (UTF-8), stopping it after `timeoutMs`. `environment` holds NAME=value entries added to
// the test's own.
ProgramRun RunBesideTest(const std::string& name, const std::vector<std::string>& arguments,
                         int timeoutMs = 60000,
                         const std::vector<std::string>& environment = {});

}  // namespace zepra::tools::testing
